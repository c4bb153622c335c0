#pragma once
// An ASCII engine on a memory port (tests/common/memory_port.h) with a
// scratch directory, recording the log events, the status calls and the
// blocks handed to the file writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ascii/ascii_record.h"
#include "common/engine_pair.h"
#include "common/memory_port.h"

class AsciiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh engine and fresh records, for the next case of a table.
  void Renew();

  // Host and DOS paths of a file in the scratch directory.
  std::string HostPath(const std::string& name) const { return Dir / name; }
  std::string DosPath(const std::string& name) const { return DosPathOf(Dir / name); }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // The file's contents; "<missing>" when there is none.
  std::string ReadFile(const std::string& name) const;

  // Sends the file (or the first match of the mask) Name.
  void Send(const std::string& name);
  // Captures into the file Name, as the driver names it.
  void Capture(const std::string& name);

  // Public: the hooks, plain functions, record through Current.
 public:
  MemoryPort Line;
  ScratchDir Dir;
  AsciiRecord* Engine = nullptr;
  std::vector<uint8_t> Events;          // log events, in order
  std::vector<uint16_t> StatusSeen;     // LastStatus at each status call
  int Starts = 0, Ends = 0;             // status calls opening and closing the window
  std::vector<uint16_t> WrittenBlocks;  // Count of each block stored

  static AsciiTest* Current;
};
