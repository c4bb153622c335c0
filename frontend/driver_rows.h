#pragma once
// The engine table of the transfer driver: for each protocol the engine's
// create, settings, transmit preparation, transmit, receive and destroy
// operations and the result texts.  RunTransfer (frontend/transfer_driver.h)
// applies one row; each row lives in a file of its own.

#include <cstdint>
#include <string_view>

#include "frontend/transfer_settings.h"
#include "protocol/protocol_record.h"

struct PortRecord;

struct DriverRow {
  // Leaves the engine in Engine and LastStatus 0, or LastStatus not 0.
  void (*Create)(EngineRecord*& Engine, PortRecord* Port, const TransferSettings& Settings);
  // The row's settings, in its order (the status and log hooks among them).
  void (*ApplySettings)(EngineRecord* Engine, const TransferSettings& Settings);
  void (*PrepareTransmit)(EngineRecord* Engine);  // null when there is none
  void (*Transmit)(EngineRecord* Engine);
  void (*Receive)(EngineRecord* Engine);
  void (*Destroy)(EngineRecord*& Engine);
  // A single-file engine takes the name part of FileName on a receive; a
  // batch engine takes the names from the sender.
  bool SingleFile;
  std::string_view CreateFailureText;
  std::string_view SuccessText;
  std::string_view FailureText;
};

// The row of a protocol type, or null for the types no engine bears.
const DriverRow* FindDriverRow(uint8_t Protocol);

// The rows.
extern const DriverRow XmodemRow;  // Xmodem, Xmodem1K, Xmodem1KG
extern const DriverRow YmodemRow;  // Ymodem, YmodemG
extern const DriverRow ZmodemRow;
extern const DriverRow KermitRow;
extern const DriverRow AsciiRow;
