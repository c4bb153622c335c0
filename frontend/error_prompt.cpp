#include "frontend/error_prompt.h"

#include <string>

#include "frontend/status_window.h"
#include "platform/keyboard/keyboard.h"
#include "platform/screen/text_screen.h"
#include "platform/screen/windows.h"
#include "port/port_operations.h"
#include "support/status.h"

namespace {

constexpr int PromptRow = 24;
constexpr int PromptColumn = 2;
constexpr int PromptWidth = 78;

void ClearPromptLine() { ScreenFill(PromptRow, PromptColumn, PromptWidth, ' ', ValueAttr); }

}  // namespace

void ShowPortError(void* Port, uint16_t& Code) {
  if (IsProtocolActive(static_cast<PortRecord*>(Port))) return;
  if (Code % NonFatalOffset == 0) return;
  if (!OpenFramedWindow(1, 23, 80, 25, " Press any key to continue ")) return;

  // PortError has stored the code in LastStatus; the full value is shown,
  // the offset of a condition that does not end the transfer included.
  const uint16_t status = LastStatus;
  std::string line = "Error during processing (" + std::to_string(status) + "): ";
  line += StatusMessage(status).view();
  ClearPromptLine();
  ScreenPutText(PromptRow, PromptColumn, line.substr(0, PromptWidth), ValueAttr);

  // An extended key comes as two codes, queued together; both are taken,
  // the second without a wait.
  if (ReadKey() == 0) ReadKey();

  ClearPromptLine();
  RemoveWindow();
}
