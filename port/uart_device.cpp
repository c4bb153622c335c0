// The UART layer's port table and its registration in DeviceLayer.

#include "port/uart_device.h"

#include "port/device_layer.h"
#include "port/port_operations.h"
#include "support/status.h"

namespace Uart {

uint16_t ComBase[ComPorts];
uint8_t ComIrq[ComPorts];
uint8_t ComVector[ComPorts];
// Indexed by entry point number 1..4; element 0 is unused because LowestFreeEntryPoint returns 0
// for "none free".
bool IsrInUse[EntryPoints + 1];

// A zero argument leaves that entry as it is. An open port keeps the address and vector it copied
// at open, but AttachPort reads ComIrq again.
void SetPortAddress(uint8_t ComIndex, uint16_t BaseAddr, uint8_t Irq, uint8_t Vector) {
  LastStatus = StatusOk;
  if (BaseAddr != 0) ComBase[ComIndex] = BaseAddr;
  if (Irq != 0) ComIrq[ComIndex] = Irq;
  if (Vector != 0) ComVector[ComIndex] = Vector;
}

}  // namespace Uart

// Must run before the first open, as the tables hold zeros until then. Running it with ports open
// would mark their entry points free.
void InitUartLayer() {
  using namespace Uart;
  static constexpr uint16_t defaultBase[ComPorts] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
  static constexpr uint8_t defaultIrq[ComPorts] = {4, 3, 4, 3, 3, 3, 3, 3};
  static constexpr uint8_t defaultVector[ComPorts] = {0x0C, 0x0B, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};
  for (uint8_t i = 0; i < ComPorts; ++i) {
    ComBase[i] = defaultBase[i];
    ComIrq[i] = defaultIrq[i];
    ComVector[i] = defaultVector[i];
  }
  for (bool& inUse : IsrInUse) inUse = false;

  // The order is positional: InputReady and OutputReady, for one, have the same signature, so
  // swapping them would still compile.
  RegisterDeviceLayer(DeviceOperations{
      Uart::OpenPort,        Uart::OpenPortKeepLine, Uart::ClosePort,        Uart::SetLineParams, Uart::GetLineParams,
      Uart::SetModemLines,   Uart::GetModemLines,    Uart::GetChar,          Uart::PeekChar,      Uart::PutChar,
      Uart::KickTransmitter, Uart::InputReady,       Uart::OutputReady,      Uart::SendBreak,     Uart::AttachPort,
      Uart::DetachPort,      Uart::CapturePortState, Uart::ReapplyPortState, StandardPortError,   Uart::SetPortAddress,
  });
}
