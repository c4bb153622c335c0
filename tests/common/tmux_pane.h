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
  // Script runs under sh -c in the Columns x Rows pane of a new server
  // named Server (made unique to this process), in TERM=xterm, outside any
  // GNU screen session the tests may run in.
  TmuxPane(const std::string& server, const std::string& script, int columns = 80, int rows = 25);
  // Ends the server, and with it whatever still runs in the pane.
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The pane's text as it shows now.
  std::string Shown() const;
  // The same with the rows the terminal wrapped joined into one.
  std::string ShownJoined() const;
  // Makes the pane Columns x Rows, as a user's resize does.
  void Resize(int columns, int rows) const;
  // From now on copies what the program in the pane writes to File.
  void RecordOutput(const std::string& file) const;
  bool AlternateScreen() const;
  bool CursorShown() const;
  // Types Keys, in tmux's send-keys names ("Escape", "C-c", "x").
  void Keys(const std::string& keys) const;

 private:
  std::string tmux_;
};
