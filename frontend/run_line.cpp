#include "frontend/run_line.h"

#include "platform/keyboard/keyboard.h"
#include "platform/lines/line_spec.h"
#include "platform/pc/machine.h"
#include "platform/screen/screen_display.h"

void BindRunLine(const TransferSettings& Settings) {
  if (Settings.LineSpec.empty()) return;
  LineSpec spec;
  if (!ParseLineSpec(Settings.LineSpec.view(), spec)) {
    PcSetComLine(Settings.ComIndex, "");
    return;
  }
  if (spec.Kind == LineSpec::Stdio) {
    ScreenUseControllingTerminal();
    KeyboardUseControllingTerminal();
  }
  if (!PcSetComLine(Settings.ComIndex, Settings.LineSpec.view())) PcSetComLine(Settings.ComIndex, "");
}
