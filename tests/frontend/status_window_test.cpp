// The status window as the screen cells show it: titles, labels, values in
// their columns and attributes, the progress bar, throughput and
// efficiency, the status line, and the screen given back at the end.

#include "frontend/status_window.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "support/status.h"

namespace {

// ShowStatusWindow takes its two flags as open and close, and with neither it redraws the open
// window. A test therefore fills in the shared state first, then calls Open, Update as often as it
// needs, and Close last.
class StatusWindowTest : public HookTest {
 protected:
  void Open() { ShowStatusWindow(Engine(), true, false); }
  void Update() { ShowStatusWindow(Engine(), false, false); }
  void Close() { ShowStatusWindow(Engine(), false, true); }

  // A file part way through: Size bytes with Done of them moved.
  void Progress(int32_t size, int32_t done) {
    Common().FileSize = size;
    Common().BytesDone = done;
  }
};

// BBS mode swaps the two titles but not the labels: a transmit is titled Download there, while the
// rows still say sent. The columns centre the title: 16 characters from column 32 and 18 from
// column 31 both have their middle between columns 39 and 40.
TEST_F(StatusWindowTest, TitlesFollowDirectionAndBbsModeLabelsFollowDirection) {
  const struct {
    TransferDirection Direction;
    bool Bbs;
    const char* Title;
    int Column;
    const char* Bytes;
    const char* Blocks;
  } cases[] = {
      {TransferDirection::Transmit, false, " Kestrix Upload ", 32, "Bytes sent   :", "Blocks sent  :"},
      {TransferDirection::Transmit, true, " Kestrix Download ", 31, "Bytes sent   :", "Blocks sent  :"},
      {TransferDirection::Receive, false, " Kestrix Download ", 31, "Bytes rcvd   :", "Blocks rcvd  :"},
      {TransferDirection::Receive, true, " Kestrix Upload ", 32, "Bytes rcvd   :", "Blocks rcvd  :"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Title) + (c.Bbs ? "BBS" : ""));
    RunSettings.Direction = c.Direction;
    RunSettings.BbsMode = c.Bbs;
    Open();
    const int length = static_cast<int>(std::string(c.Title).size());
    EXPECT_EQ(TextAt(4, c.Column, length), c.Title);
    EXPECT_TRUE(AttrAt(4, c.Column, length, ValueAttr));
    EXPECT_EQ(ScreenCellAt(4, c.Column - 1).Char, 196);  // the border runs up to it
    EXPECT_EQ(TextAt(8, 12, 14), c.Bytes);
    EXPECT_EQ(TextAt(9, 12, 14), c.Blocks);
    EXPECT_TRUE(AttrAt(8, 12, 14, LabelAttr));
    Close();
    EXPECT_EQ(ScreenWindowsOpen(), 0);
  }
}

