// A Ymodem batch received from a scripted sender: where each file goes,
// what it is called, its size and time, and how the batch ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/engine_pair.h"
#include "common/memory_port.h"
#include "engine_probe.h"
#include "file_bytes.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "wire_peer.h"
#include "xmodem/ymodem_record.h"

namespace {

using namespace std::string_literals;
using Wire::ACK;
using Wire::CAN;
using Wire::NAK;

const std::string Eot(1, Wire::EOT);
const std::string EmptyHeader = Wire::Block(0, std::string(128, '\0'));

// What a sender answers to the receiver's characters for one file: the
// header to 'C', nothing to its ACK, the data blocks to 'C' and the ACKs,
// EOT twice, nothing to the last ACK.
std::vector<std::string> OneFile(const std::string& fields, const std::string& data) {
  std::vector<std::string> answers = {Wire::Header(fields), ""};
  for (std::size_t at = 0, n = 1; at < data.size(); at += 1024, ++n)
    answers.push_back(Wire::Block(static_cast<uint8_t>(n), Wire::Filled(data.substr(at, 1024), 1024)));
  answers.insert(answers.end(), {Eot, Eot, ""});
  return answers;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class YmodemReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void Make(bool streaming = false) {
    DestroyYmodem(engine_);
    std::filesystem::remove_all(dir_ / "in");
    std::filesystem::create_directory(dir_ / "in");
    line_ = std::make_unique<MemoryPort>();
    CreateYmodem(engine_, line_->Port(), true, streaming);
    ASSERT_NE(engine_, nullptr);
    SetHandshake(engine_, 20, 5);
    SetReplyWait(engine_, 20);
    SetLogHook(engine_, EngineProbe::Log);
    SetStatusHook(engine_, EngineProbe::Show);
    SetReceiveDirectory(engine_, DosPathOf(dir_ / "in"));
    EngineProbe::Reset();
  }
  uint16_t Receive(std::vector<std::string> answers) {
    sender_ = AnswerInOrder(std::move(answers));
    line_->SetPeer(std::ref(sender_));
    ::YmodemReceive(engine_);
    return LastStatus;
  }
  std::string In(const std::string& name) const { return dir_ / ("in/" + name); }
  std::set<std::string> NamesIn() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "in")) names.insert(e.path().filename());
    return names;
  }
  time_t TimeOf(const std::string& path) const {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtime;
  }
  bool Reported(uint16_t code) const {
    const auto& r = line_->Reported();
    return std::find(r.begin(), r.end(), code) != r.end();
  }
  void TearDown() override { DestroyYmodem(engine_); }

  ScratchDir dir_;
  std::unique_ptr<MemoryPort> line_;
  ScriptedSender sender_;
  XmodemRecord* engine_ = nullptr;
};

