/*
 * Connects the -D address to the COM port and settles where console text may go when that address
 * is standard input and output. KeepScreenOffTheLine sets the flags that TellStandardError and
 * StandardErrorMissesConsole read later. BindRunLine keeps the reason an address was refused, and
 * RunLineFailure gives it ahead of the port's own.
 */
#include "frontend/run_line.h"

#include "platform/keyboard/keyboard.h"
#include "platform/lines/line_address.h"
#include "platform/pc/machine.h"
#include "platform/screen/console.h"
#include "platform/screen/screen_display.h"
#include "platform/screen/standard_error.h"

namespace {

bool ScreenOnControllingTerminal = false;
bool LineIsStandardStreams = false;
// Why -D named no line; empty when it named one.
std::string AddressFailure;

}  // namespace

bool IsStandardStreamsLine(std::string_view lineAddress) {
  LineAddress address;
  // Kind is read only after a successful parse, so text that is no address counts as not being
  // standard input and output.
  return ParseLineAddress(lineAddress, address) && address.Kind == LineAddress::Stdio;
}

void KeepScreenOffTheLine() {
  // The argument scan and BindRunLine both come here for the same address; the second call must
  // not move the screen and keyboard again.
  if (LineIsStandardStreams) return;
  LineIsStandardStreams = true;
  ScreenOnControllingTerminal = ScreenUseControllingTerminal();
  KeyboardUseControllingTerminal();
}

void BindRunLine(const TransferSettings& Settings) {
  AddressFailure.clear();
  if (!Settings.LineAddressGiven) return;
  const std::string_view text = Settings.LineAddress.view();
  if (text.empty()) {
    AddressFailure = "-D: no line named";
    PcSetComLine(Settings.ComIndex, "");
    return;
  }
  if (IsStandardStreamsLine(text)) KeepScreenOffTheLine();
  if (!PcSetComLine(Settings.ComIndex, text)) {
    AddressFailure = std::string(text) + ": not a line address";
    PcSetComLine(Settings.ComIndex, "");
  }
}

std::string RunLineFailure(const TransferSettings& Settings) {
  // A refused address never stays with the port, which was given an empty one instead, so its
  // reason has to come from here.
  return AddressFailure.empty() ? PcComLineFailure(Settings.ComIndex) : AddressFailure;
}

bool RunLineGone(const TransferSettings& Settings) { return PcComLineGone(Settings.ComIndex); }

void TellStandardError(std::string_view line) {
  if (LineIsStandardStreams && StandardErrorIsLine()) {
    ConsoleWriteLine(line);
  } else {
    WriteStandardError(line);
  }
}

bool StandardErrorMissesConsole() {
  return LineIsStandardStreams && ScreenOnControllingTerminal && !StandardErrorIsLine() &&
         !StandardErrorIsControllingTerminal();
}