TEST_F(StatusWindowTest, FrameLabelsAndTheScreenGivenBack) {
  // The text covers columns 5 to 25, so it starts outside the frame, passes under the left border
  // at column 10 and ends inside. Finding it whole after Close shows that each of these parts was
  // restored.
  ScreenPutText(10, 5, "underneath the window", NormalAttr);
  Open();
  EXPECT_EQ(ScreenCellAt(4, 10).Char, 214);
  EXPECT_EQ(ScreenCellAt(4, 70).Char, 183);
  EXPECT_EQ(ScreenCellAt(18, 10).Char, 211);
  EXPECT_EQ(ScreenCellAt(18, 70).Char, 189);
  EXPECT_EQ(ScreenCellAt(10, 10).Char, 186);
  EXPECT_EQ(ScreenCellAt(10, 10).Attr, WindowAttr);
  EXPECT_EQ(ScreenCellAt(12, 40).Attr, WindowAttr);  // interior
  EXPECT_EQ(ScreenCellAt(12, 9).Char, 219);          // shadow, left
  EXPECT_EQ(ScreenCellAt(19, 10).Attr, 0x08);        // shadow, below

  const struct {
    int Row, Column;
    const char* Text;
  } labels[] = {
      {5, 12, "Protocol     :"},  {5, 43, "Block check  :"},  {6, 12, "File name    :"},  {6, 43, "File size    :"},
      {7, 12, "Block size   :"},  {7, 43, "Total blocks :"},  {8, 43, "Bytes left   :"},  {9, 43, "Blocks left  :"},
      {10, 12, "Block errors :"}, {10, 43, "Total errors :"}, {11, 12, "Throughput   :"}, {11, 43, "Efficiency   :"},
      {13, 12, "Estmated Time:"}, {13, 33, "Elapsed Time:"},  {13, 53, "Time Left:"},     {15, 12, "Progress:"},
      {16, 12, "Status  :"},
  };
  for (const auto& label : labels) {
    const int length = static_cast<int>(std::string(label.Text).size());
    EXPECT_EQ(TextAt(label.Row, label.Column, length), label.Text);
    EXPECT_TRUE(AttrAt(label.Row, label.Column, length, LabelAttr)) << label.Text;
  }
  Close();
  EXPECT_EQ(TextAt(10, 5, 21), "underneath the window");
  // The text ended at column 25; this cell shows that the interior beyond it got its old attribute
  // back too.
  EXPECT_EQ(ScreenCellAt(12, 40).Attr, NormalAttr);
}

TEST_F(StatusWindowTest, ValuesInTheirColumns) {
  Common().ProtocolType = Xmodem1K;
  Common().BlockCheck = Crc16;
  Common().BlockLength = 1024;
  Common().FilePath = "C:\\IN\\report.txt";
  // In blocks of 1024, 5000 bytes make 5 blocks, the last one partial. The 2048 bytes done are 2
  // blocks, which leaves 5 - 2 = 3 blocks and 5000 - 2048 = 2952 bytes.
  Progress(5000, 2048);
  Common().BlockErrors = 2;
  Common().TotalErrors = 7;
  Open();
  EXPECT_EQ(TextAt(5, 27, 8), "Xmodem1K");
  EXPECT_EQ(TextAt(5, 58, 9), "Crc16    ");
  EXPECT_EQ(TextAt(6, 27, 10), "REPORT.TXT");
  EXPECT_EQ(TextAt(6, 58, 4), "5000");
  EXPECT_EQ(TextAt(7, 27, 4), "1024");
  EXPECT_EQ(TextAt(7, 58, 2), "5 ");
  EXPECT_EQ(TextAt(8, 27, 5), "2048 ");
  EXPECT_EQ(TextAt(8, 58, 11), "2952       ");
  EXPECT_EQ(TextAt(9, 27, 2), "2 ");
  EXPECT_EQ(TextAt(9, 58, 2), "3 ");
  EXPECT_EQ(TextAt(10, 27, 2), "2 ");
  EXPECT_EQ(TextAt(10, 58, 2), "7 ");
  EXPECT_TRUE(AttrAt(5, 27, 8, ValueAttr));
  EXPECT_TRUE(AttrAt(13, 27, 5, ValueAttr));
  EXPECT_TRUE(AttrAt(13, 47, 5, ValueAttr));
  EXPECT_TRUE(AttrAt(13, 64, 5, WindowAttr));  // the time left

  // Counts that fall to nothing, and shorter values, leave nothing of the
  // text before them.
  Progress(5000, 5000);
  // A zero count is drawn as blanks, not as 0. TotalErrors is left at 7, so its field must come
  // through the same redraw unchanged.
  Common().BlockErrors = 0;
  Update();
  EXPECT_EQ(TextAt(8, 58, 11), std::string(11, ' '));
  EXPECT_EQ(TextAt(9, 58, 11), std::string(11, ' '));
  EXPECT_EQ(TextAt(10, 27, 5), "     ");
  EXPECT_EQ(TextAt(10, 58, 2), "7 ");
  Close();
}

