// The simulated terminal and time: see simulated_system.h.
#include "support/simulated_system.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/queued_link.h"

namespace testing_support {
namespace {

// Matched byte for byte at the end of what the terminal took, so a form with a parameter, such as
// ESC [ 0 c, is neither counted nor answered.
constexpr std::string_view kRequest = "\x1b[c";
// So many calls at one instant of simulated time are a loop that spins.
constexpr std::size_t kSpinCalls = 20000;

// ECHOCTL is left out, so control bytes echo as they are unless Setup::found adds it. Control
// characters not set here stay 0.
termios Cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VINTR] = 3;
  return t;
}

// Signals whose default action stops, continues or does nothing. Signal() files the rest as a
// request to end.
bool IsTerminating(int sig) {
  return sig != SIGTSTP && sig != SIGCONT && sig != SIGWINCH && sig != SIGCHLD && sig != SIGURG;
}

}  // namespace

// far_ takes its size from setup_, since the parameter has been moved from by then. This needs
// setup_ to stay declared before far_.
SimulatedSystem::SimulatedSystem(Setup setup)
    : setup_(std::move(setup)), far_(setup_.cols, setup_.rows) {
  original_ = Cooked();
  // Runs before the copies are made, so the keyboard, the display and OriginalSettings() all start
  // from the changed settings.
  if (setup_.found) setup_.found(original_);
  settings_[0] = settings_[1] = original_;
  // Whatever the colours sent, the far terminal is there for its cursor.
  far_.AcceptSgr({SgrKind::kReset, SgrKind::kBold, SgrKind::kNormalIntensity, SgrKind::kUnderline,
                  SgrKind::kNotUnderlined, SgrKind::kBlink, SgrKind::kSteady, SgrKind::kReverse,
                  SgrKind::kNotReversed, SgrKind::kFgAnsi, SgrKind::kFgBright, SgrKind::kBgAnsi,
                  SgrKind::kFg256, SgrKind::kBg256, SgrKind::kFgRgb, SgrKind::kBgRgb});
  far_.SetUtf8(setup_.utf8);
  far_.SetRepeats(setup_.repeats);
}

// ---- The script ---------------------------------------------------------------------------------

void SimulatedSystem::At(std::int64_t atMs, std::function<void()> act) {
  // upper_bound puts a new event after those already set for the same time, so they run in the
  // order they were scripted: with 5, 10, 10 queued, another 10 goes last.
  auto it = std::upper_bound(events_.begin(), events_.end(), atMs,
                             [](std::int64_t ms, const Event& e) { return ms < e.atMs; });
  events_.insert(it, Event{atMs, std::move(act)});
}

void SimulatedSystem::Type(std::int64_t atMs, std::string bytes) {
  // The bytes join input_ only when the event runs, so the echo test below sees the settings in
  // force at that moment, not those at scripting time.
  At(atMs, [this, atMs, bytes = std::move(bytes)] {
    input_.push_back(Chunk{atMs, bytes});
    // A keyboard that is the display's terminal, set to echo, shows what is typed as it comes,
    // whoever reads it and whenever.
    if (setup_.input == Setup::Input::kTerminal && (settings_[0].c_lflag & ECHO) != 0) {
      Echo(bytes);
    }
  });
}

void SimulatedSystem::EndInput(std::int64_t atMs) {
  At(atMs, [this] { inputEnded_ = true; });
}

void SimulatedSystem::Signal(std::int64_t atMs, int sig) {
  At(atMs, [this, sig] {
    // A signal that comes while none are caught is dropped, not kept for a later CatchSignals().
    if (!catching_) return;
    if (sig == SIGTSTP) pending_.stop = true;
    if (sig == SIGCONT) pending_.continued = true;
    if (sig == SIGWINCH) pending_.resized = true;
    // The first terminating signal wins until TakeSignals() clears it: SIGTERM followed by SIGHUP
    // reports SIGTERM.
    if (IsTerminating(sig) && pending_.terminating == 0) pending_.terminating = sig;
  });
}

