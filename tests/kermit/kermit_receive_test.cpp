// Receiving against a scripted sender: the answer to every packet, the
// three block checks, the error packets and their texts, existing files,
// the discard request, display text, and the packets a sender sends again
// when our answer was lost or its packet was damaged.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kermit_engine_fixture.h"
#include "platform/screen/console.h"
#include "platform/screen/screen_display.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

using namespace KermitWire;

namespace {

using KermitReceiving = KermitEngineTest;

// The packets of one file, numbered from First on: its header, its data in
// packets of at most 60 bytes before quoting, its end.
std::vector<std::string> FilePackets(int first, const std::string& name, const std::string& data, char check) {
  std::vector<std::string> packets = {Packet(first, 'F', name, check)};
  int seq = first + 1;
  // Each data packet takes 30 bytes before quoting, the last one what remains: 700 bytes make 24
  // packets, the final one holding 10. Empty data skips the loop, so the end packet follows the
  // header directly.
  for (std::size_t at = 0; at < data.size(); at += 30)
    packets.push_back(Packet(seq++, 'D', Quote(data.substr(at, 30)), check));
  packets.push_back(Packet(seq, 'Z', "", check));
  return packets;
}

TEST_F(KermitReceiving, ReceivesAFileAnsweringEveryPacketWithEachBlockCheck) {
  for (char check : {'1', '2', '3'}) {
    SCOPED_TRACE(check);
    // The fixture's event list outlives a round of the loop, so it is emptied before the next
    // block check.
    Events.clear();
    const std::string data = SampleBytes(1000, check);
    const std::string name = std::string("type") + check + ".bin";
    std::vector<std::string> script = FilePackets(1, name, data, check);
    // The header is number 1, so the packets made so far use the numbers 1 to size(). For 1000
    // bytes that is a header, 34 data packets and an end, 36 in all, and the batch end becomes 37.
    const int end = static_cast<int>(script.size()) + 1;
    script.push_back(Packet(end, 'B', "", check));
    ScriptedSender sender(*this, check, script);
    ASSERT_EQ(Receive(), StatusOk);
    EXPECT_EQ(ReadFile("TYPE" + std::string(1, check) + ".BIN"), data);
    const std::vector<WirePacket>& answers = sender.Answers();
    // One more than the script, because the Send-Init is answered as well. With 38 answers the
    // numbers stay below 64, so the loop below can compare them with the plain index.
    ASSERT_EQ(answers.size(), script.size() + 1);
    // The Send-Init's answer carries this side's parameters with the type
    // asked for; every later answer acknowledges the packet it follows.
    EXPECT_EQ(answers[0].Data, std::string("p% @-#Y") + check + "~   ");
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_EQ(answers[i].Type, 'Y') << i;
      EXPECT_EQ(answers[i].Seq, static_cast<int>(i)) << i;
    }
    EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
  }
}

TEST_F(KermitReceiving, ABatchOfThreeFilesWithAnEmptyOne) {
  std::vector<std::string> script;
  const std::string text = "line one\r\nline two\r\n", binary = SampleBytes(700, 3);
  int seq = 1;
  for (auto [name, data] :
       {std::pair<std::string, std::string>{"text.txt", text}, {"empty.dat", ""}, {"binary.dat", binary}}) {
    for (std::string& p : FilePackets(seq, name, data, '1')) script.push_back(p);
    // Steps over the packets just added: the data packets, rounded up, plus header and end. The 20
    // bytes of text move it from 1 to 4, the empty file to 6, and the 700 bytes with their 24 data
    // packets to 32, the number of the batch end.
    seq = (seq + static_cast<int>((data.size() + 29) / 30) + 2) % 64;
  }
  script.push_back(Packet(seq, 'B', ""));
  ScriptedSender sender(*this, '1', script);
  ASSERT_EQ(Receive(), StatusOk);
  EXPECT_EQ(ReadFile("TEXT.TXT"), text);
  EXPECT_EQ(ReadFile("EMPTY.DAT"), "");
  EXPECT_EQ(ReadFile("BINARY.DAT"), binary);
  // Two events for each of the three files; the end of the batch adds none.
  EXPECT_EQ(Events.size(), 6u);
}

TEST_F(KermitReceiving, NoSendInitGetsTenNaksThenTheTimeoutErrorPacket) {
  // The sender opens with a lone carriage return, which is no packet, and has nothing scripted
  // after it, so the receiver has to run through its whole retry count.
  ScriptedSender sender(*this, '1', {}, std::string(1, '\r'));
  EXPECT_EQ(Receive(), StatusCancelRequested);
  EXPECT_EQ(Types(sender.Answers()), std::string(10, 'N') + "E");
  EXPECT_EQ(sender.Answers().back().Data, "Timeout waiting for RecInit packet");
}