TEST_F(YmodemReceive, StoresEachFileUnderItsOwnNameInTheReceiveDirectoryCutToSize) {
  const std::string data = RandomBytes(1500, 2);
  struct Case {
    std::string Sent, Stored;
  } cases[] = {
      {"dir/sub/readme.txt", "README.TXT"},
      {"verylongname.text", "VERYLONG.TEX"},
      {"../../escape.txt", "ESCAPE.TXT"},
      {"C:\\WIN\\X.DAT", "X.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sent);
    Make();
    // clang-format off
    EXPECT_EQ(Receive(Joined({OneFile(c.Sent + "\0"s "1500 013602760400", data), {EmptyHeader}})), StatusOk);
    // clang-format on
    EXPECT_EQ(NamesIn(), std::set<std::string>{c.Stored});
    EXPECT_EQ(ReadBytes(In(c.Stored)), data);  // 2048 received, cut to 1500
    EXPECT_EQ(TimeOf(In(c.Stored)), 1577836800);
    EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
    EXPECT_FALSE(line_->Port()->ProtocolActive);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ESCAPE.TXT"));
}

TEST_F(YmodemReceive, HeaderFieldsThatAreMissingOrBad) {
  const std::string data = RandomBytes(100, 4);
  const time_t before = time(nullptr) - 5;
  struct Case {
    const char* Name;
    std::string Fields;
    std::string Stored;
    bool KeepsCreationTime;
    bool ReportsBadDate;
  } cases[] = {
      // clang-format off
      {"no time: the file keeps its time of creation", "a.bin\0"s "100", data, true, false},
      {"time not octal: reported, file still received", "a.bin\0"s "100 99999", data, true, true},
      // clang-format on
      {"no size: the fill stays", "a.bin\0"s, Wire::Filled(data, 1024), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make();
    EXPECT_EQ(Receive(Joined({OneFile(c.Fields, data), {EmptyHeader}})), StatusOk);
    EXPECT_EQ(ReadBytes(In("A.BIN")), c.Stored);
    if (c.KeepsCreationTime) {
      EXPECT_GE(TimeOf(In("A.BIN")), before);
    }
    EXPECT_EQ(Reported(StatusBadDateTime + NonFatalOffset), c.ReportsBadDate);
  }
}

TEST_F(YmodemReceive, AnExistingNameGetsADollarSign) {
  Make();
  WriteFile(In("README.TXT"), "mine");
  const std::string data = RandomBytes(10, 1);
  // clang-format off
  EXPECT_EQ(Receive(Joined({OneFile("readme.txt\0"s "10", data), {EmptyHeader}})), StatusOk);
  // clang-format on
  EXPECT_EQ(ReadBytes(In("README.TXT")), "mine");
  EXPECT_EQ(ReadBytes(In("$EADME.TXT")), data);
}

TEST_F(YmodemReceive, ThreeFilesThenTheEmptyHeader) {
  Make();
  const std::string a = RandomBytes(1025, 1), c = RandomBytes(3000, 3);
  // clang-format off
  EXPECT_EQ(Receive(Joined({OneFile("a\0"s "1025", a), OneFile("b\0"s "0", ""), OneFile("c\0"s "3000", c),
                            // clang-format on
                            {EmptyHeader}})),
            StatusOk);
  EXPECT_EQ(NamesIn(), (std::set<std::string>{"A", "B", "C"}));
  EXPECT_EQ(ReadBytes(In("A")), a);
  EXPECT_EQ(ReadBytes(In("B")), "");
  EXPECT_EQ(ReadBytes(In("C")), c);
  // Every header and block acknowledged; the empty header too.
  const std::string& sent = line_->Sent();
  EXPECT_TRUE(sent.ends_with("C"s + ACK));
  EXPECT_EQ(EngineProbe::Events.size(), 6u);
}

TEST_F(YmodemReceive, StreamingAcknowledgesOnlyEachSecondEot) {
  Make(true);
  const std::string data = RandomBytes(1500, 5);
  std::string stream = Wire::Block(1, data.substr(0, 1024)) + Wire::Block(2, Wire::Filled(data.substr(1024), 1024));
  // clang-format off
  EXPECT_EQ(Receive({Wire::Header("g.bin\0"s "1500"), stream + Eot, Eot, "", EmptyHeader}), StatusOk);
  // clang-format on
  EXPECT_EQ(line_->Sent(), "GG"s + NAK + ACK + "G");
  EXPECT_EQ(ReadBytes(In("G.BIN")), data);
}

TEST_F(YmodemReceive, AHeaderSentBeforeItIsAskedForIsKept) {
  // Some senders put the next header on the line as soon as their EOT is
  // acknowledged; here it is waiting when the receiver turns to it.
  Make();
  const std::string data = RandomBytes(100, 8);
  // clang-format off
  std::vector<std::string> answers = OneFile("q.bin\0"s "100", data);
  // clang-format on
  answers.pop_back();
  answers.back() = Eot + EmptyHeader;  // the second EOT, the header behind it
  EXPECT_EQ(Receive(answers), StatusOk);
  EXPECT_EQ(ReadBytes(In("Q.BIN")), data);
}

TEST_F(YmodemReceive, AFileShorterThanAnnouncedFailsTheBatch) {
  Make();
  const std::string data = RandomBytes(2048, 6);
  // clang-format off
  EXPECT_EQ(Receive(Joined({OneFile("s.bin\0"s "3000", data), {EmptyHeader}})), StatusBadFileSize);
  // clang-format on
  EXPECT_TRUE(line_->Sent().ends_with(std::string(3, CAN)));
  EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
  // Logged as it ended: aborted, so that the log's rule for a failed
  // receive applies to it.
  EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventReceiving, EventReceiveAborted}));
}

// A header that announces less than the sender sends: the file ends at the
// announced size, and what comes past it is never stored.
TEST_F(YmodemReceive, NothingPastTheAnnouncedSizeIsStored) {
  Make();
  const std::string data = RandomBytes(10 * 1024, 9);
  // clang-format off
  EXPECT_EQ(Receive(Joined({OneFile("l.bin\0"s "10", data), {EmptyHeader}})), StatusOk);
  // clang-format on
  EXPECT_EQ(ReadBytes(In("L.BIN")), data.substr(0, 10));
  EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
}

TEST_F(YmodemReceive, AnEotRepeatedBecauseItsAckWasLostIsAnsweredAgain) {
  Make();
  const std::string data = RandomBytes(100, 7);
  // clang-format off
  std::vector<std::string> answers = OneFile("r.bin\0"s "100", data);
  // clang-format on
  // The sender missed the ACK of its second EOT: it answers the request
  // for the next header with the EOT again.
  answers.insert(answers.end(), {Eot, Eot, "", EmptyHeader});
  EXPECT_EQ(Receive(answers), StatusOk);
  EXPECT_EQ(ReadBytes(In("R.BIN")), data);
}

}  // namespace
