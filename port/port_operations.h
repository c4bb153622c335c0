#pragma once
// The operations every user of a port calls.  The first group reaches the
// device layer through DeviceLayer; the second is written once on top of
// it.  Every operation sets LastStatus (0 on entry, a code on failure) and
// reports errors through PortError, which calls the port's error hook.

#include <cstdint>
#include <string_view>

#include "port/device_layer.h"
#include "port/port_record.h"
#include "support/timers.h"

// Device-layer operations.
void OpenPort(PortRecord*& Port, uint8_t ComIndex, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
              uint16_t InSize, uint16_t OutSize, uint16_t Options);
// Opens keeping the UART's current rate and character format.
void OpenPortKeepLine(PortRecord*& Port, uint8_t ComIndex, uint16_t InSize, uint16_t OutSize);
void ClosePort(PortRecord*& Port);  // null-safe; sets Port to null
void SetLineParams(PortRecord* Port, int32_t Baud, uint8_t Parity, uint8_t DataBits,
                   uint8_t StopBits);  // Baud 0 keeps the rate
void GetLineParams(PortRecord* Port, int32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits,
                   bool FromHardware);
void SetModemLines(PortRecord* Port, bool Dtr, bool Rts);
void GetModemLines(PortRecord* Port, bool& Dtr, bool& Rts);
void GetChar(PortRecord* Port, uint8_t& Ch);
void PeekChar(PortRecord* Port, uint8_t& Ch, uint16_t Index);  // Index 1 = next to read
void PutChar(PortRecord* Port, uint8_t Ch);
void KickTransmitter(PortRecord* Port);
bool InputReady(PortRecord* Port);
bool OutputReady(PortRecord* Port);
void SendBreak(PortRecord* Port);
void AttachPort(PortRecord* Port, bool SetVector);
void DetachPort(PortRecord* Port, bool RestoreVector);
void CapturePortState(PortRecord* Port, UartState& State);
void ReapplyPortState(PortRecord* Port, const UartState& State);
void PortError(PortRecord* Port, uint16_t Code);
void SetPortAddress(uint8_t ComIndex, uint16_t BaseAddr, uint8_t Irq, uint8_t Vector);

// The error handling every device layer registers as its PortError:
// LastStatus := Code, the error hook sees its own copy of Code, and while
// a protocol runs on the port NonFatalOffset is stripped again.
void StandardPortError(PortRecord* Port, uint16_t Code);

// Generic operations.  Ticks are BIOS clock ticks.
void ReadCharWait(PortRecord* Port, uint8_t& Ch, uint16_t Ticks);
void PeekCharWait(PortRecord* Port, uint8_t& Ch, uint16_t Index, uint16_t Ticks);
void PutString(PortRecord* Port, std::string_view S);
void PutBlock(PortRecord* Port, const void* Block, uint16_t Count, uint16_t& Written);
uint16_t InputCount(PortRecord* Port);
uint16_t OutputCount(PortRecord* Port);
uint16_t OutputSpace(PortRecord* Port);
void ClearInput(PortRecord* Port);
void ClearOutput(PortRecord* Port);
void DrainOutput(PortRecord* Port, uint16_t Ticks);
void SetDtr(PortRecord* Port, bool On);
void SetRts(PortRecord* Port, bool On);
bool TransmitterEmpty(PortRecord* Port);
void SetErrorHook(PortRecord* Port, ErrorHookProc Proc);  // the hook's Data is the port
void SetAbortHook(PortRecord* Port, AbortHookFunc Func);
void ClearOptions(PortRecord* Port, uint16_t Mask);  // never clears OptSlaveIrq
bool IsProtocolActive(PortRecord* Port);
// The test of every waiting loop: time-out first (2923), then the abort
// hook (2926); false leaves LastStatus alone.
bool WaitDone(PortRecord* Port, TickTimer& Timer);