TEST_F(KermitReceiving, ErrorPacketsAndTheirTexts) {
  struct Case {
    const char* Name;
    std::vector<std::string> Script;  // after the Send-Init
    std::string Opening;
    const char* Text;
    uint16_t Status;
  } cases[] = {
      // clang-format off
      {"a packet other than the Send-Init first", {}, Packet(0, 'F', "x"), "Failed to syncronize protocol",
       StatusCancelRequested},
      {"no file header", {}, "", "Timeout waiting for File packet", StatusCancelRequested},
      {"an unexpected packet for a file header", {Packet(1, 'D', "x")}, "", "Blockcheck or other error",
       // clang-format on
       StatusCancelRequested},
      {"no data", {Packet(1, 'F', "a")}, "", "Timeout waiting for Data packet", StatusCancelRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedSender sender(*this, '1', c.Script, c.Opening);
    EXPECT_EQ(Receive(), c.Status);
    // Stops here when nothing was answered, since back() on an empty vector is undefined.
    ASSERT_FALSE(sender.Answers().empty());
    EXPECT_EQ(sender.Answers().back().Type, 'E');
    EXPECT_EQ(sender.Answers().back().Data, c.Text);
  }
}

TEST_F(KermitReceiving, AFileThatCannotBeCreatedGetsItsErrorPacket) {
  ScriptedSender sender(*this, '1', {Packet(1, 'F', "a.txt")});
  // Calls the engine directly, with a receive directory that does not exist, and reads the result
  // from LastStatus afterwards.
  QuietLine();
  SetReceiveDirectory(Engine, DosDir() + "MISSING\\");
  KermitReceive(Engine);
  EXPECT_EQ(LastStatus, StatusPathNotFound);
  // The Send-Init is acknowledged as usual; the file header then gets the error packet in place of
  // its acknowledgement.
  EXPECT_EQ(Types(sender.Answers()), "YE");
  EXPECT_EQ(sender.Answers().back().Data, "Error opening or writing file");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceiveAborted}));
}

TEST_F(KermitReceiving, TheSendersErrorPacketEndsTheTransfer) {
  ScriptedSender sender(*this, '1', {Packet(1, 'E', "Cancelled by the user")});
  EXPECT_EQ(Receive(), StatusCancelRequested);
  // The single answer belongs to the Send-Init. An error packet is final and gets no reply,
  // neither an acknowledgement nor an error packet in return.
  EXPECT_EQ(Types(sender.Answers()), "Y");
}

TEST_F(KermitReceiving, AnExistingFileIsRenamedOrRefused) {
  struct Case {
    uint8_t Action;
    uint16_t Status;
    // Name the incoming file is stored under, or null when it is refused and nothing new may
    // appear.
    const char* Created;
    std::vector<uint8_t> Events;
  } cases[] = {
      {RenameIncoming, StatusOk, "$EPORT.TXT", {EventReceiving, EventReceived}},
      {RefuseExisting, StatusFileExists, nullptr, {EventReceiving, EventReceiveSkipped}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Action));
    Events.clear();
    WriteFile("REPORT.TXT", "the old one");
    std::vector<std::string> script = FilePackets(1, "report.txt", "the new one", '1');
    // Eleven bytes fit in one data packet, so header, data and end take the numbers 1 to 3.
    script.push_back(Packet(4, 'B', ""));
    ScriptedSender sender(*this, '1', script);
    SetExistingFileAction(Engine, c.Action);
    EXPECT_EQ(Receive(), c.Status);
    EXPECT_EQ(ReadFile("REPORT.TXT"), "the old one");
    if (c.Created != nullptr) {
      EXPECT_EQ(ReadFile(c.Created), "the new one");
    } else {
      EXPECT_EQ(Types(sender.Answers()), "YE");
      EXPECT_EQ(sender.Answers().back().Data, "Not allowed to overwrite existing file");
    }
    EXPECT_EQ(Events, c.Events);
  }
}

TEST_F(KermitReceiving, ADiscardRequestDeletesThePartialFile) {
  ScriptedSender sender(*this, '1', {Packet(1, 'F', "part.dat"), Packet(2, 'D', "some data"), Packet(3, 'Z', "D")});
  EXPECT_EQ(Receive(), StatusCancelRequested);
  // ReadFile gives this text for a file that is not there, which tells a deleted file from an
  // empty one.
  EXPECT_EQ(ReadFile("PART.DAT"), "<missing>");
  // The discard request itself is not acknowledged.
  EXPECT_EQ(Types(sender.Answers()), "YYY");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceiveAborted}));
}

// The name mixes both kinds of slash, parent directories and an escape character. Only the last
// component may survive, in upper case and without the control character. No data packet follows,
// so the file is found by its name and is empty.
TEST_F(KermitReceiving, AReceivedNameCannotLeaveTheReceiveDirectory) {
  ScriptedSender sender(*this, '1',
                        {Packet(1, 'F', Quote("..\\../etc/Passwd.txt\x1b")), Packet(2, 'Z', ""), Packet(3, 'B', "")});
  EXPECT_EQ(Receive(), StatusOk);
  EXPECT_EQ(ReadFile("PASSWD.TXT"), "");
}

