#pragma once
// A program in a real terminal: a shell script in an 80x25 tmux pane, on
// a tmux server of its own, read back as the user would see it.

#include <functional>
#include <string>

// The standard output of a /bin/sh command.
std::string RunCommand(const std::string& command);

bool HaveTmux();

// Polls until Ready holds, for up to Seconds; whether it did.
bool Eventually(const std::function<bool()>& ready, int seconds = 10);

class TmuxPane {
 public:
  // Script runs under sh -c in the pane of a new server named Server (made
  // unique to this process), in TERM=xterm.
  TmuxPane(const std::string& server, const std::string& script);
  // Ends the server, and with it whatever still runs in the pane.
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The pane's text as it shows now.
  std::string Shown() const;
  bool AlternateScreen() const;
  bool CursorShown() const;
  // Types Keys, in tmux's send-keys names ("Escape", "C-c", "x").
  void Keys(const std::string& keys) const;

 private:
  std::string tmux_;
};
