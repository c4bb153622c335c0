#pragma once
// The device layer for 8250-family UARTs (8250, 16450, 16550, 16550A),
// driven through their registers and the two cascaded 8259 interrupt
// controllers.  InitUartLayer registers its operations in DeviceLayer;
// after that everything reaches it through port/port_operations.h.  The
// rest of this header is the layer's own machinery, shared by its files.

#include <cstdint>

#include "port/port_record.h"

// Start-up: the default port addresses, all four interrupt entry points
// free, and the twenty operations registered in DeviceLayer.
void InitUartLayer();

namespace Uart {

// UartType results.
constexpr uint8_t KindNone = 0;    // presence test failed
constexpr uint8_t Kind8250B = 1;   // the scratch register keeps nothing
constexpr uint8_t Kind16450 = 2;   // scratch register, no FIFO (8250A/16450)
constexpr uint8_t Kind16550 = 3;   // FIFO bits read 10: FIFO not usable
constexpr uint8_t Kind16550A = 4;  // working FIFO

constexpr uint8_t ComPorts = 8;
constexpr uint8_t EntryPoints = 4;

// The port table by ComIndex, writable through SetPortAddress.
extern uint16_t ComBase[ComPorts];
extern uint8_t ComIrq[ComPorts];
extern uint8_t ComVector[ComPorts];

// Interrupt entry points 1..4 and which of them serve an open port.
InterruptHandler EntryPointHandler(uint8_t IsrSlot);
extern bool IsrInUse[EntryPoints + 1];

// Detection.
bool UartPresent(uint16_t Base);
uint8_t UartType(uint16_t Base, bool FullCheck);
void SetFifo(uint16_t Base, bool Enable, uint8_t Level);
bool IsPs2();
void SaveUartState(uint16_t Base, UartState& State);
void RestoreUartState(uint16_t Base, const UartState& State);

// The twenty device operations.
void OpenPort(PortRecord*& Port, uint8_t ComIndex, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
              uint16_t InSize, uint16_t OutSize, uint16_t Options);
void OpenPortKeepLine(PortRecord*& Port, uint8_t ComIndex, uint16_t InSize, uint16_t OutSize);
void ClosePort(PortRecord*& Port);
void SetLineParams(PortRecord* Port, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits);
void GetLineParams(PortRecord* Port, int32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits,
                   bool FromHardware);
void SetModemLines(PortRecord* Port, bool Dtr, bool Rts);
void GetModemLines(PortRecord* Port, bool& Dtr, bool& Rts);
void GetChar(PortRecord* Port, uint8_t& Ch);
void PeekChar(PortRecord* Port, uint8_t& Ch, uint16_t Index);
void PutChar(PortRecord* Port, uint8_t Ch);
void KickTransmitter(PortRecord* Port);
bool InputReady(PortRecord* Port);
bool OutputReady(PortRecord* Port);
void SendBreak(PortRecord* Port);
void AttachPort(PortRecord* Port, bool SetVector);
void DetachPort(PortRecord* Port, bool RestoreVector);
void CapturePortState(PortRecord* Port, UartState& State);
void ReapplyPortState(PortRecord* Port, const UartState& State);
void SetPortAddress(uint8_t ComIndex, uint16_t BaseAddr, uint8_t Irq, uint8_t Vector);

// Transmitter, called with interrupts disabled.
void TransmitNext(PortRecord* Port);
void SendDirect(PortRecord* Port, uint8_t Ch);

}  // namespace Uart
