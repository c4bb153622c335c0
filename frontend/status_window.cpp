#include "frontend/status_window.h"

#include <cmath>

#include "frontend/command_line.h"
#include "platform/screen/text_screen.h"
#include "platform/screen/windows.h"
#include "port/port_record.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "support/timers.h"

namespace {

constexpr int WindowLeft = 10;
constexpr int WindowTop = 4;
constexpr int WindowRight = 70;
constexpr int WindowBottom = 18;

constexpr int LeftLabelColumn = 12;
constexpr int RightLabelColumn = 43;
constexpr int LeftValueColumn = 27;
constexpr int RightValueColumn = 58;

// Each value is written padded with blanks over its whole field, so that a
// shorter value, or a count that drops to nothing, leaves no digits of the
// one before.  The fields end where the next label or the frame begins.
constexpr int LeftFieldWidth = RightLabelColumn - 1 - LeftValueColumn;  // one blank before the label
constexpr int RightFieldWidth = WindowRight - RightValueColumn;
constexpr int TimeFieldWidth = 6;  // "100:00" fits before the next label

constexpr int TimeRow = 13;
constexpr int EstimatedColumn = 27;
constexpr int ElapsedColumn = 47;
constexpr int TimeLeftColumn = 64;

constexpr int BarRow = 15;
constexpr int BarColumn = 22;
constexpr int BarWidth = 46;
constexpr uint8_t EmptyBarChar = 176;   // light shade
constexpr uint8_t FilledBarChar = 178;  // dark shade

constexpr int StatusRow = 16;
constexpr int StatusColumn = 22;
// The status text is cleared up to the frame: a few messages are longer
// than the 40 columns the line is laid out for.
constexpr int StatusWidth = WindowRight - StatusColumn;

constexpr std::string_view UploadTitle = " Kestrix Upload ";
constexpr std::string_view DownloadTitle = " Kestrix Download ";

// Whether this hook has the status window open, so that an ending call
// removes that window and never one that lies above or below it.
bool WindowIsOpen = false;

void PutField(int row, int column, std::string_view text, int width, uint8_t attr) {
  std::string field(text.substr(0, static_cast<std::size_t>(width)));
  field.resize(static_cast<std::size_t>(width), ' ');
  ScreenPutText(row, column, field, attr);
}

// A count that shows as nothing when it is 0.
std::string CountOrBlank(int64_t value) { return value == 0 ? std::string() : std::to_string(value); }

void DrawLabels(bool sending) {
  const std::string_view direction = sending ? "sent   :" : "rcvd   :";
  std::string bytesLabel = "Bytes ";
  bytesLabel += direction;
  std::string blocksLabel = "Blocks ";
  blocksLabel += direction.substr(0, direction.size() - 2);
  blocksLabel += ':';

  struct Label {
    int Row, Column;
    std::string_view Text;
  };
  const Label labels[] = {
      // clang-format off
      {5, LeftLabelColumn, "Protocol     :"},  {5, RightLabelColumn, "Block check  :"},
      {6, LeftLabelColumn, "File name    :"},  {6, RightLabelColumn, "File size    :"},
      {7, LeftLabelColumn, "Block size   :"},  {7, RightLabelColumn, "Total blocks :"},
      {8, LeftLabelColumn, bytesLabel},        {8, RightLabelColumn, "Bytes left   :"},
      {9, LeftLabelColumn, blocksLabel},       {9, RightLabelColumn, "Blocks left  :"},
      {10, LeftLabelColumn, "Block errors :"}, {10, RightLabelColumn, "Total errors :"},
      {11, LeftLabelColumn, "Throughput   :"}, {11, RightLabelColumn, "Efficiency   :"},
      {13, 12, "Estmated Time:"},              {13, 33, "Elapsed Time:"},
      {13, 53, "Time Left:"},                  {15, LeftLabelColumn, "Progress:"},
      // clang-format on
      {16, LeftLabelColumn, "Status  :"},
  };
  for (const Label& label : labels) ScreenPutText(label.Row, label.Column, label.Text, LabelAttr);
}

// The part of the file done, 0 to 1 when the figures are sound.
double DoneFraction(int32_t fileSize, int32_t bytesLeft) {
  return fileSize == 0 ? 0.0 : 1.0 - static_cast<double>(bytesLeft) / fileSize;
}

void DrawProgressBar(int32_t fileSize, int32_t bytesLeft) {
  double done = DoneFraction(fileSize, bytesLeft);
  double exact = (done * 100.0) / (100.0 / BarWidth);
  int cells = exact <= 0.0 ? 0 : exact >= BarWidth ? BarWidth : static_cast<int>(exact);
  // The whole bar is drawn each time: the part not yet done shows empty
  // even when a file starts part way (a resumed file) or the next file of
  // a batch starts.
  ScreenFill(BarRow, BarColumn + cells, BarWidth - cells, EmptyBarChar, ValueAttr);
  if (cells > 0) ScreenFill(BarRow, BarColumn, cells, FilledBarChar, BarAttr);
}

void DrawValues(EngineRecord* Engine) {
  const uint16_t blockLength = GetBlockLength(Engine);
  const int32_t fileSize = GetFileSize(Engine);
  const int32_t bytesLeft = GetBytesLeft(Engine);
  const int32_t bytesDone = GetBytesDone(Engine);
  const uint8_t protocol = GetProtocolType(Engine);
  const int32_t elapsed = GetElapsedTicks(Engine);
  const uint16_t blocksDone = GetBlocksDone(Engine);
  const uint8_t blockCheck = GetBlockCheck(Engine);
  const uint16_t blockErrors = GetBlockErrors(Engine);
  const uint16_t totalErrors = GetTotalErrors(Engine);
  const int32_t initialOffset = GetInitialOffset(Engine);
  const String255 fileName = UpperCase(GetFileName(Engine));
  const int32_t baud = Engine->Common->Port->Baud;

  PutField(5, LeftValueColumn, protocol < ProtocolTypeCount ? ProtocolNames[protocol].view() : "", LeftFieldWidth,
           ValueAttr);
  PutField(5, RightValueColumn, blockCheck < BlockCheckCount ? BlockCheckNames[blockCheck].view() : "", RightFieldWidth,
           ValueAttr);
  PutField(6, LeftValueColumn, fileName.view(), LeftFieldWidth, ValueAttr);
  PutField(6, RightValueColumn, std::to_string(fileSize), RightFieldWidth, ValueAttr);
  PutField(7, LeftValueColumn, std::to_string(blockLength), LeftFieldWidth, ValueAttr);
  // Without a block length there are no blocks to count.
  std::string totalBlocks;
  if (fileSize != 0 && blockLength != 0)
    totalBlocks = std::to_string(static_cast<uint16_t>(fileSize / blockLength + 1));
  PutField(7, RightValueColumn, totalBlocks, RightFieldWidth, ValueAttr);

  PutField(TimeRow, EstimatedColumn, FormatMinSec(EstimateSeconds(Engine, fileSize)), TimeFieldWidth, ValueAttr);
  PutField(TimeRow, ElapsedColumn, FormatMinSec(TicksToSeconds(elapsed)), TimeFieldWidth, ValueAttr);
  const std::string timeLeft = FormatMinSec(EstimateSeconds(Engine, bytesLeft));
  PutField(TimeRow, TimeLeftColumn, timeLeft, TimeFieldWidth, WindowAttr);

  PutField(8, LeftValueColumn, std::to_string(bytesDone), LeftFieldWidth, ValueAttr);
  PutField(8, RightValueColumn, CountOrBlank(bytesLeft), RightFieldWidth, ValueAttr);
  PutField(9, LeftValueColumn, CountOrBlank(blocksDone), LeftFieldWidth, ValueAttr);
  int16_t blocksLeft = 0;
  if (blockLength != 0)
    blocksLeft = static_cast<int16_t>((static_cast<int64_t>(bytesLeft) + blockLength - 1) / blockLength);
  PutField(9, RightValueColumn, CountOrBlank(blocksLeft), RightFieldWidth, ValueAttr);
  PutField(10, LeftValueColumn, CountOrBlank(blockErrors), LeftFieldWidth, ValueAttr);
  PutField(10, RightValueColumn, CountOrBlank(totalErrors), RightFieldWidth, ValueAttr);

  DrawProgressBar(fileSize, bytesLeft);

  const auto status = StatusMessage(static_cast<uint16_t>(LastStatus % NonFatalOffset));
  PutField(StatusRow, StatusColumn, status.view(), StatusWidth, WindowAttr);

  const double cps = CharactersPerSecond(bytesDone, initialOffset, elapsed);
  const double line = static_cast<double>(baud / 10);
  const double efficiency = line > 0.0 ? cps / line * 100.0 : 0.0;
  PutField(11, LeftValueColumn, std::to_string(static_cast<int64_t>(cps)) + " CPS", LeftFieldWidth, ValueAttr);
  PutField(11, RightValueColumn, std::to_string(std::llround(efficiency)) + "%", RightFieldWidth, ValueAttr);

  // The line that stands for the window on a terminal too small for it.
  const double done = DoneFraction(fileSize, bytesLeft);
  const int percent = done <= 0.0 ? 0 : done >= 1.0 ? 100 : static_cast<int>(done * 100.0);
  std::string summary(protocol < ProtocolTypeCount ? ProtocolNames[protocol].view() : "");
  summary += ' ';
  summary += fileName.view();
  summary += ' ' + std::to_string(bytesDone) + '/' + std::to_string(fileSize) + ' ' + std::to_string(percent) + "% ";
  summary += std::to_string(static_cast<int64_t>(cps)) + " CPS ";
  summary += timeLeft + " left - ";
  summary += status.view();
  SetWindowSummary(summary);
}

}  // namespace