void SimulatedSystem::Resize(std::int64_t atMs, int cols, int rows) {
  At(atMs, [this, cols, rows] {
    if (cols == setup_.cols && rows == setup_.rows) return;  // no signal for the same size
    // The size changes even while signals are not caught. Only the notice is lost, and GetSize()
    // still gives the new size.
    setup_.cols = cols;
    setup_.rows = rows;
    if (!catching_) return;
    pending_.resized = true;
    pending_.sizeWasSet = true;
  });
}

void SimulatedSystem::HangUp(std::int64_t atMs) {
  At(atMs, [this] { hungUp_ = true; });
}

// Not an event: the times wait in their own list, kept sorted for the binary search in StopHere().
void SimulatedSystem::Continue(std::int64_t atMs) {
  continues_.push_back(atMs);
  std::sort(continues_.begin(), continues_.end());
}

void SimulatedSystem::ChangeSettings(std::int64_t atMs, std::function<void(termios&)> change) {
  At(atMs, [this, change = std::move(change)] { change(settings_[0]); });
}

// The error is handed back as it stands, so it must be a negative errno; 0 would read as no fault.
void SimulatedSystem::Fail(Call call, int error, std::int64_t fromMs, int times) {
  faults_.push_back(Fault{call, error, fromMs, times});
}

void SimulatedSystem::Stall(std::int64_t atMs) {
  At(atMs, [this] { stalled_ = true; });
}

void SimulatedSystem::Resume(std::int64_t atMs) {
  At(atMs, [this] {
    stalled_ = false;
    // Without this, bytes due during the stall would all be taken at once. At 10 bytes a second
    // with one due at 100, stalled at 50 and resumed at 1000, ten would be overdue; now they leave
    // one each 100 ms from 1000.
    nextTakeMs_ = std::max(nextTakeMs_, static_cast<double>(now_));
  });
}

// ---- Time ---------------------------------------------------------------------------------------

std::int64_t SimulatedSystem::NextEventMs() const {
  return events_.empty() ? kNever : events_.front().atMs;
}

std::int64_t SimulatedSystem::NextTakeMs() const {
  // At rate 0 nothing is ever due here: Write() and Echo() hand the bytes over themselves.
  if (kernel_.empty() || stalled_ || setup_.takesBytesPerSecond == 0) return kNever;
  // Rounds a fraction up to the next whole millisecond, so no byte is taken early: 12.104 gives
  // 13, while 12.0 stays 12.
  return static_cast<std::int64_t>(nextTakeMs_ + 0.999);
}

// Moves the clock to ms, running scripted events and byte takes in time order on the way. Either
// may queue more events, so both next times are worked out afresh on each pass.
void SimulatedSystem::AdvanceTo(std::int64_t ms) {
  if (broken_) return;
  if (ms > setup_.limitMs) {
    Broke("still running after " + std::to_string(setup_.limitMs) + " ms");
  }
  for (;;) {
    const std::int64_t event = NextEventMs();
    const std::int64_t take = NextTakeMs();
    if (std::min(event, take) > ms) break;
    // On a tie the byte goes first: one due in the same millisecond as a stall or hang-up is still
    // taken.
    if (take <= event) {
      // A due time may lie behind the clock, and time must not run backwards.
      now_ = std::max(now_, take);
      TakeByte(take);
      continue;
    }
    now_ = std::max(now_, event);
    // Moved out and erased before it runs, because the action may call At(), which inserts into
    // events_ and would invalidate a reference to its front.
    const std::function<void()> act = std::move(events_.front().act);
    events_.erase(events_.begin());
    act();
  }
  now_ = std::max(now_, ms);
}

