// The UART device layer seen from the emulated PC: what its register
// sequences leave in the UART, the interrupt controllers and the vector
// table.

#include <gtest/gtest.h>

#include "emulated_pc.h"
#include "platform/clock/bios_ticks.h"
#include "platform/pc/bios.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/pc/vectors.h"
#include "port/open_port_table.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "support/memory.h"
#include "support/status.h"

namespace {

constexpr uint16_t Com1 = 0x3F8;
constexpr uint16_t Com2 = 0x2F8;

class UartDevice : public ::testing::Test {
 protected:
  void SetUp() override { ResetPcWithCables(); }
  // Ports a test leaves open are closed here, also when an assertion ended it early. Slot numbers
  // start at 1.
  void TearDown() override {
    for (uint8_t slot = 1; slot <= OpenPortSlots; ++slot) ClosePort(OpenPortSlot(slot));
    UseRealClock();
  }
  // Opens a port without touching its line settings. A failure is recorded but does not stop the
  // test, so callers check the pointer for null before using it.
  PortRecord* Open(uint8_t comIndex, uint16_t inSize = 64, uint16_t outSize = 64) {
    PortRecord* port = nullptr;
    OpenPortKeepLine(port, comIndex, inSize, outSize);
    EXPECT_EQ(LastStatus, StatusOk);
    return port;
  }
};

TEST_F(UartDevice, UartTypeTellsTheKindsApart) {
  struct Case {
    UartKind kind;
    uint8_t type;
  };
  const Case cases[] = {{UartKind::Uart8250B, Uart::Kind8250B},
                        {UartKind::Uart16450, Uart::Kind16450},
                        {UartKind::Uart16550, Uart::Kind16550},
                        {UartKind::Uart16550A, Uart::Kind16550A}};
  for (const Case& c : cases) {
    ResetPcWithCables();
    PcSetUartKind(0, c.kind);
    EXPECT_TRUE(Uart::UartPresent(Com1));
    EXPECT_EQ(Uart::UartType(Com1, true), c.type);
    PortRecord* port = Open(0);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->Is8250B, c.type == Uart::Kind8250B);
    ClosePort(port);
  }
  PcSetComLine(2, "");
  EXPECT_FALSE(Uart::UartPresent(0x3E8));
  EXPECT_EQ(Uart::UartType(0x3E8, true), Uart::KindNone);
}

TEST_F(UartDevice, OpenKeepsTheLineSettingsAndActivatesTheUart) {
  // As some earlier program left the UART: 2400 bps 7E1, DTR and RTS on.
  WriteDivisor(Com1, 48);
  PortOut(Com1 + 3, 0x1A);
  PortOut(Com1 + 4, 0x03);
  InterruptHandler before = GetIntVec(0x0C);

  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->BaseAddr, Com1);
  EXPECT_EQ(port->Irq, 4);
  EXPECT_EQ(port->Vector, 0x0C);
  EXPECT_EQ(port->Baud, 2400);
  EXPECT_EQ(port->Parity, 2);
  EXPECT_EQ(port->DataBits, 7);
  EXPECT_EQ(port->StopBits, 1);
  EXPECT_EQ(port->Options, DefaultOptions);
  EXPECT_EQ(port->PortSlot, 1);
  EXPECT_EQ(port->IsrSlot, 1);
  EXPECT_EQ(OpenPortSlot(1), port);
  EXPECT_TRUE(port->TxIdle);
  EXPECT_FALSE(port->TxIntArmed);
  EXPECT_EQ(ReadDivisor(Com1), 48) << "the rate is kept";
  EXPECT_EQ(PortIn(Com1 + 3), 0x1A);
  EXPECT_EQ(PortIn(Com1 + 4), 0x0B) << "OUT2 on, DTR and RTS kept";
  EXPECT_EQ(port->ModemControl, 0x0B);
  EXPECT_EQ(port->LineControl, 0x1A);
  // 0x0D enables the receive, line status and modem status interrupts. The transmit interrupt,
  // 0x02, stays off until there is something to send, which agrees with TxIntArmed being false.
  EXPECT_EQ(PortIn(Com1 + 1), 0x0D);
  // A clear bit in the controller's mask lets the interrupt through; IRQ 4 is bit 4, or 0x10.
  EXPECT_EQ(PortIn(0x21) & 0x10, 0) << "IRQ 4 unmasked";
  EXPECT_NE(GetIntVec(0x0C), before);
  // The vector points to the entry point with the port's IsrSlot number, which is how a handler
  // can tell which port it serves.
  EXPECT_EQ(GetIntVec(0x0C), Uart::EntryPointHandler(1));
}

