// The terminal layer's system on the real one.
#include "console/terminal/posix_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/terminal/signals.h"

namespace console::terminal {
namespace {

// 0, or -errno when the call gave -1.
int Checked(int result) {
  // Success passes through unchanged, so a descriptor of 3 stays 3, while a failed call with errno
  // ENOENT (2) gives -2.
  return result < 0 ? -errno : result;
}

}  // namespace

PosixSystem::PosixSystem() = default;
// Defined here, where signals.h makes Plumbing complete: the header only declares it, and
// unique_ptr needs the whole type to delete it.
PosixSystem::~PosixSystem() = default;

int PosixSystem::Open(const char* path, int flags) {
  return Checked(open(path, flags));
}

long PosixSystem::Read(int fd, void* buffer, std::size_t size) {
  const ssize_t n = read(fd, buffer, size);
  // A read cut short by a signal comes back as -EINTR and is not retried here; 0 means end of
  // input.
  return n < 0 ? -errno : static_cast<long>(n);
}

long PosixSystem::Write(int fd, const void* bytes, std::size_t size) {
  const ssize_t n = write(fd, bytes, size);
  return n < 0 ? -errno : static_cast<long>(n);
}

int PosixSystem::Close(int fd) {
  return Checked(close(fd));
}

int PosixSystem::Poll(pollfd* fds, std::size_t count, int timeoutMs) {
  return Checked(poll(fds, static_cast<nfds_t>(count), timeoutMs));
}

int PosixSystem::StatusFlags(int fd) {
  return Checked(fcntl(fd, F_GETFL));
}

int PosixSystem::SetStatusFlags(int fd, int flags) {
  return Checked(fcntl(fd, F_SETFL, flags));
}

int PosixSystem::Duplicate(int from, int to) {
  return Checked(dup2(from, to));
}

bool PosixSystem::IsRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixSystem::IsTerminal(int fd) {
  return isatty(fd) == 1;
}

pid_t PosixSystem::SessionOf(int fd) {
  const pid_t session = tcgetsid(fd);
  return session < 0 ? -errno : session;
}

int PosixSystem::GetSettings(int fd, termios& settings) {
  return Checked(tcgetattr(fd, &settings));
}

int PosixSystem::SetSettings(int fd, const termios& settings) {
  return Checked(tcsetattr(fd, TCSANOW, &settings));
}

int PosixSystem::GetSize(int fd, winsize& size) {
  return Checked(ioctl(fd, TIOCGWINSZ, &size));
}

int PosixSystem::DiscardInput(int fd) {
  return Checked(tcflush(fd, TCIFLUSH));
}

int PosixSystem::DiscardOutput(int fd) {
  return Checked(tcflush(fd, TCOFLUSH));
}

std::int64_t PosixSystem::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 5 s and 250,000,000 ns give 5250; the remainder below a millisecond is dropped.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void PosixSystem::SleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
  // nanosleep writes the time left back into ts, so a signal neither shortens the sleep nor
  // restarts it in full. A negative ms fails with EINVAL and ends the loop at once.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

const char* PosixSystem::Getenv(const char* name) {
  return std::getenv(name);
}

void PosixSystem::CatchSignals() {
  // A repeated call keeps the plumbing there is; building a second one while it lives would throw
  // std::logic_error.
  if (!plumbing_) plumbing_ = std::make_unique<Plumbing>();
}

void PosixSystem::ReleaseSignals() {
  // Destroying the plumbing also disarms the crash undo and closes the pipe, so a descriptor got
  // earlier from WakeFd is no longer valid.
  plumbing_.reset();
}

int PosixSystem::WakeFd() {
  return plumbing_ ? plumbing_->WakeFd() : -1;
}

SignalsSeen PosixSystem::TakeSignals() {
  return plumbing_ ? plumbing_->Take() : SignalsSeen{};
}

void PosixSystem::StopHere() {
  if (plumbing_) plumbing_->StopHere();
}

void PosixSystem::EndBySignal(int sig) {
  // The qualifier picks the free function; the bare name would find this member and recurse
  // without end.
  terminal::EndBySignal(sig);
}

void PosixSystem::ArmCrashUndo(const CrashUndo& undo) {
  terminal::ArmCrashUndo(undo);
}

}  // namespace console::terminal