void SimulatedSystem::Echo(std::string_view bytes) {
  // As Linux echoes: a control byte as ^ and its letter under ECHOCTL, the others as they are.
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Flipping bit 0x40 gives the letter: 0x03 becomes C, shown as ^C, and 0x7F becomes ?, shown
    // as ^?.
    if ((settings_[0].c_lflag & ECHOCTL) != 0 && (b < 0x20 || b == 0x7F) && c != '\t' &&
        c != '\n') {
      shown += '^';
      shown += static_cast<char>(b ^ 0x40);
    } else {
      shown += c;
    }
  }
  // The echo goes into the kernel's queue for the terminal, beside the program's output.
  if (kernel_.empty()) nextTakeMs_ = std::max(nextTakeMs_, static_cast<double>(now_));
  // The echo ignores kernelCapacity, so the queue can grow past it. Write() allows for that when
  // it works out the room left.
  kernel_ += shown;
  if (setup_.takesBytesPerSecond == 0 && !stalled_) {
    while (!kernel_.empty()) TakeByte(now_);
  }
  echoed_ += shown;
}

// Takes one byte off the kernel's queue, which must not be empty, and shows it to two readers: the
// model terminal, whose cursor reports are answered, and the matcher for attribute and capability
// requests. Answers are only scheduled here and arrive as events.
void SimulatedSystem::TakeByte(std::int64_t ms) {
  const char c = kernel_.front();
  kernel_.erase(0, 1);
  taken_.push_back(c);
  lastTakenMs_ = ms;
  // One entry for each byte, with the running total. TakenBy() and TakenAtMs() search it from
  // either side.
  takenTimes_.emplace_back(ms, taken_.size());
  // Added to the exact due time, not the rounded ms, so rounding does not slow the rate: at 3000
  // bytes a second, bytes due at 0.33, 0.67 and 1.0 all leave in millisecond 1.
  if (setup_.takesBytesPerSecond > 0) nextTakeMs_ += 1000.0 / setup_.takesBytesPerSecond;
  // The far terminal, a whole sequence or character at a time; its cursor answers the reports.
  farPending_.push_back(c);
  if (const std::size_t whole = CompletePrefix(farPending_); whole > 0) {
    // Counted before Apply(), so that only the reports this sequence asked for are answered, not
    // the earlier ones again.
    const std::size_t reports = far_.PositionReports().size();
    far_.Apply(std::string_view(farPending_).substr(0, whole));
    farPending_.erase(0, whole);
    for (std::size_t i = reports; i < far_.PositionReports().size(); ++i) {
      Report(ms, far_.PositionReports()[i]);
    }
  }
  if (capabilityRequest_) {
    capabilityRequest_->push_back(c);
    if (capabilityRequest_->ends_with("\x1b\\")) {
      capabilityRequest_->resize(capabilityRequest_->size() - 2);
      AnswerCapabilities(ms, *capabilityRequest_);
      capabilityRequest_.reset();
    }
    return;
  }
  requestTail_.push_back(c);
  // Four bytes are enough: the capability request's opening is four long and the attributes
  // request three.
  if (requestTail_.size() > 4) requestTail_.erase(0, 1);
  if (requestTail_.ends_with(kRequest)) {
    // Cleared so that the same bytes cannot count towards a second match.
    requestTail_.clear();
    Answer(ms);
  } else if (requestTail_ == "\x1bP+q") {
    requestTail_.clear();
    capabilityRequest_.emplace();
  }
}

namespace {

// The casts keep bytes of 0x80 and above from becoming negative indexes. "C" gives "43".
std::string Hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    out += kDigits[static_cast<unsigned char>(ch) >> 4];
    out += kDigits[static_cast<unsigned char>(ch) & 15];
  }
  return out;
}

// Expects pairs of hex digits; an odd last digit is dropped, so "436" gives "C".
std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

}  // namespace

