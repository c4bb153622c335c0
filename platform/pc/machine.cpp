#include "platform/pc/machine.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "platform/lines/host_line.h"
#include "platform/lines/line_address.h"
#include "platform/pc/bios.h"
#include "platform/pc/cpu.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine_core.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_16550.h"
#include "platform/pc/vector_table.h"
#include "platform/pc/vectors.h"
#include "platform/runtime/exit_chain.h"

namespace {

constexpr uint16_t StandardBase[PcComPortCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t MicroChannelBase[PcComPortCount] = {0x3F8, 0x2F8, 0x3220, 0x3228};
constexpr uint8_t ComIrq[PcComPortCount] = {4, 3, 4, 3};
// As the BIOS leaves them: timer, keyboard and cascade unmasked on the
// master, everything masked on the slave.
// The master's input that the slave drives.
constexpr uint8_t CascadeInput = 2;
constexpr uint8_t MasterMaskAtBoot = 0xB8;
constexpr uint8_t SlaveMaskAtBoot = 0xFF;
constexpr uint8_t FifoOnTrigger14 = 0xC1;

// How far back, and in how many steps at most, the idle logic replays a
// paced line's events after a sleep.
constexpr uint64_t CatchUpSpanNs = 20'000'000;
constexpr int CatchUpSteps = 4096;
// More port accesses than a handler makes serving one event: it polls.
constexpr int CatchUpAccessLimit = 256;

// No UART was reached yet, or the map changed since.
constexpr uint32_t NoBase = 0x10000;

struct ComPort {
  uint8_t index = 0;
  bool hasAddress = false;
  LineAddress target;
  std::string address;  // the line address as given, for messages
  std::string failure;  // why the line last failed to open
  std::unique_ptr<HostLine> line;
  std::unique_ptr<Uart16550> uart;
  UartKind kind = UartKind::Uart16550A;
  bool tried = false;  // the line was opened, or failed to open
};

// What every port access reads comes first.  Whole cache lines: nothing
// another thread writes shares them.
struct alignas(64) Machine {
  uint32_t activity = 0;
  uint32_t lastBase = NoBase;
  Uart16550* lastUart = nullptr;
  int handlerDepth = 0;
  bool anyPaced = false;
  // While the idle logic catches up on a paced line's events, the time of
  // the event being served; 0 otherwise.
  uint64_t eventTime = 0;
  int eventAccesses = 0;  // port accesses at that time so far
  uint64_t servedAt = 0;  // the latest time the UARTs were brought up to
  // A UART left characters on its line and has room for them now, or may
  // have once the handler running ends.
  bool anyDeferred = false;
  // A UART's line would not take a finished character.
  bool anyBlocked = false;
  // None of the three above asks for a look at the UARTs now.
  bool quiet = true;
  Pic8259 master{0x08, MasterMaskAtBoot};
  Pic8259 slave{0x70, SlaveMaskAtBoot};
  uint8_t irqDrivers[16] = {};                 // per IRQ line, a bit for each COM port driving it
  Uart16550* active[PcComPortCount + 1] = {};  // the UARTs present, then null
  bool exitHandlerAdded = false;
  ComPort com[PcComPortCount];
};

// Never destroyed: exit handlers that give the ports back run as late as
// the end of the program and still reach the machine.  It sits at a fixed
// address, so that a port access finds it without a load.
alignas(Machine) unsigned char MachineStorage[sizeof(Machine)];

inline Machine& M() { return *std::launder(reinterpret_cast<Machine*>(MachineStorage)); }

inline void UpdateQuiet(Machine& m) {
  m.quiet = !m.anyPaced && !m.anyBlocked && !(m.anyDeferred && m.handlerDepth == 0);
}

// COM1 to COM4 start on the host's /dev/ttyS0 to /dev/ttyS3.
void SetDefaultLine(ComPort& c) {
  c.address = "/dev/ttyS" + std::to_string(c.index);
  c.hasAddress = ParseLineAddress(c.address, c.target);
}

bool MakeMachine() {
  auto* m = new (MachineStorage) Machine;
  for (uint8_t i = 0; i < PcComPortCount; i++) {
    m->com[i].index = i;
    SetDefaultLine(m->com[i]);
  }
  return true;
}

const bool MachineMade = MakeMachine();

void UpdateCascade() {
  Machine& m = M();
  m.master.SetInput(2, m.slave.Pending() >= 0);
}

// The bus interrupt lines are shared: COM1 and COM3 both drive IRQ 4.
void UartIrqChanged(void* context, bool level) {
  Machine& m = M();
  const uint8_t index = static_cast<const ComPort*>(context)->index;
  const uint8_t irq = ComIrq[index];
  const auto bit = static_cast<uint8_t>(1u << index);
  uint8_t& drivers = m.irqDrivers[irq];
  drivers = level ? drivers | bit : drivers & static_cast<uint8_t>(~bit);
  m.master.SetInput(irq, drivers != 0);
}

void UpdateActive() {
  Machine& m = M();
  m.anyPaced = false;
  int n = 0;
  for (auto& c : m.com) {
    if (!c.uart) continue;
    m.active[n++] = c.uart.get();
    if (c.line->Paced()) m.anyPaced = true;
  }
  UpdateQuiet(m);
  while (n <= PcComPortCount) m.active[n++] = nullptr;
  m.lastUart = nullptr;
  m.lastBase = NoBase;
  WireChanges.Any.store(true);
}

void CloseLinesAtExit() {
  for (auto& c : M().com) {
    if (c.uart) c.uart->FlushTransmitter();
    if (c.line) c.line->Close();
  }
}

// The chain runs newest first, and what the port layer's handler writes as
// it closes the ports (the last characters, a DTR drop) must still reach
// the lines: so the lines' handler goes in when the machine is first used
// (the program's start-up reads the clock before the port layer starts),
// not when a UART is first reached.
void PowerOn() {
  Machine& m = M();
  if (m.exitHandlerAdded) return;
  m.exitHandlerAdded = true;
  AddExitHandler(CloseLinesAtExit);
}

uint8_t LineControlFor(const LineSettings& settings) {
  static constexpr uint8_t ParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};
  uint8_t lcr = static_cast<uint8_t>(std::clamp<int>(settings.DataBits, 5, 8) - 5);
  if (settings.StopBits == 2) lcr |= 0x04;
  lcr |= ParityBits[settings.Parity <= 4 ? settings.Parity : 0];
  return lcr;
}

bool OpenUart(uint8_t index) {
  Machine& m = M();
  PowerOn();
  ComPort& c = m.com[index];
  if (c.tried) return false;
  c.tried = true;
  if (!c.line && c.hasAddress) c.line = MakeHostLine(c.target);
  if (!c.line || !c.line->Open()) {
    c.failure = c.line ? c.address + ": " + c.line->FailureReason() : "no line for COM" + std::to_string(index + 1);
    c.line.reset();
    return false;
  }
  c.failure.clear();
  const LineStart start = c.line->Start();
  const uint32_t bps = std::max<uint32_t>(start.Settings.Bps, 1);
  const uint32_t divisor = std::clamp<uint32_t>((c.line->ClockBps() + bps / 2) / bps, 1, 0xFFFF);
  const uint8_t mcr = (start.Dtr ? 0x01 : 0) | (start.Rts ? 0x02 : 0);
  c.uart = std::make_unique<Uart16550>(c.kind, *c.line, UartIrqChanged, &c);
  c.uart->Reset(static_cast<uint16_t>(divisor), LineControlFor(start.Settings), mcr);
  // The BIOS leaves a 16550A with its FIFOs on at trigger level 14, as
  // later machines' BIOSes and DOS's serial drivers do.  Programs keep the
  // FIFO state they find; with the FIFOs off every received character
  // would cost an interrupt.
  if (c.kind == UartKind::Uart16550A) c.uart->Write(2, FifoOnTrigger14, 0);
  UpdateActive();
  return true;
}

inline bool EnsureUart(uint8_t index) { return M().com[index].uart || OpenUart(index); }

void RemoveUart(ComPort& c) {
  if (c.uart) {
    c.uart->FlushTransmitter();
    c.uart.reset();
    UartIrqChanged(&c, false);
    UpdateActive();
  }
}

void CloseCom(uint8_t index) {
  ComPort& c = M().com[index];
  RemoveUart(c);
  if (c.line) c.line->Close();
  c.line.reset();
  c.tried = false;
  UpdateActive();
}

int ComAt(uint16_t address) {
  const uint16_t* bases = BiosMicroChannel ? MicroChannelBase : StandardBase;
  for (int i = 0; i < PcComPortCount; i++) {
    if (static_cast<uint16_t>(address - bases[i]) < 8) return i;
  }
  return -1;
}

uint64_t Now() {
  Machine& m = M();
  if (!m.anyPaced) return 0;
  if (m.eventTime) {
    // A handler that polls the chip (for a holding register to empty)
    // waits in real time: at the event's time it would wait for ever.
    if (++m.eventAccesses < CatchUpAccessLimit) return m.eventTime;
    m.eventTime = 0;
  }
  return MonotonicNs();
}

// The UART at an address, if one is there; remembered as the last one
// reached.
Uart16550* FindUart(uint16_t address) {
  Machine& m = M();
  const int index = ComAt(address);
  if (index < 0 || !EnsureUart(static_cast<uint8_t>(index))) return nullptr;
  m.lastUart = m.com[index].uart.get();
  m.lastBase = address & ~7u;
  return m.lastUart;
}

// Programs talk to one port for long stretches: the last UART reached is
// one comparison away.
inline Uart16550* UartAt(uint16_t address) {
  Machine& m = M();
  if ((address & ~7u) == m.lastBase) return m.lastUart;
  return FindUart(address);
}

// Brings the UARTs that may have work up to Now.  An unpaced line
// delivers nothing while a handler runs: with no line rate to hold it
// back, a handler draining its FIFO would otherwise never see it empty,
// and the main line would never get to empty the ring the handler fills.
//
// Between changes of the lines, unpaced UARTs have nothing to do unless
// one holds characters back; that is the common case after a port access,
// and it costs one load.
void ServeUarts(uint64_t now) {
  Machine& m = M();
  m.servedAt = std::max(m.servedAt, now);
  const bool take = m.handlerDepth == 0;
  if (WireChanges.Any.load(std::memory_order_relaxed)) WireChanges.Any.store(false, std::memory_order_seq_cst);
  bool deferred = false, blocked = false;
  for (Uart16550* uart : m.active) {
    if (!uart) break;
    const bool changed = uart->LineChanged();
    if ((changed || uart->HasWork(take)) && uart->Advance(now, take, changed)) m.activity++;
    blocked |= uart->TxBlocked();
    // Characters left on the line wait for room; in a handler they wait
    // for its end.
    deferred |= uart->RxDeferred() && (!take || uart->HasWork(true));
  }
  m.anyDeferred = deferred;
  m.anyBlocked = blocked;
  UpdateQuiet(m);
}

inline bool ServiceDue(const Machine& m) { return !m.quiet || WireChanges.Any.load(std::memory_order_relaxed); }

inline void Service(uint64_t now) {
  if (ServiceDue(M())) ServeUarts(now);
}

// A UART with characters left on its line may have room for them after
// the receiver is read, the FIFOs are cleared or loopback ends; no other
// access makes room, so the per-character writes skip the look.
inline void NoteRoom(Uart16550* uart) {
  Machine& m = M();
  // Noted already: each character of a drained FIFO finds it so.
  if (uart->RxDeferred() && !m.anyDeferred) {
    m.anyDeferred = true;
    UpdateQuiet(m);
  }
}

inline uint8_t ReadUart(Uart16550* uart, uint16_t address, uint64_t now) {
  const uint8_t value = uart->Read(address & 7, now);
  if ((address & 7) == 0) NoteRoom(uart);
  return value;
}

inline void WriteUart(Uart16550* uart, uint16_t address, uint8_t value, uint64_t now) {
  uart->Write(address & 7, value, now);
  if ((address & 7) == 2 || (address & 7) == 4) NoteRoom(uart);
  // A character its line would not take: every access looks again.
  if ((address & 7) == 0 && uart->TxBlocked()) {
    Machine& m = M();
    m.anyBlocked = true;
    UpdateQuiet(m);
  }
}

// Interrupts are taken between instructions: after every port access.
inline void TakePendingInterrupts() {
  if (CpuInterruptFlag && M().master.Pending() >= 0) MachineDeliverInterrupts();
}

}  // namespace