TEST_F(UartDevice, SetLineParamsProgramsDivisorAndFormat) {
  struct Case {
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    uint16_t divisor;
    uint8_t lineControl;
  };
  // The divisor is 115200 / baud with the fraction dropped: 110 gives 1047 and 56000 gives 2. The
  // format byte adds up data bits less 5, 0x04 for two stop bits, and 0x08, 0x18, 0x28 or 0x38 for
  // parity 1 to 4. So 110 baud with parity 1, eight bits and two stop bits gives 0x03 + 0x04 +
  // 0x08 = 0x0F.
  const Case cases[] = {
      {115200, 0, 8, 1, 1, 0x03}, {300, 2, 7, 1, 384, 0x1A}, {110, 1, 8, 2, 1047, 0x0F},
      {9600, 3, 5, 1, 12, 0x28},  {56000, 4, 6, 2, 2, 0x3D},
  };
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    SetLineParams(port, c.baud, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(ReadDivisor(Com1), c.divisor);
    EXPECT_EQ(PortIn(Com1 + 3), c.lineControl);
    EXPECT_EQ(port->LineControl, c.lineControl);
    int32_t baud = 0;
    uint8_t parity = 9, dataBits = 0, stopBits = 0;
    GetLineParams(port, baud, parity, dataBits, stopBits, true);
    // The rate is worked out from the divisor, so it can differ from the one asked for: 56000
    // reads back as 115200 / 2 = 57600.
    EXPECT_EQ(baud, 115200 / c.divisor);
    EXPECT_EQ(parity, c.parity);
    EXPECT_EQ(dataBits, c.dataBits);
    EXPECT_EQ(stopBits, c.stopBits);
  }

  // Rate 0 changes the format only: divisor and LineStatus stay.
  SetLineParams(port, 2400, 0, 8, 1);
  // A recorded overrun stands in the status so that a call which cleared it would be noticed.
  port->LineStatus = 0x02;
  SetLineParams(port, 0, 2, 7, 2);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadDivisor(Com1), 48);
  EXPECT_EQ(port->Baud, 2400);
  EXPECT_EQ(PortIn(Com1 + 3), 0x1E);
  EXPECT_EQ(port->LineStatus, 0x02);

  // 109 and 115201 lie just outside the rates 110 and 115200 accepted above. The refusal comes
  // before any register is written, so the old divisor and format remain.
  for (int32_t bad : {109, 115201, -1}) {
    SetLineParams(port, bad, 0, 8, 1);
    EXPECT_EQ(LastStatus, 18903) << bad;
    EXPECT_EQ(ReadDivisor(Com1), 48) << "nothing changed";
    EXPECT_EQ(PortIn(Com1 + 3), 0x1E);
  }
}

TEST_F(UartDevice, DivisorZeroReadsAs115200) {
  // Dividing by this value would fail, so the open has to treat it separately.
  WriteDivisor(Com1, 0);
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Baud, 115200);
}