// Gives one reply for each name in the list, split at semicolons, and sends them all as a single
// piece of input.
void SimulatedSystem::AnswerCapabilities(std::int64_t ms, const std::string& names) {
  if (!setup_.capabilities || !setup_.answerDelayMs) return;
  std::string answer;
  // With "436F;524742" the first pass ends at 4 and the second at 11, the size, which leaves from
  // at 12 and stops the loop. The <= gives an empty list one pass too.
  for (std::size_t from = 0; from <= names.size();) {
    const std::size_t end = std::min(names.find(';', from), names.size());
    const std::string hex = names.substr(from, end - from);
    const auto it = setup_.capabilities->find(Unhex(hex));
    answer.append(it == setup_.capabilities->end() ? "\x1bP0+r" : "\x1bP1+r");
    // The name goes back exactly as it was sent, in the program's own case of hex digits.
    answer.append(hex);
    if (it != setup_.capabilities->end() && !it->second.empty()) {
      answer.push_back('=');
      answer.append(Hex(it->second));
    }
    answer.append("\x1b\\");
    from = end + 1;
  }
  const std::int64_t at = ms + *setup_.answerDelayMs;
  // The queue is chosen when the answer arrives, not when it is scheduled.
  At(at, [this, at, answer] { AnswersQueue().push_back(Chunk{at, answer}); });
}

void SimulatedSystem::Answer(std::int64_t ms) {
  // Unanswered requests count too, and they set which are answered: with answerEvery 2, the second
  // and fourth. answerEvery must not be 0, as it divides.
  ++requests_;
  if (!setup_.answerDelayMs || requests_ % setup_.answerEvery != 0) return;
  // Even a delay of 0 makes an event: an answer to bytes taken inside Write() cannot be read until
  // something advances time, as Poll() does first.
  const std::int64_t at = ms + *setup_.answerDelayMs;
  At(at, [this, at] {
    std::vector<Chunk>& queue = AnswersQueue();
    queue.push_back(Chunk{at, setup_.answer});
    // Counted on arrival, so an answer still on its way is not in AnswersSent().
    ++answersSent_;
  });
}

void SimulatedSystem::Report(std::int64_t ms, const PositionReport& report) {
  if (!setup_.reportsPosition || !setup_.answerDelayMs) return;
  const std::int64_t at = ms + *setup_.answerDelayMs;
  // Row before column: row 3, column 10 is sent as ESC [ 3 ; 10 R.
  const std::string bytes =
      "\x1b[" + std::to_string(report.row) + ";" + std::to_string(report.col) + "R";
  At(at, [this, at, bytes] { AnswersQueue().push_back(Chunk{at, bytes}); });
}

// Gives the last running total at or before ms. Stopping at the first later entry relies on the
// times being in ascending order.
std::size_t SimulatedSystem::TakenBy(std::int64_t ms) const {
  std::size_t n = 0;
  for (const auto& [at, size] : takenTimes_) {
    if (at > ms) break;
    n = size;
  }
  return n;
}

std::int64_t SimulatedSystem::TakenAtMs(std::size_t offset) const {
  // The byte at an offset was taken when the total first exceeded it: offset 0 belongs to the
  // entry whose total is 1.
  const auto it = std::upper_bound(
      takenTimes_.begin(), takenTimes_.end(), offset,
      [](std::size_t o, const std::pair<std::int64_t, std::size_t>& t) { return o < t.second; });
  return it == takenTimes_.end() ? -1 : it->first;
}

void SimulatedSystem::Broke(const std::string& why) {
  // Set before the throw: destructors run while the exception unwinds, and a second one escaping
  // from them would end the test process.
  broken_ = true;
  throw SimulationError(why);
}

void SimulatedSystem::Count() {
  if (broken_) return;
  // The count starts again whenever the clock has moved, so only calls within one millisecond add
  // up. callsMs_ starts at -1, which no clock value equals.
  if (now_ != callsMs_) {
    callsMs_ = now_;
    callsAtOnce_ = 0;
  }
  mostCallsAtOnce_ = std::max(mostCallsAtOnce_, ++callsAtOnce_);
  if (callsAtOnce_ > kSpinCalls) {
    Broke("the program calls the system over and over with no time passing");
  }
}

int SimulatedSystem::Injected(Call call) {
  for (Fault& f : faults_) {
    // A used-up fault is passed over, so a later one for the same call can take its place.
    if (f.call != call || f.fromMs > now_ || f.times == 0) continue;
    // A negative count is never lowered, so such a fault lasts to the end of the run.
    if (f.times > 0) --f.times;
    return f.error;
  }
  return 0;
}

