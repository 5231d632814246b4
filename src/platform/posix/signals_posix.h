// The signals this program changes, kept in one place so that a started program gets them back
// as they were.
//
// A write past the file-size limit (ulimit -f) would end the process with SIGXFSZ, silently and
// with half-written files; with the signal ignored, the write fails with EFBIG instead, a full
// disk as far as the run is concerned.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE end a run. While the run has something to put
// right before it ends (a terminal mode to give back, a temporary file to remove), each of
// them first does that, then takes the course it would have taken without us: the process ends
// by the signal, with its usual exit status. A signal that was ignored when the program started
// stays ignored. The handler makes only async-signal-safe calls (unlink, tcsetattr, sigaction,
// raise).
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace hscompare::posix {

// SIGXFSZ ignored from now on (unless something else than the default was set before us).
void ignoreFileSizeSignal() noexcept;

// The mode the terminal on fd had before the run; put back by restoreTerminalMode, at exit and
// when a run-ending signal arrives. Only when it differs from the terminal's mode at that
// moment, and with SIGTTOU held back, so that a run in the background is not stopped for it.
void keepTerminalMode(int fd, const termios& mode) noexcept;
// Puts the kept mode back now (when there is one and the terminal's mode differs from it).
void restoreTerminalMode() noexcept;
// Puts the kept mode back now and keeps it no longer (the terminal's descriptor may be closed).
void releaseTerminalMode() noexcept;

// The temporary file to remove when a run-ending signal arrives (one at a time). Call both while
// the run-ending signals are held back (ExitSignalBlock), together with the creation, rename or
// removal of the file, so that a signal never sees a name that is not ours.
void noteTemporaryFile(const std::string& path);
void forgetTemporaryFile() noexcept;

// In the child of vfork, before exec: every signal this program changed gets back the
// disposition it had before we changed it. Only system calls are made.
void restoreSignalsInChild() noexcept;

// Holds back the run-ending signals (and SIGTTOU) for the lifetime of the object.
class ExitSignalBlock {
 public:
  ExitSignalBlock() noexcept;
  ~ExitSignalBlock();
  ExitSignalBlock(const ExitSignalBlock&) = delete;
  ExitSignalBlock& operator=(const ExitSignalBlock&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace hscompare::posix
