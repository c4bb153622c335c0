// The generic port operations and the ring side of the character
// operations, on a port record over plain memory.

#include <gtest/gtest.h>

#include <string>

#include "platform/clock/bios_ticks.h"
#include "port/device_layer.h"
#include "port/port_operations.h"
#include "ring_port.h"
#include "support/status.h"

namespace {

// SetUp registers the UART layer and puts the tick count under the test's control. TearDown
// returns to the real clock so that a test's frozen or stepped count does not reach later tests.
class PortOperations : public ::testing::Test {
 protected:
  void SetUp() override { ResetPortLayer(); }
  void TearDown() override { UseRealClock(); }
};

TEST_F(PortOperations, EverySlotReportsNoDeviceLayerUntilOneRegisters) {
  // SetUp has already registered the UART layer. Running InitDeviceLayer again puts the slots back
  // to the state in which they report that no layer is there.
  InitDeviceLayer();
  RingPort port(16, 16);
  PortRecord* p = port.get();
  uint8_t ch = 0;
  bool dtr = false, rts = false;
  int32_t baud = 0;
  uint8_t parity = 0, dataBits = 0, stopBits = 0;
  UartState state{};
  // The two open calls get a pointer of their own, because a failed open clears the pointer it is
  // given while the other calls still need p. It starts non-null so that the clearing can be seen.
  PortRecord* opened = port.get();

  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"OpenPort", [&] { OpenPort(opened, 0, 9600, 0, 8, 1, 100, 100, DefaultOptions); }},
      {"OpenPortKeepLine", [&] { OpenPortKeepLine(opened, 0, 100, 100); }},
      {"ClosePort", [&] { ClosePort(p); }},
      {"SetLineParams", [&] { SetLineParams(p, 9600, 0, 8, 1); }},
      {"GetLineParams", [&] { GetLineParams(p, baud, parity, dataBits, stopBits, true); }},
      {"SetModemLines", [&] { SetModemLines(p, true, true); }},
      {"GetModemLines", [&] { GetModemLines(p, dtr, rts); }},
      {"GetChar", [&] { GetChar(p, ch); }},
      {"PeekChar", [&] { PeekChar(p, ch, 1); }},
      {"PutChar", [&] { PutChar(p, 'x'); }},
      {"KickTransmitter", [&] { KickTransmitter(p); }},
      {"InputReady", [&] { EXPECT_FALSE(InputReady(p)); }},
      {"OutputReady", [&] { EXPECT_FALSE(OutputReady(p)); }},
      {"SendBreak", [&] { SendBreak(p); }},
      {"AttachPort", [&] { AttachPort(p, true); }},
      {"DetachPort", [&] { DetachPort(p, true); }},
      {"CapturePortState", [&] { CapturePortState(p, state); }},
      {"ReapplyPortState", [&] { ReapplyPortState(p, state); }},
      {"SetPortAddress", [&] { SetPortAddress(0, 0x3F8, 4, 0x0C); }},
  };
  for (const auto& [name, call] : calls) {
    // The status is reset before each call, otherwise the code left by the previous entry would
    // satisfy the check for a call that reports nothing.
    LastStatus = StatusOk;
    call();
    EXPECT_EQ(LastStatus, StatusNoDeviceLayer) << name;
  }
  EXPECT_EQ(opened, nullptr) << "a failed open leaves no port";
  // Unlike the other slots, the error slot is null instead of holding a reporting routine.
  // PortError has to cope with that and still store the code.
  EXPECT_EQ(DeviceLayer.PortError, nullptr);
  PortError(p, 12923);
  EXPECT_EQ(LastStatus, 12923) << "the code still reaches the caller";
}

TEST_F(PortOperations, PortErrorStoresTheCodeAndStripsTheOffsetDuringAProtocolRun) {
  RingPort port(16, 16);
  SetErrorHook(port.get(), ErrorLog::Hook);
  PortError(port.get(), 12923);
  EXPECT_EQ(LastStatus, 12923);
  // During a protocol run the stored status loses the offset of 10000, so 12926 becomes 2926,
  // while the hook still gets 12926. The hook also overwrites its code argument with 1, and the
  // checks show that this does not change the stored status.
  port->ProtocolActive = true;
  EXPECT_TRUE(IsProtocolActive(port.get()));
  PortError(port.get(), 12926);
  EXPECT_EQ(LastStatus, 2926);
  EXPECT_EQ(ErrorLog::Codes, (std::vector<uint16_t>{12923, 12926}));
  EXPECT_EQ(ErrorLog::LastData, port.get()) << "the hook always receives the port";
}

