#pragma once
// The running cable: two ends, a line direction each way between them, and
// either the two links or the two commands on the ends.  One thread waits
// in ppoll for the ends, the signals and the next moment the line's
// schedule has something to do, so an idle cable sleeps.
//
// Each end is a pseudo-terminal.  In the command form a command's standard
// output is a second pseudo-terminal of its end, read like the first: on a
// pseudo-terminal, draining output does not wait for the reader, so a
// program that drains and flushes its terminal on the way out (lrzsz's rx
// does, just after its last acknowledgement) throws away characters the
// kernel has not yet handed to the cable.  Its flush goes to standard input,
// so what it wrote to standard output survives.

#include <cstdint>
#include <string>

#include "tools/nullmodem/cable_options.h"
#include "tools/nullmodem/cable_pty.h"
#include "tools/nullmodem/line_direction.h"
#include "tools/nullmodem/peer_command.h"

class Cable {
 public:
  explicit Cable(const CableOptions& options);
  // Runs the cable to its end and returns the program's exit status.
  int Run();

 private:
  // What the cable reads from: each end's terminal and, in the command
  // form, each command's standard output.  Source S belongs to end S / 2.
  static constexpr int Sources = 4;
  CablePty& Source(int s) { return s % 2 == 0 ? terminals_[s / 2] : outputs_[s / 2]; }
  int SourceCount() const { return options_.RunCommands ? Sources : Sources / 2; }
  int SourceAt(int i) const { return options_.RunCommands ? i : 2 * i; }

  bool SetUp(std::string& error);
  void TearDown();
  // These return false when the cable cannot go on (Error says why).
  bool Take(int source, std::int64_t now, std::string& error);
  bool Deliver(int direction, std::int64_t now, std::string& error);
  bool Wait(std::int64_t now, std::string& error);
  bool Reopen(CablePty& pty, std::string& error);
  void HandleSignals(std::int64_t now);
  void WatchCommands(std::int64_t now);
  void HangUpCommand(int end, std::int64_t now);
  std::int64_t CommandDeadline() const;

  CableOptions options_;
  LineCut cut_;
  CablePty terminals_[2];
  CablePty outputs_[2];
  // Direction 0 carries end A to end B, direction 1 B to A.
  LineDirection lines_[2];
  bool source_ready_[Sources] = {true, true, true, true};  // a read may find characters
  bool receiver_blocked_[2] = {false, false};              // the receiving terminal took no more

  int signals_ = -1;
  bool stop_ = false;
  bool links_placed_[2] = {false, false};

  PeerCommand commands_[2];
  int first_failure_ = 0;
  std::int64_t first_end_time_ = -1;
  std::int64_t last_delivery_[2] = {0, 0};  // to end A and end B
  std::int64_t hang_up_time_[2] = {-1, -1};
  bool killed_[2] = {false, false};
};
