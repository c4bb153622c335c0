#pragma once
// A pseudo-terminal of the cable, in raw mode.  The cable reads and writes
// the master; it also keeps the slave open itself, so that the master never
// sees the hang-up (and the endless EIO) that follows a program's last close
// of the slave, and characters sent while nobody has the end open wait for
// the next program that opens it.

#include <cstdint>
#include <string>

class CablePty {
 public:
  CablePty() = default;
  CablePty(const CablePty&) = delete;
  CablePty& operator=(const CablePty&) = delete;
  ~CablePty();

  // Returns false with the reason in Error.  The slave's termios speed is
  // set to Bps where termios has a code for it, so that a program that
  // keeps the speed it finds runs at the cable's rate.
  bool Open(std::uint64_t bps, std::string& error);
  // After a hang-up of the slave: opens it again so that the master works.
  bool ReopenSlave(std::string& error);

  int Master() const { return master_; }
  const std::string& SlavePath() const { return slave_path_; }

 private:
  bool OpenSlave(std::string& error);

  int master_ = -1;
  int slave_ = -1;
  std::uint64_t bps_ = 0;
  std::string slave_path_;
};