TEST_F(PortOperations, ReadCharWaitTakesAWaitingCharacterWithoutTimerOrAbortCall) {
  RingPort port(16, 16);
  SetAbortHook(port.get(), AbortProbe::Hook);
  SetTestTickCount(500, 1);  // every read of the count moves it on
  port.Arrive("A");
  uint8_t ch = 0;
  ReadCharWait(port.get(), ch, 0);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ch, 'A');
  EXPECT_EQ(AbortProbe::Calls, 0);
  // PeekTickCount looks at the count without moving it on. Starting a timer would have read the
  // count and left it above 500.
  EXPECT_EQ(PeekTickCount(), 500u) << "no timer was started";
}

TEST_F(PortOperations, WaitingOperationsEndOnTimeoutOrAbortWithTheOffsetOnlyOutsideAProtocol) {
  // The hook and the caller see different numbers during a protocol run, so a case carries both: a
  // timeout is reported as 12923 and stored as 2923.
  struct Case {
    const char* name;
    bool protocolActive;
    int abortFromCall;  // 0: time out instead
    uint16_t reported;  // what the error hook sees
    uint16_t status;    // what the caller finds
  };
  const Case cases[] = {
      {"timeout", false, 0, 12923, 12923},
      {"timeout in protocol", true, 0, 12923, 2923},
      {"abort", false, 3, 12926, 12926},
      {"abort in protocol", true, 3, 12926, 2926},
  };
  for (const Case& c : cases) {
    const std::vector<std::pair<const char*, std::function<void(PortRecord*, uint8_t&)>>> waits = {
        {"ReadCharWait", [](PortRecord* p, uint8_t& ch) { ReadCharWait(p, ch, 0); }},
        {"PeekCharWait", [](PortRecord* p, uint8_t& ch) { PeekCharWait(p, ch, 2, 0); }},
        {"DrainOutput", [](PortRecord* p, uint8_t&) { DrainOutput(p, 0); }},
    };
    for (const auto& [op, wait] : waits) {
      // The error log and the abort probe are static, so they are cleared for each operation as
      // well as for each case. This has to come before SetTestTickCount, because the reset sets
      // the count to 1000.
      ResetPortLayer();
      // A 0-tick wait ends when the count first moves; with a still clock
      // only the abort hook can end it.
      SetTestTickCount(500, c.abortFromCall == 0 ? 1 : 0);
      RingPort port(16, 16);
      port->ProtocolActive = c.protocolActive;
      SetErrorHook(port.get(), ErrorLog::Hook);
      SetAbortHook(port.get(), AbortProbe::Hook);
      AbortProbe::AbortFromCall = c.abortFromCall;
      port.Arrive("x");          // one short of PeekCharWait's index 2
      PutChar(port.get(), 'q');  // DrainOutput has something to wait for
      // The marker 'k' shows that a wait which ends without a character leaves ch alone. GetChar
      // on an empty ring behaves differently and stores 0xFF.
      uint8_t ch = 'k';
      // The waiting 'x' would satisfy ReadCharWait at once, so it is removed for that operation.
      // PeekCharWait needs it, to show that one character is not enough for index 2.
      if (std::string(op) == "ReadCharWait") ClearInput(port.get());
      wait(port.get(), ch);
      EXPECT_EQ(LastStatus, c.status) << c.name << " " << op;
      EXPECT_EQ(ErrorLog::Codes, std::vector<uint16_t>{c.reported}) << c.name << " " << op;
      EXPECT_EQ(ch, 'k') << c.name << " " << op;
      // In the timeout cases the expected count is 0: the timer runs out on the first pass before
      // the hook is asked. In the abort cases the third call ends the wait.
      EXPECT_EQ(AbortProbe::Calls, c.abortFromCall) << "the timer is tested first";
    }
  }
}