WireChangeFlag WireChanges;

uint16_t PcComBase(uint8_t comIndex) {
  return PcIsMicroChannel() ? MicroChannelBase[comIndex] : StandardBase[comIndex];
}

bool PcSetComLine(uint8_t comIndex, std::string_view lineAddress) {
  PowerOn();
  if (comIndex >= PcComPortCount) return false;
  LineAddress target;
  const bool none = lineAddress.empty();
  if (!none && !ParseLineAddress(lineAddress, target)) return false;
  CloseCom(comIndex);
  ComPort& c = M().com[comIndex];
  c.hasAddress = !none;
  c.target = target;
  c.address = lineAddress;
  return true;
}

std::string PcComLineFailure(uint8_t comIndex) {
  if (comIndex >= PcComPortCount) return {};
  return M().com[comIndex].failure;
}

bool PcComLineGone(uint8_t comIndex) {
  if (comIndex >= PcComPortCount) return false;
  ComPort& c = M().com[comIndex];
  return c.line && c.uart && c.line->Gone() && c.uart->ReceiveEmpty();
}

void PcDiscardLineOutput(uint16_t base) {
  for (ComPort& c : M().com) {
    if (c.line && c.uart && PcComBase(c.index) == base) c.line->DiscardOutput();
  }
}

void PcSetComHostLine(uint8_t comIndex, std::unique_ptr<HostLine> line) {
  PowerOn();
  if (comIndex >= PcComPortCount) return;
  CloseCom(comIndex);
  ComPort& c = M().com[comIndex];
  c.hasAddress = false;
  c.line = std::move(line);
}