bool OpenFramedWindow(int X1, int Y1, int X2, int Y2, std::string_view Title) {
  if (!OpenWindow(X1, Y1, X2, Y2, DoubleSideFrame, WindowAttr)) return false;
  const int column = X1 + (X2 - X1) / 2 - static_cast<int>(Title.size()) / 2;
  ScreenPutText(Y1, column, Title, ValueAttr);
  return true;
}

void ShowStatusWindow(EngineRecord* Engine, bool Starting, bool Ending) {
  const bool sending = RunSettings.Direction == TransferDirection::Transmit;
  // The BBS operator sees the transfer from the caller's side.
  const bool upload = sending != RunSettings.BbsMode;
  if (Starting) {
    if (!OpenFramedWindow(WindowLeft, WindowTop, WindowRight, WindowBottom, upload ? UploadTitle : DownloadTitle))
      FatalError(1, "Insufficient memory ");
    WindowIsOpen = true;
    DrawLabels(sending);
  }
  if (WindowIsOpen) DrawValues(Engine);
  if (Ending && WindowIsOpen) {
    RemoveWindow();
    WindowIsOpen = false;
  }
}

double CharactersPerSecond(int32_t BytesDone, int32_t InitialOffset, int32_t ElapsedTicks) {
  if (ElapsedTicks <= 0) return 0.0;
  return static_cast<double>(BytesDone - InitialOffset) / (ElapsedTicks / TicksPerSecond);
}

std::string FormatMinSec(int32_t Secs) {
  const int32_t minutes = Secs / 60;
  const int32_t seconds = Secs % 60;
  std::string text = std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
  if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
  return text;
}