TEST_F(PortOperations, WaitingOperationsReturnWhatArrivesWhileTheyWait) {
  RingPort port(16, 16);
  // OnCall is a plain function pointer, so the lambda cannot capture the port and reaches it
  // through a static pointer. The pointer is good for this test's run only; ResetPortLayer clears
  // OnCall before the next test.
  static RingPort* arriving;
  arriving = &port;
  SetAbortHook(port.get(), AbortProbe::Hook);
  AbortProbe::OnCall = [](int call) {
    // Nothing is there for the first two calls, then both characters arrive on the third.
    // PeekCharWait wants index 2 and so gets 'C'. The two reads that follow find characters
    // waiting and do not ask the hook, which keeps the count at 3.
    if (call == 3) arriving->Arrive("BC");
  };
  uint8_t ch = 0;
  PeekCharWait(port.get(), ch, 2, 100);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ch, 'C');
  EXPECT_EQ(InputCount(port.get()), 2) << "peeking removes nothing";
  ReadCharWait(port.get(), ch, 100);
  EXPECT_EQ(ch, 'B');
  ReadCharWait(port.get(), ch, 100);
  EXPECT_EQ(ch, 'C');
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(AbortProbe::Calls, 3);
}

TEST_F(PortOperations, GetCharReportsOneRecordedConditionWithTheNextCharacter) {
  struct Case {
    uint8_t lineStatus;
    uint16_t overflows;
    uint16_t reported;
    uint8_t lineStatusAfter;
    uint16_t overflowsAfter;
  };
  // Line errors are tried in the order overrun (0x02), parity (0x04), framing (0x08), and dropped
  // characters come last. One call reports one condition but clears all three error bits, leaving
  // the others: 0x48 becomes 0x40. The overflow count is cleared only when it is the condition
  // reported.
  const Case cases[] = {
      {0x60, 0, 0, 0x60, 0},                                 // transmitter bits alone are no error
      {0x0A, 0, 12901, 0x00, 0},                             // overrun and framing: overrun only, both cleared
      {0x0C, 0, 12902, 0x00, 0},                             // parity before framing
      {0x48, 0, 12903, 0x40, 0}, {0x00, 5, 12921, 0x00, 0},  // dropped characters, reported once
      {0x02, 5, 12901, 0x00, 5},                             // a line error goes first; the drops wait
  };
  for (const Case& c : cases) {
    for (bool protocolActive : {false, true}) {
      ResetPortLayer();
      RingPort port(16, 16);
      SetErrorHook(port.get(), ErrorLog::Hook);
      port->ProtocolActive = protocolActive;
      port.Arrive("ab");
      port->LineStatus = c.lineStatus;
      port->Overflows = c.overflows;
      uint8_t ch = 0;
      GetChar(port.get(), ch);
      SCOPED_TRACE(testing::Message() << "line status " << int(c.lineStatus) << " overflows " << c.overflows
                                      << " protocol " << protocolActive);
      EXPECT_EQ(ch, 'a') << "the character is delivered all the same";
      // The remainder drops the offset, so 12901 becomes 2901. A case without an error stays 0
      // either way.
      uint16_t expected = protocolActive ? c.reported % NonFatalOffset : c.reported;
      EXPECT_EQ(LastStatus, expected);
      EXPECT_EQ(ErrorLog::Codes.size(), c.reported ? 1u : 0u);
      EXPECT_EQ(port->LineStatus, c.lineStatusAfter);
      EXPECT_EQ(port->Overflows, c.overflowsAfter);
      EXPECT_EQ(InputCount(port.get()), 1);
    }
  }
}