void PcSetUartKind(uint8_t comIndex, UartKind kind) {
  PowerOn();
  if (comIndex >= PcComPortCount) return;
  ComPort& c = M().com[comIndex];
  c.kind = kind;
  // Another chip on the same line: it is made at the next access.
  RemoveUart(c);
  if (c.line) c.tried = false;
}

void PcResetMachine() {
  PowerOn();
  Machine& m = M();
  for (uint8_t i = 0; i < PcComPortCount; i++) {
    CloseCom(i);
    SetDefaultLine(m.com[i]);
    m.com[i].kind = UartKind::Uart16550A;
  }
  m.master.Reset(0x08, MasterMaskAtBoot);
  m.slave.Reset(0x70, SlaveMaskAtBoot);
  UpdateCascade();
  ClearVectorTable();
  PcSetMicroChannel(false);
  m.handlerDepth = 0;
  UpdateQuiet(m);
  CpuReset();
}

// COM base addresses are multiples of 8, so the low three bits are the
// register.  The common case, the UART reached last with nothing for the
// machine to catch up on (so no clock to read either), takes the short
// way; everything else the long one.
namespace {

// Out of line, so that the short way is laid out as one straight run.
[[gnu::noinline]] uint8_t SlowPortIn(uint16_t address) {
  Machine& m = M();
  uint8_t value = 0xFF;
  if ((address & 0xFF7E) == 0x20) {
    Service(Now());
    value = (address & 0x80 ? m.slave : m.master).Read(address & 1);
  } else if (Uart16550* uart = UartAt(address)) {
    // Found (and its line opened) before the time is read.
    const uint64_t now = Now();
    Service(now);
    value = ReadUart(uart, address, now);
  } else {
    Service(Now());
  }
  TakePendingInterrupts();
  return value;
}

[[gnu::noinline]] void SlowPortOut(uint16_t address, uint8_t value) {
  Machine& m = M();
  if ((address & 0xFF7E) == 0x20) {
    Service(Now());
    (address & 0x80 ? m.slave : m.master).Write(address & 1, value);
    UpdateCascade();
  } else if (Uart16550* uart = UartAt(address)) {
    const uint64_t now = Now();
    Service(now);
    WriteUart(uart, address, value, now);
  } else {
    Service(Now());
  }
  TakePendingInterrupts();
}

}  // namespace

