// The terminal layer's system on the real one: each call is the POSIX call of the same name (or
// its obvious one), giving -errno on failure; the clock is CLOCK_MONOTONIC; signals go through
// the program's signal plumbing (signals.h).
#pragma once

#include <memory>

#include "console/terminal/system.h"

namespace console::terminal {

class Plumbing;

class PosixSystem final : public System {
 public:
  PosixSystem();
  ~PosixSystem() override;
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;

  int Open(const char* path, int flags) override;
  long Read(int fd, void* buffer, std::size_t size) override;
  long Write(int fd, const void* bytes, std::size_t size) override;
  int Close(int fd) override;
  int Poll(pollfd* fds, std::size_t count, int timeoutMs) override;
  int StatusFlags(int fd) override;
  int SetStatusFlags(int fd, int flags) override;
  int Duplicate(int from, int to) override;
  bool IsRegularFile(int fd) override;

  bool IsTerminal(int fd) override;
  pid_t SessionOf(int fd) override;
  int GetSettings(int fd, termios& settings) override;
  int SetSettings(int fd, const termios& settings) override;
  int GetSize(int fd, winsize& size) override;
  int DiscardInput(int fd) override;
  int DiscardOutput(int fd) override;

  std::int64_t NowMs() override;
  void SleepMs(int ms) override;
  const char* Getenv(const char* name) override;

  void CatchSignals() override;
  void ReleaseSignals() override;
  int WakeFd() override;
  SignalsSeen TakeSignals() override;
  void StopHere() override;
  [[noreturn]] void EndBySignal(int sig) override;
  void ArmCrashUndo(const CrashUndo& undo) override;

 private:
  std::unique_ptr<Plumbing> plumbing_;
};

}  // namespace console::terminal