TEST_F(PortOperations, TakingFromAnEmptyRingGives0xFFAndBufferEmpty) {
  RingPort port(16, 16);
  SetErrorHook(port.get(), ErrorLog::Hook);
  uint8_t ch = 'k';
  GetChar(port.get(), ch);
  // A byte of 0xFF may also be real data, so a caller has to look at the status to tell an empty
  // ring from a received character.
  EXPECT_EQ(ch, 0xFF);
  EXPECT_EQ(LastStatus, StatusBufferEmpty) << "2922 even outside a protocol run";
  port.Arrive("a");
  // Peek positions count from 1, so with one character waiting index 2 is already past the newest.
  PeekChar(port.get(), ch, 2);
  EXPECT_EQ(ch, 0xFF);
  EXPECT_EQ(LastStatus, StatusBufferEmpty);
  PeekChar(port.get(), ch, 0);
  EXPECT_EQ(LastStatus, StatusBufferEmpty) << "index 0 names no character";
  // The hook sees the code with its offset, 12922, although the caller finds 2922 in these calls
  // without any protocol run.
  EXPECT_EQ(ErrorLog::Codes, (std::vector<uint16_t>{12922, 12922, 12922}));
}

TEST_F(PortOperations, RingsWrapAtTheirEnd) {
  RingPort port(10, 10);
  // Starting at offset 7 in a ring of 10, seven characters fill offsets 7, 8, 9, 0, 1, 2 and 3,
  // which leaves the head at 4. Index 4 is therefore the first character after the wrap, '3'.
  port.StartRingsAt(7);
  port.Arrive("0123456");
  EXPECT_EQ(port->InHead, port->InBuffer + 4);
  uint8_t ch = 0;
  PeekChar(port.get(), ch, 1);
  EXPECT_EQ(ch, '0') << "index 1 is what GetChar returns next";
  PeekChar(port.get(), ch, 7);
  EXPECT_EQ(ch, '6') << "index InCount is the newest";
  PeekChar(port.get(), ch, 4);
  EXPECT_EQ(ch, '3');
  std::string got;
  while (InputReady(port.get())) {
    GetChar(port.get(), ch);
    got += static_cast<char>(ch);
  }
  EXPECT_EQ(got, "0123456");
  EXPECT_EQ(port->InTail, port->InHead);

  // The output ring also started at 7, so six characters take it past the end to offset 13 - 10 =
  // 3.
  for (char c : std::string("abcdef")) PutChar(port.get(), static_cast<uint8_t>(c));
  EXPECT_EQ(port->OutHead, port->OutBuffer + 3);
  EXPECT_EQ(port.Queued(), "abcdef");
}

TEST_F(PortOperations, PutBlockQueuesInAtMostTwoMovesAndWrapsAtTheEnd) {
  struct Case {
    const char* name;
    uint16_t start;  // where both ring positions start
    std::string block;
    uint16_t headAfter;  // offset of OutHead afterwards
  };
  // In the split case three bytes go to offsets 7 to 9 and three to offsets 0 to 2. A block ending
  // exactly at the end must leave the head at 0, not at OutEnd. After a full ring the head is back
  // on the tail, so only the count tells full from empty.
  const Case cases[] = {
      {"one move", 2, "abcde", 7},
      {"split at the end", 7, "abcdef", 3},
      {"exactly to the end", 6, "abcd", 0},
      {"whole ring", 0, "0123456789", 0},
  };
  for (const Case& c : cases) {
    RingPort port(10, 10);
    port.StartRingsAt(c.start);
    uint16_t written = 99;
    PutBlock(port.get(), c.block.data(), static_cast<uint16_t>(c.block.size()), written);
    EXPECT_EQ(LastStatus, StatusOk) << c.name;
    EXPECT_EQ(written, c.block.size()) << c.name;
    EXPECT_EQ(port->OutHead, port->OutBuffer + c.headAfter) << c.name;
    EXPECT_EQ(port.Queued(), c.block) << c.name;
    EXPECT_EQ(OutputCount(port.get()), c.block.size()) << c.name;
  }
}