std::int64_t SimulatedSystem::NowMs() {
  // Reading the clock counts as a call but does not move it, so a loop that waits by asking the
  // time is caught as a spin.
  Count();
  return now_;
}

void SimulatedSystem::SleepMs(int ms) {
  AdvanceTo(now_ + std::max(0, ms));
}

// ---- Descriptors --------------------------------------------------------------------------------

std::size_t SimulatedSystem::KeyboardReadable() const {
  // For a pipe or a raw keyboard, the bytes that have arrived; in canonical mode, those up to and
  // including the first newline.
  std::size_t n = 0;
  for (const Chunk& c : input_) {
    if (c.atMs > now_) break;
    n += c.bytes.size();
  }
  if (!InputIsKeyboard() || !Canonical() || n == 0) return n;
  // A line at a time: nothing until its end.
  std::size_t seen = 0;
  for (const Chunk& c : input_) {
    if (c.atMs > now_) break;
    const std::size_t end = c.bytes.find('\n');
    // With "ab" and then "c\nd" typed, seen is 2 and end is 1, which gives 4: "abc" and its
    // newline. The d waits for the next line.
    if (end != std::string::npos) return seen + end + 1;
    seen += c.bytes.size();
  }
  return 0;
}

// Includes the terminal's answers that were never read, when they come in on the keyboard's queue.
std::string SimulatedSystem::UnreadInput() const {
  std::string all;
  for (const Chunk& c : input_) all += c.bytes;
  return all;
}

int SimulatedSystem::Open(const char* path, int flags) {
  (void)flags;
  const std::string p(path);
  if (p == "/dev/tty") {
    // Tested first, so openError wins even when there is no controlling terminal.
    if (setup_.openError != 0) return setup_.openError;
    if (!setup_.controllingTerminal) return -ENXIO;
    displayOpen_ = true;
    return kDisplayFd;
  }
  if (p == "/dev/null") {
    // Empty contents, so the first read already finds the end.
    openFiles_[nextFd_] = "";
    return nextFd_++;
  }
  const auto it = setup_.files.find(p);
  if (it == setup_.files.end()) return -ENOENT;
  // The descriptor gets its own copy, which Read() eats from the front; opening the path again
  // starts from the beginning.
  openFiles_[nextFd_] = it->second;
  return nextFd_++;
}

long SimulatedSystem::Read(int fd, void* buffer, std::size_t size) {
  if (broken_) return -EIO;
  Count();
  if (const int e = Injected(Call::kRead); e != 0) return e;
  char* out = static_cast<char*>(buffer);
  // Fills the buffer across pieces that have arrived, so two typed apart may come back in one
  // read. A piece read in part stays at the front with its rest.
  auto take = [&](std::vector<Chunk>& queue, std::size_t most) {
    std::size_t n = 0;
    while (n < most && !queue.empty() && queue.front().atMs <= now_) {
      std::string& b = queue.front().bytes;
      const std::size_t k = std::min(most - n, b.size());
      std::memcpy(out + n, b.data(), k);
      n += k;
      b.erase(0, k);
      if (b.empty()) queue.erase(queue.begin());
    }
    return static_cast<long>(n);
  };
  if (fd == 0) {
    if (setup_.input == Setup::Input::kClosed) return 0;
    if (!InputIsKeyboard()) {
      // Bytes still in the pipe are handed out before its end is reported, even once the writer
      // has closed it.
      if (KeyboardReadable() > 0) return take(input_, size);
      if (inputEnded_) return 0;
      Broke("a read of standard input would block");
    }
    if (hungUp_) return -EIO;
    const std::size_t n = KeyboardReadable();
    // n stops at the line's end in canonical mode, so one read never runs into the next line.
    if (n > 0) return take(input_, std::min(n, size));
    // VMIN 0 makes an empty raw read return at once. VTIME is not looked at.
    if (!Canonical() && settings_[0].c_cc[VMIN] == 0) return 0;
    Broke("a read of the keyboard would block");
  }
  if (fd == kDisplayFd) {
    if (hungUp_) return -EIO;
    const long n = take(displayInput_, size);
    if (n > 0) return n;
    if ((displayFlags_ & O_NONBLOCK) != 0) return -EAGAIN;
    Broke("a read of the display would block");
  }
  const auto it = openFiles_.find(fd);
  if (it == openFiles_.end()) return -EBADF;
  const std::size_t n = std::min(size, it->second.size());
  std::memcpy(out, it->second.data(), n);
  it->second.erase(0, n);
  return static_cast<long>(n);
}

