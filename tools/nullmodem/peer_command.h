#pragma once
// A command run on one end of the cable in the command form.  It runs in a
// session of its own with the end's terminal as its controlling terminal,
// so that a program that opens /dev/tty finds the cable, and so that the
// cable can hang up the command and everything it started at once.

#include <sys/types.h>

#include <string>

class PeerCommand {
 public:
  // Starts /bin/sh -c Command with standard input on the terminal at
  // TerminalPath, also its controlling terminal, and standard output on the
  // terminal at OutputPath; its standard error stays the cable's.  Returns
  // false with the reason in Error.
  bool Start(const std::string& command, const std::string& terminal_path, const std::string& output_path,
             std::string& error);

  // Collects the command's end if it has come; true once it has ended.
  bool Reap();
  bool Ended() const { return ended_; }
  // The command's exit status, 128+N when signal N ended it.
  int ExitStatus() const { return exit_status_; }

  // Sends Signal to the command's process group.
  void Signal(int signal) const;

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = 0;
};
