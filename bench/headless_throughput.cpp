// Headless throughput: a long key script from a file, no terminal (a new session), the keys a
// second it takes; see measurements.h.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "console/core/display.h"
#include "console/core/failure.h"
#include "measurements.h"
#include "support/headless.h"

namespace bench {
namespace {

// A keyboard that hands out a key script a byte a key and draws nothing: the key script is
// first run on the program's own code, to see that its e is what ends it.
class ScriptDisplay final : public console::Display {
 public:
  explicit ScriptDisplay(std::string_view keys) : keys_(keys) {}
  std::string ReadKey(const console::View&) override {
    if (next_ >= keys_.size()) throw console::ProgramExit{0};
    return std::string(1, keys_[next_++]);
  }
  void Show(const console::View&) override {}
  void ReportFailure(const console::View&, std::string_view) override { failed_ = true; }
  void GiveBack(const console::View&) override {}
  std::size_t Taken() const { return next_; }
  bool Failed() const { return failed_; }

 private:
  std::string_view keys_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

// The key script: the menus and the confirmation lines, round and round, then the exit entry.
// Bytes, one a key: hotkeys in either case, Enter (13), keys no menu takes, keys at the prompt.
// Every round ends with the Main Menu open; keys the Main Menu passes over fill up to `keys`.
std::string HeadlessScript(int keys) {
  static const std::string kRound =
      "b "      // B: confirmation line, then the key at the prompt
      "c\r"     // C, Enter at the prompt
      "dx"      // D, x at the prompt
      "av "     // A: the Select Menu, VCR, prompt
      "\r\r "   // Enter on A, Enter on Color/TV, prompt
      "z"       // no entry begins with z: the menu stays
      "APq"     // A, PROJECTION/TV, prompt
      "9sb\r";  // 9 and s: no entry; B, Enter at the prompt
  const std::size_t total = static_cast<std::size_t>(keys);
  std::string script;
  while (script.size() + kRound.size() + 1 <= total) script += kRound;
  script.append(total - 1 - script.size(), 'z');
  script += 'e';
  return script;
}

// The key script on the program's own code, with one key more after the e: the e must end the
// run.
bool EndsAtTheExitEntry(const std::string& script) {
  const std::string check = script + "b";
  ScriptDisplay io(check);
  console::Console con(io);
  app::Program program(con);
  const int status = app::Run(io, con, [&] { app::Main(program); });
  return status == 0 && !io.Failed() && io.Taken() == script.size();
}

}  // namespace

bool MeasureHeadless(Samples& s, const Options& o) {
  std::string script = HeadlessScript(o.headlessKeys);
  const std::size_t exitAt = script.size();
  if (!EndsAtTheExitEntry(script)) {
    s.errors.push_back("headless: the key script does not end with the exit entry");
    return false;
  }
  // After the e, blanks: the program must stop reading at the e, not at the end of the input.
  const std::size_t padding = 8192;
  script.append(padding, ' ');
  const int fd = memfd_create("tollvan1-keys", MFD_CLOEXEC);
  if (fd < 0) {
    s.errors.push_back("memfd_create failed");
    return false;
  }
  if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
    close(fd);
    s.errors.push_back("writing the key script failed");
    return false;
  }
  // Standard input from the key script's descriptor: its offset after the run shows how far
  // the program read. No terminal (a new session): /dev/tty cannot be opened, nothing is drawn.
  testing_support::HeadlessOptions options;
  options.stdinFd = fd;
  bool ok = true;
  for (int run = 0; run < o.runs && ok; ++run) {
    lseek(fd, 0, SEEK_SET);
    const testing_support::HeadlessRun r =
        testing_support::RunHeadless({o.program}, {}, 60'000, options);
    if (r.timedOut) {
      s.errors.push_back("headless: the program did not end within 60 s");
      ok = false;
      break;
    }
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (r.status != 0) {
      s.errors.push_back("headless: exit status " + std::to_string(r.status));
      ok = false;
    } else if (offset < static_cast<off_t>(exitAt) || offset >= static_cast<off_t>(script.size())) {
      s.errors.push_back("headless: the program read " + std::to_string(offset) +
                         " bytes; the e is byte " + std::to_string(exitAt) + " of " +
                         std::to_string(script.size()));
      ok = false;
    } else {
      s.headlessSeconds.push_back(r.wallSeconds);
      s.headlessKeysPerSecond.push_back(static_cast<double>(exitAt) / r.wallSeconds);
      s.headlessCpuSeconds.push_back(r.cpuSeconds);
    }
  }
  close(fd);
  return ok;
}

}  // namespace bench
