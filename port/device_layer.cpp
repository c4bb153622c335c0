/*
 * Holds the table of device operations and fills it with stubs that do no more than report
 * StatusNoDeviceLayer, so a call made before registration fails with a status and does not jump
 * through a null pointer. InitDeviceLayer puts the stubs back and empties the port table, so it
 * must run before RegisterDeviceLayer, whose table it would otherwise discard.
 */
#include "port/device_layer.h"

#include "port/open_port_table.h"
#include "support/status.h"

namespace {

void NoOpenPort(PortRecord*& Port, uint8_t, int32_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t) {
  // A failed open leaves the caller with a null port, not an old or uninitialised pointer.
  Port = nullptr;
  LastStatus = StatusNoDeviceLayer;
}
void NoOpenPortKeepLine(PortRecord*& Port, uint8_t, uint16_t, uint16_t) {
  Port = nullptr;
  LastStatus = StatusNoDeviceLayer;
}
void NoClosePort(PortRecord*&) { LastStatus = StatusNoDeviceLayer; }
void NoSetLineParams(PortRecord*, int32_t, uint8_t, uint8_t, uint8_t) { LastStatus = StatusNoDeviceLayer; }
// The output arguments are left untouched, here and in the other reading stubs, so callers must
// check LastStatus before using them.
void NoGetLineParams(PortRecord*, int32_t&, uint8_t&, uint8_t&, uint8_t&, bool) { LastStatus = StatusNoDeviceLayer; }
void NoSetModemLines(PortRecord*, bool, bool) { LastStatus = StatusNoDeviceLayer; }
void NoGetModemLines(PortRecord*, bool&, bool&) { LastStatus = StatusNoDeviceLayer; }
void NoGetChar(PortRecord*, uint8_t&) { LastStatus = StatusNoDeviceLayer; }
void NoPeekChar(PortRecord*, uint8_t&, uint16_t) { LastStatus = StatusNoDeviceLayer; }
void NoPutChar(PortRecord*, uint8_t) { LastStatus = StatusNoDeviceLayer; }
void NoPortOnly(PortRecord*) { LastStatus = StatusNoDeviceLayer; }
bool NoReady(PortRecord*) {
  LastStatus = StatusNoDeviceLayer;
  // False makes a polling caller such as ReadCharWait go on until its timer or abort hook ends the
  // wait.
  return false;
}
void NoAttachDetach(PortRecord*, bool) { LastStatus = StatusNoDeviceLayer; }
void NoCapture(PortRecord*, UartState&) { LastStatus = StatusNoDeviceLayer; }
void NoReapply(PortRecord*, const UartState&) { LastStatus = StatusNoDeviceLayer; }
void NoSetPortAddress(uint8_t, uint16_t, uint8_t, uint8_t) { LastStatus = StatusNoDeviceLayer; }

}  // namespace

DeviceOperations NoDeviceLayer() {
  // The order must match the members of DeviceOperations. Slots of the same signature share a
  // stub, and the null is PortError, which the dispatching function tests for.
  return DeviceOperations{
      NoOpenPort,      NoOpenPortKeepLine, NoClosePort,    NoSetLineParams, NoGetLineParams, NoSetModemLines,
      NoGetModemLines, NoGetChar,          NoPeekChar,     NoPutChar,       NoPortOnly,      NoReady,
      NoReady,         NoPortOnly,         NoAttachDetach, NoAttachDetach,  NoCapture,       NoReapply,
      nullptr,         NoSetPortAddress,
  };
}

DeviceOperations DeviceLayer = NoDeviceLayer();

void InitDeviceLayer() {
  DeviceLayer = NoDeviceLayer();
  InitOpenPortTable();
}

void RegisterDeviceLayer(const DeviceOperations& Operations) { DeviceLayer = Operations; }