TEST_F(StatusWindowTest, TotalBlocksAndTheProgressBar) {
  // The total is size / block in whole numbers plus one: 1000 / 128 gives 7 + 1 = 8, and the exact
  // multiple 1024 / 128 gives 8 + 1 = 9. The bar has 46 cells and rounds down: 46 * 250 / 1000 =
  // 11.5 fills 11.
  const struct {
    int32_t Size, Done;
    uint16_t Block;
    const char* TotalBlocks;
    int FilledCells;
  } cases[] = {
      {1000, 0, 128, "8 ", 0},                                  // before any byte the bar is empty
      {1024, 0, 128, "9 ", 0},     {1000, 250, 128, "8 ", 11},  // a quarter done
      {1000, 1000, 128, "8 ", 46}, {0, 300, 128, "  ", 0},      // no size from the sender: no total, no bar
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + " bytes, " + std::to_string(c.Done) + " done");
    Common().BlockLength = c.Block;
    Progress(c.Size, c.Done);
    Open();
    EXPECT_EQ(TextAt(7, 58, 2), c.TotalBlocks);
    for (int i = 0; i < 46; ++i) {
      const ScreenCell cell = ScreenCellAt(15, 22 + i);
      const bool filled = i < c.FilledCells;
      EXPECT_EQ(cell.Char, filled ? 178 : 176) << "cell " << i;
      EXPECT_EQ(cell.Attr, filled ? BarAttr : ValueAttr) << "cell " << i;
    }
    Close();
  }
}

TEST_F(StatusWindowTest, ThroughputAndEfficiency) {
  // Throughput is (Done - Offset) / seconds: 2160 / 10 = 216. Efficiency counts ten bits to a
  // character: 216 * 10 / 2400 = 90%. An Elapsed or a Baud of 0 leaves nothing to divide by, and
  // the value that depends on it must then show as 0.
  const struct {
    int32_t Baud, Elapsed, Done, Offset;
    const char* Throughput;
    const char* Efficiency;
  } cases[] = {
      {115200, 0, 5000, 0, "0 CPS", "0%"},
      {2400, 182, 2160, 0, "216 CPS", "90%"},       // 182 ticks are 10 seconds
      {2400, 182, 12160, 10000, "216 CPS", "90%"},  // a resumed file counts from its offset
      {0, 182, 2160, 0, "216 CPS", "0%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Throughput);
    port_.Baud = c.Baud;
    Progress(20000, c.Done);
    Common().TransferElapsed = c.Elapsed;
    Common().InitialOffset = c.Offset;
    Open();
    const std::string throughput(c.Throughput), efficiency(c.Efficiency);
    EXPECT_EQ(TextAt(11, 27, static_cast<int>(throughput.size()) + 1), throughput + " ");
    EXPECT_EQ(TextAt(11, 58, static_cast<int>(efficiency.size()) + 1), efficiency + " ");
    Close();
  }
}

TEST_F(StatusWindowTest, StatusLineShowsTheBaseMessageAndLeavesTheStatusAlone) {
  Open();
  // The redraw may only read LastStatus: it must still hold 12923 once the message is on the
  // screen.
  LastStatus = 12923;
  Update();
  EXPECT_EQ(TextAt(16, 22, 27), "Timed out waiting for data ");
  EXPECT_TRUE(AttrAt(16, 22, 40, WindowAttr));
  EXPECT_EQ(LastStatus, 12923);
  LastStatus = StatusOk;
  Update();
  // Both messages are read over 27 cells, so the 25 blanks after Ok prove that the longer text is
  // wiped out.
  EXPECT_EQ(TextAt(16, 22, 27), "Ok" + std::string(25, ' '));
  Close();
}

TEST(FormatMinSec, MinutesAndSeconds) {
  // Minutes are Secs / 60 and are not split into hours: 125 is 2 * 60 + 5. Two digits are the
  // least width, not the most, so 6000 gives 100:00.
  const struct {
    int32_t Secs;
    const char* Text;
  } cases[] = {{0, "00:00"}, {9, "00:09"}, {125, "02:05"}, {3599, "59:59"}, {6000, "100:00"}, {600, "10:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatMinSec(c.Secs), c.Text) << c.Secs;
}

}  // namespace