TEST_F(KermitReceiving, DisplayTextIsShownHarmlessAndNotAnswered) {
  // A writable array, because mkstemp replaces the X characters in place.
  char name[] = "/tmp/kermit-display-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ScreenUsePlainOutput(fd);
  // The program shows the text on its screen, as the front end sets it.
  SetKermitTextHook(Engine, ConsoleWrite);
  // The text arrives with the file header behind it: no answer comes
  // between them.
  ScriptedSender sender(*this, '1',
                        // clang-format off
                        {Packet(1, 'X', Quote("Hello\x1b[2J\x9b" "31m there\r\n")) + Packet(1, 'F', "a"),
                         // clang-format on
                         Packet(2, 'Z', ""), Packet(3, 'B', "")});
  EXPECT_EQ(Receive(), StatusOk);
  // The display lets go of the descriptor before it is closed below, so later output cannot go to
  // a closed or reused one.
  ScreenUsePlainOutput(-1);
  std::string shown(4096, '\0');
  // Reads from offset 0 explicitly, as writing has left the descriptor's own position at the end.
  ssize_t n = pread(fd, shown.data(), shown.size(), 0);
  shown.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  close(fd);
  unlink(name);
  // Both the escape character and the 8-bit control byte 0x9b must appear as dots, so the terminal
  // never acts on the sequences, and the line ends in a bare newline.
  EXPECT_NE(shown.find("Hello.[2J.31m there\n"), std::string::npos) << shown;
  // Send-Init, file header, end of file and end of batch; the text packet adds no answer.
  EXPECT_EQ(Types(sender.Answers()), "YYYY");
}

// A sender that sends nothing but text is not waited on for ever.
TEST_F(KermitReceiving, EndlessDisplayTextEnds) {
  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  ScreenUsePlainOutput(null);
  std::string texts;
  // All the texts carry number 1, the same as the file header behind them, since text packets do
  // not advance the numbering here.
  for (int i = 0; i < 300; ++i) texts += Packet(1, 'X', "hi");
  ScriptedSender sender(*this, '1', {texts + Packet(1, 'F', "a"), Packet(2, 'Z', ""), Packet(3, 'B', "")});
  EXPECT_NE(Receive(), StatusOk);
  ScreenUsePlainOutput(-1);
  close(null);
  EXPECT_EQ(Types(sender.Answers()).back(), 'E');
}

TEST_F(KermitReceiving, PacketsSentAgainAreAnsweredAgainAndStoredOnce) {
  const std::string good2 = Packet(2, 'D', "first "), good3 = Packet(3, 'D', "second");
  std::string damaged3 = good3;
  // Data starts at index 4, after mark, length, number and type, so this turns the c of "second"
  // into C. The check character stays as it was and no longer matches.
  damaged3[6] ^= 0x20;
  ScriptedSender sender(*this, '1',
                        {Packet(0, 'S', InitFields()),  // the answer to the Send-Init was lost
                         Packet(1, 'F', "again.txt"), Packet(1, 'F', "again.txt"),  // and the one to the file header
                         good2, good2,                                              // and the one to a data packet
                         damaged3, good3, Packet(4, 'Z', ""), Packet(5, 'B', "")});
  EXPECT_EQ(Receive(), StatusOk);
  EXPECT_EQ(ReadFile("AGAIN.TXT"), "first second");
  std::string answers;
  for (const WirePacket& p : sender.Answers()) answers += std::string(1, p.Type) + std::to_string(p.Seq) + " ";
  // Ten answers for the Send-Init and nine scripted packets. A repeat gets the same number again
  // without moving the receiver on, and the damaged packet 3 gets a NAK with its own number, after
  // which the good copy is accepted.
  EXPECT_EQ(answers, "Y0 Y0 Y1 Y1 Y2 Y2 N3 Y3 Y4 Y5 ");
  // A repeated Send-Init needs the full parameters again, not a bare acknowledgement, because the
  // sender never saw the first ones.
  EXPECT_EQ(sender.Answers()[1].Data, sender.Answers()[0].Data);
}

TEST_F(KermitReceiving, TheAbortKeyEndsTheReceiveKeepingThePartialFile) {
  ScriptedSender sender(*this, '1',
                        {Packet(1, 'F', "kept.dat"), Packet(2, 'D', "0123"), Packet(3, 'D', "4567"),
                         Packet(4, 'D', "89"), Packet(5, 'Z', ""), Packet(6, 'B', "")});
  Peer->AbortAfter(2);
  EXPECT_EQ(Receive(), StatusCancelRequested);
  // Only the first packet's bytes are compared; how much more was stored before the abort took
  // effect is left open.
  EXPECT_EQ(ReadFile("KEPT.DAT").substr(0, 4), "0123");
  // The receiver's last packet is itself an end of file with the discard request, and not an
  // acknowledgement or an error packet.
  EXPECT_EQ(sender.Answers().back().Type, 'Z');
  EXPECT_EQ(sender.Answers().back().Data, "D");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceiveAborted}));
  // An aborted receive still pairs its one start with one end.
  EXPECT_EQ(Starts, 1);
  EXPECT_EQ(Ends, 1);
}

}  // namespace
