#include "frontend/run_line.h"

#include "platform/keyboard/keyboard.h"
#include "platform/lines/line_address.h"
#include "platform/pc/machine.h"
#include "platform/screen/screen_display.h"

void BindRunLine(const TransferSettings& Settings) {
  if (Settings.LineAddress.empty()) return;
  LineAddress address;
  if (!ParseLineAddress(Settings.LineAddress.view(), address)) {
    PcSetComLine(Settings.ComIndex, "");
    return;
  }
  if (address.Kind == LineAddress::Stdio) {
    ScreenUseControllingTerminal();
    KeyboardUseControllingTerminal();
  }
  if (!PcSetComLine(Settings.ComIndex, Settings.LineAddress.view())) PcSetComLine(Settings.ComIndex, "");
}