// The port space is the machine's own: a driver's access reaches it
// without a call in between.
uint8_t PortIn(uint16_t address) {
  Machine& m = M();
  m.activity++;
  if ((address & ~7u) != m.lastBase || ServiceDue(m)) [[unlikely]]
    return SlowPortIn(address);
  const uint8_t value = ReadUart(m.lastUart, address, 0);
  TakePendingInterrupts();
  return value;
}

void PortOut(uint16_t address, uint8_t value) {
  Machine& m = M();
  m.activity++;
  if ((address & ~7u) != m.lastBase || ServiceDue(m)) [[unlikely]]
    return SlowPortOut(address, value);
  WriteUart(m.lastUart, address, value, 0);
  TakePendingInterrupts();
}

void MachineService(bool idle) {
  Machine& m = M();
  PowerOn();
  if (!idle) m.activity++;
  Service(Now());
}

void MachineDeliverInterrupts() {
  Machine& m = M();
  while (CpuInterruptFlag) {
    const int line = m.master.Pending();
    if (line < 0) return;
    m.master.Acknowledge(static_cast<uint8_t>(line));
    int slaveLine = -1;
    uint8_t vector;
    if (line == CascadeInput) {
      slaveLine = m.slave.Pending();
      if (slaveLine < 0) {
        m.master.Write(0, Pic8259::SpecificEoi | CascadeInput);  // the request went away: end it unseen
        continue;
      }
      m.slave.Acknowledge(static_cast<uint8_t>(slaveLine));
      UpdateCascade();
      vector = static_cast<uint8_t>(m.slave.VectorBase() + slaveLine);
    } else {
      vector = static_cast<uint8_t>(m.master.VectorBase() + line);
    }
    m.activity++;
    const InterruptHandler handler = GetIntVec(vector);
    CpuEnterHandler();
    m.handlerDepth++;
    UpdateQuiet(m);
    if (handler) {
      handler();
    } else if (slaveLine >= 0) {
      // The BIOS's handler for an unused line ends it and masks it.
      m.slave.DismissUnexpected(static_cast<uint8_t>(slaveLine));
      m.master.Write(0, Pic8259::SpecificEoi | CascadeInput);
      UpdateCascade();
    } else {
      m.master.DismissUnexpected(static_cast<uint8_t>(line));
    }
    m.handlerDepth--;
    UpdateQuiet(m);
    CpuLeaveHandler();
  }
}