TEST_F(UartDevice, CloseGivesBackWhatTheOptionsSay) {
  struct Case {
    const char* name;
    uint16_t clear;        // options cleared after open
    uint8_t modemControl;  // MCR afterwards
    uint16_t divisor;      // divisor afterwards
  };
  // Before the open the divisor is 48 and the modem control 0x03; while open they become 12 and
  // DTR alone. Restoring brings the old pair back, and dropping then lowers DTR and RTS even over
  // a restored value. With neither, the new divisor stays and DTR remains up, but OUT2 goes off,
  // leaving 0x01.
  const Case cases[] = {
      {"restore and drop", 0, 0x00, 48},
      {"restore only", OptDropOnClose, 0x03, 48},
      {"drop only", OptRestoreOnClose, 0x00, 12},
      {"neither", OptRestoreOnClose | OptDropOnClose, 0x01, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPcWithCables();
    WriteDivisor(Com1, 48);
    PortOut(Com1 + 4, 0x03);
    // The mask is read before the open unmasks IRQ 4, so that the check after the close has the
    // earlier state to compare with.
    uint8_t maskBefore = PortIn(0x21);
    PortRecord* port = Open(0);
    ASSERT_NE(port, nullptr);
    ClearOptions(port, c.clear);
    SetLineParams(port, 9600, 0, 8, 1);
    SetModemLines(port, true, false);
    ClosePort(port);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(OpenPortSlot(1), nullptr);
    EXPECT_EQ(GetIntVec(0x0C), nullptr) << "the vector holds what it held before";
    EXPECT_EQ(PortIn(Com1 + 1), 0x00) << "UART interrupts off";
    EXPECT_EQ(PortIn(Com1 + 4), c.modemControl);
    EXPECT_EQ(ReadDivisor(Com1), c.divisor);
    EXPECT_EQ(PortIn(0x21) & 0x10, maskBefore & 0x10) << "IRQ 4 masked again";
  }
}

TEST_F(UartDevice, FifoStateIsKeptOverOpenAndClose) {
  for (bool fifoOn : {false, true}) {
    SCOPED_TRACE(fifoOn);
    ResetPcWithCables();
    // Base + 2 is the FIFO control when written and the interrupt identification when read.
    // Writing 0xC1 turns the FIFO on, and the top two bits then read as 0xC0, which is how its
    // state can be found out.
    PortOut(Com1 + 2, fifoOn ? 0xC1 : 0x00);
    uint8_t expected = fifoOn ? 0xC0 : 0x00;
    PortRecord* port = Open(0);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(PortIn(Com1 + 2) & 0xC0, expected) << "after open";
    ClosePort(port);
    EXPECT_EQ(PortIn(Com1 + 2) & 0xC0, expected) << "after close";
  }
}

TEST_F(UartDevice, AtMostFourPortsAreOpenAtOnce) {
  PortRecord* ports[4];
  for (uint8_t i = 0; i < 4; ++i) {
    ports[i] = Open(i);
    ASSERT_NE(ports[i], nullptr);
    EXPECT_EQ(ports[i]->PortSlot, i + 1);
    EXPECT_EQ(ports[i]->IsrSlot, i + 1);
  }
  // The value 1 is a non-null marker that is not meant to be followed; it shows that a failed open
  // sets the pointer to null.
  PortRecord* fifth = reinterpret_cast<PortRecord*>(1);
  OpenPortKeepLine(fifth, 0, 64, 64);
  EXPECT_EQ(LastStatus, StatusNoPortSlot) << "only four entry points, though 32 table slots";
  EXPECT_EQ(fifth, nullptr);
  EXPECT_EQ(OpenPortSlot(5), nullptr);

  // Closing the second port frees its table slot and its entry point together, and the next open
  // takes both again as number 2 while the others keep theirs.
  ClosePort(ports[1]);
  PortRecord* again = Open(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->PortSlot, 2);
  EXPECT_EQ(again->IsrSlot, 2);
}

TEST_F(UartDevice, OpenFailuresLeaveNothingHeld) {
  struct Case {
    const char* name;
    uint16_t inSize, outSize;
    int allocations;  // that succeed before the rest fail; -1: all do
    uint8_t comIndex;
    uint16_t status;
  };
  // The allocation count picks the step that fails. With 0 the record itself cannot be had; with 2
  // the record and the input ring succeed and the output ring fails, so an open that is partly
  // done has to be undone.
  const Case cases[] = {
      {"ring too small", 9, 64, -1, 0, StatusOutOfRange},
      {"ring too large", 64, 65522, -1, 0, StatusOutOfRange},
      {"no memory for the record", 64, 64, 0, 0, StatusOutOfMemory},
      {"no memory for the output ring", 64, 64, 2, 0, StatusOutOfMemory},
      {"no line behind the port", 64, 64, -1, 2, StatusNoUart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPcWithCables();
    PcSetComLine(2, "/nonexistent/kestrix-line");
    SimulateAllocationFailure(c.allocations);
    PortRecord* port = reinterpret_cast<PortRecord*>(1);
    OpenPortKeepLine(port, c.comIndex, c.inSize, c.outSize);
    // Allocation works normally again from here, before the results are checked and the next case
    // opens a port.
    SimulateAllocationFailure(-1);
    EXPECT_EQ(LastStatus, c.status);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(OpenPortSlot(1), nullptr);
    EXPECT_EQ(GetIntVec(0x0C), nullptr);
  }

  // A bad rate in the full open undoes the open, UART interrupts included.
  ResetPcWithCables();
  PortRecord* port = reinterpret_cast<PortRecord*>(1);
  // 50 baud is below the lowest rate, but this shows only when the line is set, after the UART has
  // been activated. The undo must therefore also turn off its interrupts and mask IRQ 4.
  OpenPort(port, 0, 50, 0, 8, 1, 64, 64, DefaultOptions);
  EXPECT_EQ(LastStatus, 18903);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(OpenPortSlot(1), nullptr);
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
  EXPECT_EQ(PortIn(Com1 + 1), 0x00);
  EXPECT_NE(PortIn(0x21) & 0x10, 0);
  PortRecord* next = Open(0);
  EXPECT_EQ(next->IsrSlot, 1) << "the entry point was freed";
}

TEST_F(UartDevice, FullOpenSetsTheLineAndTheModemLines) {
  PortRecord* port = nullptr;
  OpenPort(port, 0, 19200, 0, 8, 1, 64, 64, DefaultOptions);
  ASSERT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadDivisor(Com1), 6);
  EXPECT_EQ(PortIn(Com1 + 4), 0x0B) << "raised on open";
  bool dtr = false, rts = false;
  GetModemLines(port, dtr, rts);
  EXPECT_TRUE(dtr);
  EXPECT_TRUE(rts);
  ClosePort(port);

  // Without OptRaiseOnOpen both lines go low, but OUT2 (0x08) has to stay or no interrupt would
  // arrive.
  OpenPort(port, 0, 19200, 0, 8, 1, 64, 64, DefaultOptions & ~OptRaiseOnOpen);
  EXPECT_EQ(PortIn(Com1 + 4), 0x08) << "lowered on open; OUT2 stays on";
  EXPECT_EQ(port->Options, DefaultOptions & ~OptRaiseOnOpen);
}

TEST_F(UartDevice, PortsOnTheSlaveControllerUseItsMaskAndKeepTheirOption) {
  SetPortAddress(0, 0, 11, 0x73);
  PortRecord* port = nullptr;
  // Options of 0 are passed to show that OptSlaveIrq comes from the interrupt number and not from
  // the caller.
  OpenPort(port, 0, 9600, 0, 8, 1, 64, 64, 0);
  ASSERT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(port->Irq, 11);
  EXPECT_EQ(port->Options, OptSlaveIrq) << "kept whatever the argument says";
  EXPECT_EQ(PortIn(0xA1) & 0x08, 0);
  EXPECT_EQ(PortIn(0x21) & 0x04, 0) << "cascade line unmasked";
  EXPECT_EQ(GetIntVec(0x73), Uart::EntryPointHandler(1));
  ClearOptions(port, 0xFFFF);
  EXPECT_EQ(port->Options, OptSlaveIrq);
  ClosePort(port);
  EXPECT_NE(PortIn(0xA1) & 0x08, 0);
}

TEST_F(UartDevice, MicroChannelMachinesMoveCom3AndCom4) {
  struct Case {
    bool microChannel;
    uint8_t comIndex;
    uint16_t base;
    uint8_t irq, vector;
  };
  // The machine type changes the base addresses only: COM3 keeps IRQ 4 and COM4 keeps IRQ 3, with
  // the vector at 8 plus the interrupt number.
  const Case cases[] = {
      // clang-format off
      {false, 2, 0x3E8, 4, 0x0C}, {false, 3, 0x2E8, 3, 0x0B},
      {true, 2, 0x3220, 4, 0x0C}, {true, 3, 0x3228, 3, 0x0B},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "micro channel " << c.microChannel << " index " << int(c.comIndex));
    ResetPcWithCables();
    PcSetMicroChannel(c.microChannel);
    EXPECT_EQ(Uart::IsPs2(), c.microChannel);
    SetPortAddress(c.comIndex, 0x1234, 0, 0);  // replaced by the rule at open
    PortRecord* port = Open(c.comIndex);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->BaseAddr, c.base);
    EXPECT_EQ(port->Irq, c.irq);
    EXPECT_EQ(port->Vector, c.vector);
    EXPECT_EQ(Uart::ComBase[c.comIndex], c.base);
  }
  // For the other indexes a set address is used.
  ResetPcWithCables();
  // Index 0 is given the second port's address, so a base of 0x2F8 can only come from this call.
  SetPortAddress(0, Com2, 0, 0);
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->BaseAddr, Com2);
}