long SimulatedSystem::Write(int fd, const void* bytes, std::size_t size) {
  if (broken_) return -EIO;
  Count();
  const char* in = static_cast<const char*>(bytes);
  // Handled ahead of Injected(), so scripted write faults strike only the display. Bytes for
  // descriptor 2 are accepted and not recorded.
  if (fd == 1 || fd == 2) {
    if (fd == 1) stdout_.append(in, size);
    return static_cast<long>(size);
  }
  if (fd != kDisplayFd) return -EBADF;
  if (const int e = Injected(Call::kWrite); e != 0) return e;
  if (hungUp_) return -EIO;
  // The comparison guards the unsigned subtraction, since echo may have filled the queue past its
  // capacity.
  const std::size_t room =
      setup_.kernelCapacity > kernel_.size() ? setup_.kernelCapacity - kernel_.size() : 0;
  if (room == 0) {
    if ((displayFlags_ & O_NONBLOCK) != 0) return -EAGAIN;
    Broke("a write on the display would block");
  }
  // A write may be short: with 4000 of 4096 bytes held, a write of 200 takes 96, and the caller
  // must send the rest.
  const std::size_t n = std::min(room, size);
  if (kernel_.empty()) nextTakeMs_ = std::max(nextTakeMs_, static_cast<double>(now_));
  kernel_.append(in, n);
  if (setup_.takesBytesPerSecond == 0 && !stalled_) {
    while (!kernel_.empty()) TakeByte(now_);
  } else if (kernel_.size() == n && setup_.takesBytesPerSecond > 0) {
    // The queue was empty before this write, so its first byte needs a byte's time too: after an
    // idle spell, a write at 50 ms at 1000 bytes a second has its first byte taken at 51.
    nextTakeMs_ += 1000.0 / setup_.takesBytesPerSecond;
  }
  return static_cast<long>(n);
}

int SimulatedSystem::Close(int fd) {
  if (fd == kDisplayFd) {
    displayOpen_ = false;
    return 0;
  }
  return openFiles_.erase(fd) == 1 ? 0 : -EBADF;
}

short SimulatedSystem::Events(int fd, short wanted) {
  short events = 0;
  if (fd == 0) {
    if (setup_.input == Setup::Input::kClosed) return POLLHUP;
    if (KeyboardReadable() > 0) events |= POLLIN;
    if (InputIsKeyboard() ? hungUp_ : inputEnded_) events |= POLLHUP;
  } else if (fd == kDisplayFd) {
    if (hungUp_) events |= POLLHUP;
    if (!displayInput_.empty() && displayInput_.front().atMs <= now_) events |= POLLIN;
    // Reported with room for even one byte, so a write that follows may still be short but does
    // not block.
    if (kernel_.size() < setup_.kernelCapacity && !hungUp_) events |= POLLOUT;
  } else if (fd == kWakeFd) {
    const console::terminal::SignalsSeen& s = pending_;
    // Stays readable until TakeSignals() clears pending_; polling alone does not use a signal up.
    if (s.terminating != 0 || s.stop || s.continued || s.resized) events |= POLLIN;
  } else {
    return POLLNVAL;
  }
  // As with poll(2), hang-up and error bits are reported whether or not they were asked for.
  return static_cast<short>(events & (wanted | POLLHUP | POLLERR | POLLNVAL));
}

