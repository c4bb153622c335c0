#pragma once
// The settings of one run, filled from the command line.

#include <cstdint>

#include "protocol/protocol_record.h"
#include "support/short_string.h"

enum class TransferDirection : uint8_t { Transmit = 0, Receive = 1 };

struct TransferSettings {
  uint8_t ComIndex = 1;  // 0 to 3 for COM1 to COM4
  int32_t Baud = 1200;
  TransferDirection Direction = TransferDirection::Transmit;
  uint8_t Protocol = Zmodem;  // protocol type number
  String255 FileName;         // case kept; a mask when sending, a file or directory when receiving
  bool ZmodemResume = true;
  bool AlwaysOverwrite = false;
  bool OverwriteNewer = false;
  bool LogActivity = false;
  bool BbsMode = false;
  bool RaiseRts = false;
  bool RaiseDtr = false;
  // The host line that stands behind the COM port, as typed after -D (case
  // kept): a device path, "tcp:host:port", "-" for standard input and
  // output, optionally followed by "@speed" or "@max".  Empty when absent.
  String255 LineAddress;
  bool LineAddressGiven = false;  // -D was given, even with nothing after it
  // -E: the exit code tells how the transfer went (frontend/run_outcome.h).
  bool ExitCodeTellsResult = false;
};

// The one instance for the run.
extern TransferSettings RunSettings;
