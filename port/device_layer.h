#pragma once
// The table of twenty replaceable device operations through which
// everything above the hardware reaches a port.  Until a device layer
// registers itself, every slot but PortError reports StatusNoDeviceLayer;
// registering fills all twenty at once.  Callers use the dispatching
// functions of port/port_operations.h rather than the table itself.

#include <cstdint>

#include "port/port_record.h"

struct DeviceOperations {
  void (*OpenPort)(PortRecord*& Port, uint8_t ComIndex, int32_t Baud, uint8_t Parity, uint8_t DataBits,
                   uint8_t StopBits, uint16_t InSize, uint16_t OutSize, uint16_t Options);
  void (*OpenPortKeepLine)(PortRecord*& Port, uint8_t ComIndex, uint16_t InSize, uint16_t OutSize);
  void (*ClosePort)(PortRecord*& Port);
  void (*SetLineParams)(PortRecord* Port, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits);
  void (*GetLineParams)(PortRecord* Port, int32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits,
                        bool FromHardware);
  void (*SetModemLines)(PortRecord* Port, bool Dtr, bool Rts);
  void (*GetModemLines)(PortRecord* Port, bool& Dtr, bool& Rts);
  void (*GetChar)(PortRecord* Port, uint8_t& Ch);
  void (*PeekChar)(PortRecord* Port, uint8_t& Ch, uint16_t Index);
  void (*PutChar)(PortRecord* Port, uint8_t Ch);
  void (*KickTransmitter)(PortRecord* Port);
  bool (*InputReady)(PortRecord* Port);
  bool (*OutputReady)(PortRecord* Port);
  void (*SendBreak)(PortRecord* Port);
  void (*AttachPort)(PortRecord* Port, bool SetVector);
  void (*DetachPort)(PortRecord* Port, bool RestoreVector);
  void (*CapturePortState)(PortRecord* Port, UartState& State);
  void (*ReapplyPortState)(PortRecord* Port, const UartState& State);
  void (*PortError)(PortRecord* Port, uint16_t Code);  // empty until a layer registers
  void (*SetPortAddress)(uint8_t ComIndex, uint16_t BaseAddr, uint8_t Irq, uint8_t Vector);
};

extern DeviceOperations DeviceLayer;

// The table as it is before any device layer registers.
DeviceOperations NoDeviceLayer();

// Start-up: default operations in every slot, an empty open-port table,
// and the exit handler that closes the ports still open at the end.
void InitDeviceLayer();

// A device layer's registration: all twenty slots at once.
void RegisterDeviceLayer(const DeviceOperations& Operations);