TEST_F(PortOperations, QueuingWithoutRoom) {
  struct Case {
    const char* name;
    bool block;  // PutBlock, else PutString
    bool noFreeCheck;
    uint16_t free;  // bytes free before
    uint16_t status;
    std::string queued;  // what the call added
  };
  // Ten characters are offered with nine or no bytes free. With the check on, nothing is queued
  // and 12921 is reported. With it off, PutString queues nine and still reports 12921, while
  // PutBlock shortens the block with status 0, so its caller must look at the written count.
  const Case cases[] = {
      {"string, checked", false, false, 9, 12921, ""},
      {"string, unchecked", false, true, 9, 12921, "012345678"},
      {"block, checked", true, false, 9, 12921, ""},
      {"block, unchecked, shortened", true, true, 9, 0, "012345678"},
      {"block, unchecked, no room", true, true, 0, 0, ""},
  };
  const std::string ten = "0123456789";
  for (const Case& c : cases) {
    RingPort port(20, 20);
    // The filler leaves the wanted room: 20 - 9 = 11 dots for nine free bytes. An empty filler is
    // not passed on, since PutBlock treats length 0 as an error.
    std::string filler(20 - c.free, '.');
    uint16_t written = 0;
    if (!filler.empty()) PutBlock(port.get(), filler.data(), static_cast<uint16_t>(filler.size()), written);
    // The default options skip the check.
    if (!c.noFreeCheck) port->Options &= ~OptNoFreeCheck;
    written = 99;
    if (c.block)
      PutBlock(port.get(), ten.data(), 10, written);
    else
      PutString(port.get(), ten);
    EXPECT_EQ(LastStatus, c.status) << c.name;
    EXPECT_EQ(port.Queued(), filler + c.queued) << c.name;
    if (c.block) {
      EXPECT_EQ(written, c.queued.size()) << c.name;
    }
  }
}

TEST_F(PortOperations, PutBlockOfNothingIsAProgrammingError) {
  RingPort port(10, 10);
  // Starting from 5 shows that the count is set to 0 even when the call is refused.
  uint16_t written = 5;
  PutBlock(port.get(), "x", 0, written);
  EXPECT_EQ(LastStatus, 18904);
  EXPECT_EQ(written, 0);
}

TEST_F(PortOperations, FlushesQueriesOptionsAndModemShortcuts) {
  // The rings differ in size so that the free space, 12 - 3 = 9, can only come from the output
  // ring.
  RingPort port(10, 12);
  port.Arrive("abc");
  PutString(port.get(), "xyz");
  EXPECT_EQ(InputCount(port.get()), 3);
  EXPECT_EQ(OutputCount(port.get()), 3);
  EXPECT_EQ(OutputSpace(port.get()), 9);
  // 77 is a marker: a flush that stored StatusOk would show.
  LastStatus = 77;
  ClearInput(port.get());
  ClearOutput(port.get());
  EXPECT_EQ(LastStatus, 77) << "flushes leave the status alone";
  EXPECT_EQ(InputCount(port.get()), 0);
  EXPECT_EQ(port->InTail, port->InHead);
  EXPECT_EQ(port.Queued(), "");
  EXPECT_EQ(port->OutTail, port->OutHead);

  port->Options = DefaultOptions | OptSlaveIrq;
  ClearOptions(port.get(), OptRestoreOnClose | OptDropOnClose);
  EXPECT_EQ(port->Options, (DefaultOptions & ~0x30) | OptSlaveIrq);
  // Even a mask of all bits leaves OptSlaveIrq set, because the option records how the port is
  // wired to the interrupt controllers and is not the caller's to clear.
  ClearOptions(port.get(), 0xFFFF);
  EXPECT_EQ(port->Options, OptSlaveIrq);

  // DTR is bit 0, RTS bit 1 and OUT2 bit 3 of the modem control. The shortcuts change one line and
  // must keep the rest, OUT2 above all, since on a PC it gates the UART's interrupt: 0x08, 0x09,
  // 0x0B, 0x0A.
  port->ModemControl = 0x08;
  SetDtr(port.get(), true);
  EXPECT_EQ(port->ModemControl, 0x09);
  SetRts(port.get(), true);
  EXPECT_EQ(port->ModemControl, 0x0B);
  SetDtr(port.get(), false);
  EXPECT_EQ(port->ModemControl, 0x0A) << "RTS kept";
}

TEST_F(PortOperations, DrainOutputOnAnIdleTransmitterReturnsAtOnce) {
  RingPort port(10, 10);
  SetAbortHook(port.get(), AbortProbe::Hook);
  // 0x60 says that both the holding and the shift register are empty. With nothing queued either,
  // the drain is over before the 0-tick limit or the abort hook matters.
  port->LineStatus = 0x60;
  DrainOutput(port.get(), 0);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(AbortProbe::Calls, 0);
}

}  // namespace
