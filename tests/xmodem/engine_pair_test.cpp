// Every variant against itself over a fast in-process line: files of the
// sizes around a block boundary and a large one arrive byte for byte
// (Xmodem keeps the fill of its last block, Ymodem cuts it off).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/engine_pair.h"
#include "file_bytes.h"
#include "pair_sides.h"
#include "support/status.h"

namespace {

// The flags stand in the order Batch, OneK, Streaming, ChecksumReceiver. Xmodem and XmodemCRC
// differ only in the last one, which changes how the receiver asks.
const Variant Variants[] = {
    {"Xmodem", {false, false, false, true}},   {"XmodemCRC", {false, false, false, false}},
    {"Xmodem1K", {false, true, false, false}}, {"Xmodem1KG", {false, true, true, false}},
    {"Ymodem", {true, true, false, false}},    {"YmodemG", {true, true, true, false}},
};

class EnginePair : public ::testing::TestWithParam<Variant> {};

TEST_P(EnginePair, MovesFilesByteForByte) {
  const EngineKind kind = GetParam().Kind;
  // The largest size takes 1024 blocks of 1024 bytes or 8192 of 128, so the one-byte block number
  // wraps several times.
  for (std::size_t size : std::vector<std::size_t>{0, 1, 1023, 1024, 1025, 1 << 20}) {
    SCOPED_TRACE("size " + std::to_string(size));
    ScratchDir out, in;
    const std::string data = RandomBytes(size, static_cast<uint32_t>(size));
    WriteFile(out / "data.bin", data);
    PairOutcome run = RunEnginePair(
        {}, [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(out / "data.bin")); },
        [&](PortRecord* port) { return ReceiveSide(port, kind, DosPathOf(in.Path()), "DATA.BIN"); });
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.StatusA, StatusOk);
    EXPECT_EQ(run.StatusB, StatusOk);
    const std::string got = ReadBytes(in / "DATA.BIN");
    // The sizes are compared first because a mismatch prints two readable numbers. The contents
    // are compared inside EXPECT_TRUE, which keeps a failure from printing up to a megabyte of
    // bytes.
    EXPECT_EQ(got.size(), ReceivedAs(data, kind).size());
    EXPECT_TRUE(got == ReceivedAs(data, kind));
  }
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Variants, EnginePair, ::testing::ValuesIn(Variants),
                         [](const auto& variant) { return std::string(variant.param.Name); });

}  // namespace

namespace {

TEST(EnginePairBatch, YmodemMovesNamesSizesAndTimes) {
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "YmodemG" : "Ymodem");
    ScratchDir out, in;
    // The sizes cover a file that ends inside its second 1024-byte block, a file with no data
    // between two others, and one of 69 blocks.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"FIRST.TXT", RandomBytes(1500, 1)}, {"EMPTY.DAT", ""}, {"THIRD.BIN", RandomBytes(70000, 3)}};
    for (std::size_t i = 0; i < files.size(); ++i) {
      WriteFile(out / files[i].first, files[i].second);
      // The files are dated one, two and three days back. A receiver that kept the arrival time,
      // or gave a file its neighbour's time, would miss by about a day, far beyond the two seconds
      // allowed below.
      std::filesystem::last_write_time(
          out / files[i].first, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * (i + 1)));
    }
    const EngineKind kind{true, true, streaming, false};
    // The mask picks up all three files. The receiver gets an empty name because ReceiveSide does
    // not use it for a batch; the names have to come over the line.
    PairOutcome run = RunEnginePair(
        {}, [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(out / "*.*")); },
        [&](PortRecord* port) { return ReceiveSide(port, kind, DosPathOf(in.Path()), ""); });
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.StatusA, StatusOk);
    EXPECT_EQ(run.StatusB, StatusOk);
    for (const auto& [name, data] : files) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(ReadBytes(in / name) == data);
      // DOS keeps times in steps of two seconds.
      auto sent = std::filesystem::last_write_time(out / name);
      auto got = std::filesystem::last_write_time(in / name);
      EXPECT_LE(std::chrono::abs(sent - got), std::chrono::seconds(2));
    }
  }
}

}  // namespace
