/*
 * Drives a private tmux server through shell commands and reads its answers from their standard
 * output. The constructor builds the command prefix that the other methods extend, so they all
 * reach the same server. Exit statuses are dropped, so a failed command shows only as missing
 * output.
 */
#include "tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

std::string RunCommand(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

bool HaveTmux() { return !RunCommand("command -v tmux").empty(); }

bool Eventually(const std::function<bool()>& ready, int seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < limit) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check, so a condition met during the final sleep still counts.
  return ready();
}

TmuxPane::TmuxPane(const std::string& server, const std::string& script, int columns, int rows)
    : tmux_("env -u STY TERM=xterm tmux -u -L " + server + "-" + std::to_string(getpid()) + " -f /dev/null ") {
  // Script sits in single quotes inside double quotes: it must hold no single quote, and the outer
  // shell expands any $ first.
  RunCommand(tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " -s pane \"sh -c '" + script + "'\"");
}

TmuxPane::~TmuxPane() { RunCommand(tmux_ + "kill-server 2>/dev/null"); }

std::string TmuxPane::Shown() const { return RunCommand(tmux_ + "capture-pane -p -t pane 2>/dev/null"); }

std::string TmuxPane::ShownJoined() const { return RunCommand(tmux_ + "capture-pane -p -J -t pane 2>/dev/null"); }

void TmuxPane::Resize(int columns, int rows) const {
  RunCommand(tmux_ + "resize-window -t pane -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " 2>/dev/null");
}

void TmuxPane::RecordOutput(const std::string& file) const {
  RunCommand(tmux_ + "pipe-pane -o -t pane 'cat > " + file + "' 2>/dev/null");
}

bool TmuxPane::AlternateScreen() const {
  // Without a server the output is empty, which reads as false.
  return RunCommand(tmux_ + "display -p -t pane '#{alternate_on}' 2>/dev/null") == "1\n";
}

bool TmuxPane::CursorShown() const {
  return RunCommand(tmux_ + "display -p -t pane '#{cursor_flag}' 2>/dev/null") == "1\n";
}

// Keys stays unquoted, so spaces separate keys: "C-c x" sends two.
void TmuxPane::Keys(const std::string& keys) const { RunCommand(tmux_ + "send-keys -t pane " + keys + " 2>/dev/null"); }
