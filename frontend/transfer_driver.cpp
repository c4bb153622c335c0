#include "frontend/transfer_driver.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/command_line.h"
#include "frontend/driver_rows.h"
#include "frontend/error_prompt.h"
#include "frontend/file_report.h"
#include "frontend/receive_target.h"
#include "frontend/run_line.h"
#include "frontend/run_outcome.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/exit_chain.h"
#include "platform/screen/console.h"
#include "port/device_layer.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"

PortRecord* RunPort = nullptr;

namespace {

constexpr uint8_t EscapeCode = 27;

void CloseRunPort() {
  CloseRunPortHook = nullptr;
  ClosePort(RunPort);
}

// The result line as a script reading standard error gets it: one line,
// without the console's blank lines and carriage returns.
std::string PlainLine(std::string_view text) {
  std::string line;
  for (char c : text)
    if (c != '\r' && c != '\n') line += c;
  return line;
}

// Prints the result line: Text, then the status in decimal unless the
// transfer succeeded, and CR LF.
void PrintResult(std::string_view text, uint16_t status, bool withStatus) {
  std::string line(text);
  if (withStatus) line += std::to_string(status) + "\r\n";
  ConsoleWrite(line);
  if (StandardErrorMissesConsole()) TellStandardError(PlainLine(line));
}

}  // namespace

void OpenTransferPort(const TransferSettings& Settings) {
  BindRunLine(Settings);
  if (!SetLineOnOpen) {
    OpenPortKeepLine(RunPort, Settings.ComIndex, PortBufferSize, PortBufferSize);
    if (LastStatus == StatusOk) {
      // A fatal stop from here on gives the port back before it prints.
      CloseRunPortHook = CloseRunPort;
      // Closing leaves the UART's settings and the DTR and RTS lines as
      // they are: the line stays up for whatever runs after this program.
      ClearOptions(RunPort, OptRestoreOnClose | OptDropOnClose);
      SetDtr(RunPort, true);
      if (LastStatus == StatusOk) SetRts(RunPort, true);
    }
  } else {
    OpenPort(RunPort, Settings.ComIndex, Settings.Baud, 0, 8, 1, PortBufferSize, PortBufferSize,
             DefaultOptions & ~OptDropOnClose);
    if (LastStatus == StatusOk) {
      CloseRunPortHook = CloseRunPort;
      if (Settings.RaiseRts) SetRts(RunPort, true);
      if (LastStatus == StatusOk && Settings.RaiseDtr) SetDtr(RunPort, true);
    }
  }
  if (LastStatus != StatusOk) {
    const uint16_t failure = LastStatus;
    const std::string reason = RunLineFailure(Settings);
    if (!reason.empty()) TellStandardError(reason);
    FatalError(static_cast<uint8_t>(failure % 256), "Failed to open port: ");
  }
}

bool TransferAbortRequested() {
  // A line that is gone ends the transfer at once, through the engine's
  // own failure path, instead of through its time-outs; characters still
  // waiting in the port are read first, for they may finish it.
  if (RunLineGone(RunSettings) && (RunPort == nullptr || InputCount(RunPort) == 0)) {
    NoteLineGone();
    return true;
  }
  // A stop signal ends the transfer as Escape does, so that the peer gets
  // its cancel and the file its log line before the program ends.
  if (TakeStopSignal() || EscapePressed()) {
    NoteAbortedHere();
    return true;
  }
  return false;
}

bool EscapePressed() {
  if (!KeyPressed()) return false;
  uint8_t code = ReadKey();
  // The engine polls this between its own waits: only a code already
  // queued is read, the scan code that comes with an extended key's 0.
  if (code == 0 && KeyPressed()) code = ReadKey();
  return code == EscapeCode;
}

void RunTransfer(const TransferSettings& Settings, PortRecord* Port) {
  const DriverRow* row = FindDriverRow(Settings.Protocol);
  if (row == nullptr) return;

  EngineRecord* engine = nullptr;
  row->Create(engine, Port, Settings);
  if (LastStatus != StatusOk) {
    PrintResult(row->CreateFailureText, LastStatus, true);
    return;
  }
  AddProtocolOptions(engine, 0);
  row->ApplySettings(engine, Settings);
  AddFileReports(engine);

  DeferStopSignals();
  if (Settings.Direction == TransferDirection::Transmit) {
    if (row->PrepareTransmit != nullptr) row->PrepareTransmit(engine);
    SetSearchMask(engine, Settings.FileName.view());
    row->Transmit(engine);
  } else {
    const ReceiveTarget target = SplitReceiveTarget(Settings.FileName.view());
    SetReceiveDirectory(engine, target.Directory.view());
    if (row->SingleFile) SetIncomingName(engine, target.Name.view());
    row->Receive(engine);
  }

  // The transfer's result is what the line reports, whatever disposing of
  // the engine does to the status.  A transfer that failed because its
  // line went away says so, whichever way the engine ended it.
  uint16_t result = LastStatus;
  if (result != StatusOk && LineWentAway()) result = StatusModemNoCarrier;
  row->Destroy(engine);
  LastStatus = result;
  if (result == StatusOk)
    PrintResult(row->SuccessText, result, false);
  else
    PrintResult(row->FailureText, result, true);
  EndStopDeferral();
}

void RunProgram() {
  // The layers in order of dependence: the run-time's exit chain (the
  // arguments are stored by main), then the tick timers, the device-layer
  // table, the UART layer and the protocol core.  The keyboard, the screen
  // and its window unit start when first used.
  InstallExitChain();
  CalibrateDelay();
  InitDeviceLayer();
  InitUartLayer();
  InitProtocolCore();

  RunSettings.RaiseRts = false;
  RunSettings.RaiseDtr = false;
  RunSettings.BbsMode = false;
  RunSettings.LogActivity = false;
  RunPort = nullptr;

  ParseCommandLine();
  OpenTransferPort(RunSettings);

  SetAbortHook(RunPort, TransferAbortRequested);
  SetErrorHook(RunPort, ShowPortError);

  RunTransfer(RunSettings, RunPort);
  const uint16_t result = LastStatus;

  CloseRunPort();
  ConsoleFlush();
  std::exit(TransferExitCode(result));
}
