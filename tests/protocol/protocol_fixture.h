#pragma once
// A protocol record on a port that is only referred to (no port I/O), a
// real temporary directory, and the DOS names of its files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "port/device_layer.h"
#include "port/port_operations.h"
#include "port/port_record.h"
#include "protocol/protocol_operations.h"
#include "protocol/protocol_record.h"
#include "support/status.h"

struct TestEngine : EngineRecord {};

class ProtocolTest : public ::testing::Test {
 public:
  // The codes the port's error hook has seen since SetUp.
  static std::vector<uint16_t> Reported;

 protected:
  void SetUp() override;
  void TearDown() override;

  // The DOS path of a host path: "C:" is the host's root.
  static std::string DosPath(const std::filesystem::path& host);
  std::string DosPathIn(const std::string& name) const { return DosPath(dir_ / name); }

  void WriteHostFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> ReadHostFile(const std::string& name) const;
  // The names in the temporary directory, in the host's directory order.
  std::vector<std::string> HostNamesInOrder() const;

  PortRecord port_{};
  TestEngine engine_{};
  std::filesystem::path dir_;

 private:
  DeviceOperations savedLayer_{};
};

// Bytes 0..n-1 of a pattern that repeats only after 251 bytes, so that a
// block read from the wrong offset shows.
std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed = 0);
