#include "tools/nullmodem/peer_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool PeerCommand::Start(const std::string& command, const std::string& terminal_path, const std::string& output_path,
                        std::string& error) {
  pid_ = fork();
  if (pid_ < 0) {
    error = std::string("cannot start a command: ") + std::strerror(errno);
    return false;
  }
  if (pid_ > 0) return true;

  // The child: only async-signal-safe calls from here to exec.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  // Opened afresh rather than inherited, so that the command's changes to
  // the open file (non-blocking mode, say) are its own.  A session leader
  // opening a terminal without O_NOCTTY takes it as controlling terminal.
  int terminal = open(terminal_path.c_str(), O_RDWR);
  int output = open(output_path.c_str(), O_RDWR | O_NOCTTY);
  if (terminal < 0 || output < 0) {
    const char message[] = "nullmodem: cannot open the command's terminal\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  ioctl(terminal, TIOCSCTTY, 0);
  dup2(terminal, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  if (terminal > STDERR_FILENO) close(terminal);
  if (output > STDERR_FILENO) close(output);
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

bool PeerCommand::Reap() {
  if (ended_ || pid_ < 0) return ended_;
  int status = 0;
  pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == pid_) {
    ended_ = true;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return ended_;
}

void PeerCommand::Signal(int signal) const {
  if (pid_ <= 0) return;
  // Until the child has made its session the group does not exist yet.
  if (kill(-pid_, signal) != 0 && !ended_) kill(pid_, signal);
}