TEST_F(UartDevice, CaptureAndReapplyMoveTheWholeState) {
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  UartState state{};
  // 1200 baud gives divisor 96, which fits in the low byte. Parity 1 with seven bits and two stop
  // bits gives 0x02 + 0x04 + 0x08 = 0x0E.
  SetLineParams(port, 1200, 1, 7, 2);
  CapturePortState(port, state);
  EXPECT_EQ(state.DivisorLow, 96);
  EXPECT_EQ(state.DivisorHigh, 0);
  EXPECT_EQ(state.LineControl, 0x0E);
  EXPECT_EQ(state.InterruptEnable, 0x0D);
  // Both the divisor and the format are changed in between, so the old values can only be back
  // because ReapplyPortState wrote them.
  SetLineParams(port, 38400, 0, 8, 1);
  ReapplyPortState(port, state);
  EXPECT_EQ(ReadDivisor(Com1), 96);
  EXPECT_EQ(PortIn(Com1 + 3), 0x0E);
}

TEST_F(UartDevice, SendBreakRestoresTheLineControl) {
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  // A break is sent by setting bit 6 of the line control. If it stayed set, the line would be held
  // in the break state and no data could follow.
  uint8_t before = PortIn(Com1 + 3);
  SendBreak(port);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(PortIn(Com1 + 3), before);
}

}  // namespace