// Jumps the clock from one event or byte take to the next until a descriptor is ready or the
// deadline comes. With a timeout of 500 at 100 and an event at 250 that readies nothing, it looks
// at 100, 250 and 600, then returns 0.
int SimulatedSystem::Poll(pollfd* fds, std::size_t count, int timeoutMs) {
  if (broken_) return -EIO;
  Count();
  ++polls_;
  if (const int e = Injected(Call::kPoll); e != 0) return e;
  const std::int64_t deadline = timeoutMs < 0 ? kNever : now_ + timeoutMs;
  for (;;) {
    // Runs what is already due, such as an answer with no delay, before the first look; a timeout
    // of 0 sees it too.
    AdvanceTo(now_);
    int ready = 0;
    for (std::size_t i = 0; i < count; ++i) {
      fds[i].revents = fds[i].fd < 0 ? 0 : Events(fds[i].fd, fds[i].events);
      if (fds[i].revents != 0) ++ready;
    }
    if (ready > 0) return ready;
    if (now_ >= deadline) return 0;
    const std::int64_t next = std::min(NextEventMs(), NextTakeMs());
    // Nothing is scripted, no byte is due and there is no deadline, so no later pass could differ
    // from this one.
    if (next == kNever && deadline == kNever) {
      Broke("the program waits for ever");
    }
    AdvanceTo(std::min(next, deadline));
  }
}

int SimulatedSystem::StatusFlags(int fd) {
  if (fd == 0) {
    if (setup_.writeOnlyInput) return O_WRONLY;
    if (setup_.input == Setup::Input::kClosed) return -EBADF;
    return InputIsKeyboard() ? O_RDWR : O_RDONLY;
  }
  if (fd == 1 || fd == 2) return O_WRONLY;
  if (fd == kDisplayFd) return O_RDWR | displayFlags_;
  return openFiles_.count(fd) != 0 ? O_RDONLY : -EBADF;
}

int SimulatedSystem::SetStatusFlags(int fd, int flags) {
  if (const int e = Injected(Call::kSetStatusFlags); e != 0) return e;
  if (fd != kDisplayFd) return -EBADF;
  // Only O_NONBLOCK is kept; StatusFlags() adds the access mode back.
  displayFlags_ = flags & O_NONBLOCK;
  return 0;
}

// Like dup2, gives back the target descriptor. Only filling a closed standard input changes the
// simulation.
int SimulatedSystem::Duplicate(int from, int to) {
  if (to == 0 && setup_.input == Setup::Input::kClosed) {
    // /dev/null in place of a closed standard input: it reads as its end.
    setup_.input = Setup::Input::kPipe;
    inputEnded_ = true;
  }
  (void)from;
  return to;
}

// ---- Terminals ----------------------------------------------------------------------------------

bool SimulatedSystem::IsTerminal(int fd) {
  if (fd == 0) return InputIsKeyboard();
  if (fd == 1) return setup_.stdoutIsTerminal;
  return fd == kDisplayFd;
}

// The numbers matter only by comparison: 1 is the display's session, 2 that of a keyboard on some
// other terminal.
pid_t SimulatedSystem::SessionOf(int fd) {
  if (fd == 0) {
    if (setup_.input == Setup::Input::kTerminal) return 1;
    if (setup_.input == Setup::Input::kOtherTerminal) return 2;
    return -ENOTTY;
  }
  if (fd == 1) return setup_.stdoutIsTerminal ? 1 : -ENOTTY;
  return fd == kDisplayFd ? 1 : -ENOTTY;
}

namespace {

// Which terminal's settings a descriptor names: 0 standard input's, 1 the display's; -1 none.
int SettingsOf(int fd, bool inputIsDisplay, bool inputIsTerminal) {
  if (fd == 0) return inputIsTerminal ? 0 : -1;
  // When the keyboard is the display's terminal both descriptors share entry 0, so a change made
  // through one shows through the other.
  if (fd == SimulatedSystem::kDisplayFd) return inputIsDisplay ? 0 : 1;
  return -1;
}

}  // namespace

