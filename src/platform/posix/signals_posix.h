// The signals this program changes, kept in one place so that a started program gets them back
// as they were.
//
// A write past the file-size limit (ulimit -f) would end the process with SIGXFSZ, silently and
// with half-written files; with the signal ignored, the write fails with EFBIG instead, a full
// disk as far as the run is concerned.
//
// Every signal whose default action ends the process (SIGXFSZ aside, which is ignored, and the
// real-time signals, which are left alone) is caught while the run has a temporary file to remove
// before it ends; SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE also while it has a terminal mode to
// give back. Only then: at other times each keeps the action it had. The handler puts that right,
// then hands the signal on to the action it found (the default, or the handler that was there
// first, such as a sanitizer's, which so keeps its report): the process ends by the signal, with
// its usual exit status. A fault of the program's own (a bad address, an illegal instruction, a
// division by zero) meets that action where it happened; a signal that was ignored stays ignored.
// The handler makes only async-signal-safe calls (unlink, tcsetattr, sigaction, raise).
//
// The bus error of a file shown in memory that is cut short is the file system's
// (file_system_posix.cpp): its handler is in place only while the nodelist is read, before any
// temporary file exists, and one put over ours would come first.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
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

// The temporary files to remove when a run-ending signal arrives: up to temporaryFileSlots at
// once, the run's own and those of runs in other threads. While any is noted, every caught
// signal has our handler. Call both while the caught signals are held back (ExitSignalBlock),
// together with the creation, rename or removal of the file, so that a signal never sees a name
// that is not ours. Noting takes no lock and allocates nothing; it fails (false) only when the
// path is empty or longer than a path can be, or when every slot is taken: that file then stays
// behind if a signal ends the run. Forgetting a path that is not noted does nothing.
inline constexpr std::size_t temporaryFileSlots = 16;
bool noteTemporaryFile(const std::string& path) noexcept;
void forgetTemporaryFile(const std::string& path) noexcept;

// In the child of vfork, before exec: every signal this program changed gets back the
// disposition it had before we changed it. Only system calls are made.
void restoreSignalsInChild() noexcept;

// Holds back the caught signals (and SIGTTOU) for the lifetime of the object.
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
