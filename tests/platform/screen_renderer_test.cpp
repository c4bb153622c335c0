// The terminal renderer: glyphs, colours, and sending only what changed.

#include <string>

#include <gtest/gtest.h>

#include "platform/screen/cp437.h"
#include "platform/screen/terminal_renderer.h"

namespace {

TEST(ScreenCp437Test, GlyphsOfTheCodePage) {
  const struct {
    std::uint8_t code;
    char32_t unicode;
  } cases[] = {
      {0x00, U' '},     {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {'A', U'A'},
      {'~', U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xB2, U'\u2593'}, {0xB7, U'\u2556'}, {0xBA, U'\u2551'}, {0xBD, U'\u255C'}, {0xC4, U'\u2500'},
      {0xD3, U'\u2559'}, {0xD6, U'\u2553'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
      {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);

  std::string utf8;
  AppendCp437AsUtf8(utf8, 'k');
  AppendCp437AsUtf8(utf8, 0x81);  // two bytes
  AppendCp437AsUtf8(utf8, 0xC4);  // three bytes
  EXPECT_EQ(utf8, "k\xC3\xBC\xE2\x94\x80");
}

TEST(ScreenRendererTest, AttributesAsTheSixteenColours) {
  const struct {
    std::uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[37;40m"}, {0x08, "\x1b[90;40m"}, {0x1B, "\x1b[96;44m"}, {0x1E, "\x1b[93;44m"},
      {0x1F, "\x1b[97;44m"}, {0x21, "\x1b[34;42m"}, {0x4C, "\x1b[91;41m"}, {0x70, "\x1b[30;47m"},
      {0x9E, "\x1b[93;44m"},  // blink is ignored
  };
  for (const auto& c : cases) {
    std::string sgr;
    AppendSgr(sgr, c.attr);
    EXPECT_EQ(sgr, c.sgr) << std::hex << int(c.attr);
  }
}

class ScreenRendererDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_.fill(ScreenCell{' ', 0x07});
    std::string first;
    renderer_.Render(grid_, first);
    full_ = first.size();
  }
  void Put(int row, int column, char ch, std::uint8_t attr = 0x07) {
    grid_[(row - 1) * ScreenColumns + column - 1] = ScreenCell{static_cast<std::uint8_t>(ch), attr};
  }
  std::string Render() {
    std::string out;
    renderer_.Render(grid_, out);
    return out;
  }

  ScreenGrid grid_;
  TerminalRenderer renderer_;
  std::size_t full_ = 0;
};

TEST_F(ScreenRendererDiffTest, FirstPictureIsWholeThenOnlyChanges) {
  EXPECT_GE(full_, static_cast<std::size_t>(ScreenRows * ScreenColumns));
  EXPECT_EQ(Render(), "");
  Put(5, 10, 'X');
  EXPECT_EQ(Render(), "\x1b[5;10HX");
  Put(5, 11, 'Y', 0x1E);  // the cursor is there already; only the colours change
  EXPECT_EQ(Render(), "\x1b[93;44mY");
  Put(5, 11, 'Y', 0x07);
  EXPECT_EQ(Render(), "\x1b[5;11H\x1b[37;40mY");
}

TEST_F(ScreenRendererDiffTest, RunsBridgeShortGapsAndMoveOverLongOnes) {
  Put(3, 1, 'A');
  Put(3, 3, 'B');
  Put(3, 20, 'C');
  EXPECT_EQ(Render(), "\x1b[3;1HA B\x1b[3;20HC");
  // After the last column the cursor is placed again explicitly.
  Put(1, 80, 'a');
  Put(2, 1, 'b');
  EXPECT_EQ(Render(), "\x1b[1;80Ha\x1b[2;1Hb");
}

TEST_F(ScreenRendererDiffTest, InvalidateDrawsEverythingAgain) {
  Put(12, 40, '\xB2', 0x1E);
  renderer_.Invalidate();
  const std::string out = Render();
  EXPECT_EQ(out.substr(0, 14), "\x1b[1;1H\x1b[37;40m");
  EXPECT_NE(out.find("\x1b[93;44m\xE2\x96\x93"), std::string::npos);
  EXPECT_GE(out.size(), full_);
}

}  // namespace
