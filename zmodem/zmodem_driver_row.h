#pragma once
// The Zmodem row of the transfer driver's engine table: the engine is
// created over the run's port, configured from the command line's
// settings, runs its transmit or receive, is destroyed, and the result
// line is printed.

#include <string_view>

#include "frontend/transfer_settings.h"
#include "protocol/protocol_record.h"
#include "zmodem/zmodem_record.h"


// The row's result texts ("\r\n" is CR LF).
constexpr std::string_view ZmodemCreateFailureText = "\r\nFailed to init Zmodem ";
constexpr std::string_view ZmodemSuccessText = "\r\nZmodem transfer complete\r\n";
constexpr std::string_view ZmodemFailureText = "\r\nZmodem transfer failed ";

// The row's settings, in order: the status hook, the handshake (182 ticks,
// 5 tries), the log hook, then "AO" (override, option ZMCLOB) and "ON"
// (override, option ZMNEWL, so "ON" wins when both are given), and crash
// recovery when ZmodemResume is set.
void ApplyZmodemSettings(ZmodemRecord* Engine, const TransferSettings& Settings,
                         StatusHookProc StatusHook, LogHookProc LogHook);

// The whole row: create (a failure prints the create-failure text and the
// status), settings, then SetSearchMask with FileName and the transmit, or
// SetReceiveDirectory with ReceiveDirectory (the directory part of
// FileName, as the driver computes it) and the receive; destroy; the
// success text, or the failure text with the status.  LastStatus is the
// transfer's result.
void RunZmodemRow(const TransferSettings& Settings, PortRecord* Port, StatusHookProc StatusHook,
                  LogHookProc LogHook, std::string_view ReceiveDirectory);