int SimulatedSystem::GetSettings(int fd, termios& settings) {
  if (const int e = Injected(Call::kGetSettings); e != 0) return e;
  const int which = SettingsOf(fd, setup_.input == Setup::Input::kTerminal, InputIsKeyboard());
  if (which < 0) return -ENOTTY;
  settings = settings_[which];
  return 0;
}

int SimulatedSystem::SetSettings(int fd, const termios& settings) {
  Count();
  if (const int e = Injected(Call::kSetSettings); e != 0) return e;
  const int which = SettingsOf(fd, setup_.input == Setup::Input::kTerminal, InputIsKeyboard());
  if (which < 0) return -ENOTTY;
  // After a hang-up settings can still be read, but not changed.
  if (hungUp_) return -EIO;
  settings_[which] = settings;
  return 0;
}

int SimulatedSystem::GetSize(int fd, winsize& size) {
  if (fd != kDisplayFd) return -ENOTTY;
  size = winsize{};
  size.ws_col = static_cast<unsigned short>(setup_.cols);
  size.ws_row = static_cast<unsigned short>(setup_.rows);
  return 0;
}

int SimulatedSystem::DiscardInput(int fd) {
  // Drops only what has arrived, the terminal's answers in this queue among it. Answers waiting on
  // the display's own input stay.
  if (fd != 0) return -ENOTTY;
  while (!input_.empty() && input_.front().atMs <= now_) input_.erase(input_.begin());
  return 0;
}

int SimulatedSystem::DiscardOutput(int fd) {
  if (fd != kDisplayFd) return -ENOTTY;
  // Bytes dropped here never reach Taken() or the far terminal; those already taken stay taken,
  // even if that cuts a sequence in half.
  kernel_.clear();
  return 0;
}

// The pointer is into setup_'s own map, so it stays good while that entry is unchanged.
const char* SimulatedSystem::Getenv(const char* name) {
  const auto it = setup_.environment.find(name);
  return it == setup_.environment.end() ? nullptr : it->second.c_str();
}

// ---- Signals ------------------------------------------------------------------------------------

void SimulatedSystem::CatchSignals() {
  if (catching_) Broke("signals caught twice");
  catching_ = true;
}

// Signals seen but not yet taken are lost here, so a later CatchSignals() starts with none
// pending.
void SimulatedSystem::ReleaseSignals() {
  catching_ = false;
  pending_ = {};
}

int SimulatedSystem::WakeFd() {
  // Poll() skips a negative descriptor, so -1 can stay in its list.
  return catching_ ? kWakeFd : -1;
}

console::terminal::SignalsSeen SimulatedSystem::TakeSignals() {
  Count();
  // Lets a signal scripted for this very moment be seen now, not on the next call.
  AdvanceTo(now_);
  const console::terminal::SignalsSeen seen = pending_;
  pending_ = {};
  return seen;
}

void SimulatedSystem::StopHere() {
  if (broken_) return;
  ++stops_;
  // Takes the first continue at or after the stop; earlier ones are passed over. With continues at
  // 100 and 500, a stop at 200 lasts until 500.
  const auto it = std::lower_bound(continues_.begin(), continues_.end(), now_);
  if (it == continues_.end()) Broke("stopped, and never continued");
  const std::int64_t until = *it;
  continues_.erase(it);
  // The world goes on during the stop: keys arrive and the terminal takes bytes. The end of the
  // stop sets no pending signal; a SIGCONT has to be scripted with Signal().
  AdvanceTo(until);
}

void SimulatedSystem::EndBySignal(int sig) {
  throw SimulatedSignalEnd(sig);
}

void SimulatedSystem::ArmCrashUndo(const CrashUndo& undo) {
  // Only notes whether there is anything to undo, for CrashUndoArmed(); the undo itself is not
  // kept or carried out.
  crashArmed_ = undo.fd >= 0 || undo.settingsFd[0] >= 0;
}

}  // namespace testing_support