void MachineCatchUp() {
  Machine& m = M();
  PowerOn();
  if (!m.anyPaced || !CpuInterruptFlag) return;
  const uint64_t now = MonotonicNs();
  // A main line held up for long does not replay all of it: what is older
  // goes as one step, as the chip's own banking of late characters has it.
  const uint64_t from = now > CatchUpSpanNs ? now - CatchUpSpanNs : 0;
  for (int step = 0; step < CatchUpSteps; ++step) {
    // The exact next event: each is served at its own time.
    const uint64_t next = std::max(MachineNextEvent(0), from);
    // Nothing due, or nothing that can move before now (a line that
    // refuses output).
    if (next >= now || next <= m.servedAt) break;
    m.eventTime = next;
    m.eventAccesses = 0;
    ServeUarts(next);
    MachineDeliverInterrupts();
  }
  m.eventTime = 0;
}

uint32_t MachineActivity() { return M().activity; }

uint64_t MachineNextEvent(uint64_t now) {
  uint64_t next = UINT64_MAX;
  for (auto& c : M().com) {
    if (c.uart) next = std::min(next, c.uart->NextEvent(now));
  }
  return next;
}

void MachineFlushLines() {
  for (auto& c : M().com) {
    if (c.uart) c.line->Flush();
  }
}

void MachineNudgeLines() {
  for (Uart16550* uart : M().active) {
    if (!uart) break;
    uart->NudgeLine();
  }
}

void MachineAddressMapChanged() { M().lastBase = NoBase; }
