// The terminal renderer: glyphs in the locale's character set, colours and
// cursor moves as the terminal's terminfo entry gives them, and sending
// only what changed.

#include <string>

#include <gtest/gtest.h>

#include "platform/screen/cp437.h"
#include "platform/screen/glyph_set.h"
#include "platform/screen/terminal_caps.h"
#include "platform/screen/terminal_renderer.h"

namespace {

// Follows a screen cell to the bytes a terminal gets, stage by stage: code page 437 to Unicode and
// UTF-8, code to glyph for a codeset, terminfo entry to capabilities, attribute to colour
// sequences, and last a whole grid through the renderer. The renderer remembers the picture,
// cursor and colours it last sent, so in the diff tests the order of Put and Render calls decides
// the expected bytes. Escape sequences are compared byte for byte against the installed terminfo
// entries.
TEST(ScreenCp437Test, GlyphsOfTheCodePage) {
  const struct {
    std::uint8_t code;
    char32_t unicode;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {'A', U'A'},       {'~', U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB2, U'\u2593'}, {0xB7, U'\u2556'},
      {0xBA, U'\u2551'}, {0xBD, U'\u255C'}, {0xC4, U'\u2500'}, {0xD3, U'\u2559'}, {0xD6, U'\u2553'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);

  std::string utf8;
  AppendCp437AsUtf8(utf8, 'k');
  AppendCp437AsUtf8(utf8, 0x81);  // two bytes
  AppendCp437AsUtf8(utf8, 0xC4);  // three bytes
  EXPECT_EQ(utf8, "k\xC3\xBC\xE2\x94\x80");
}

// The frame, shadow and bar of the status window, and a few letters, in
// each kind of character set.
TEST(ScreenGlyphTest, EachCharacterSetGetsItsOwnGlyphsOrAsciiStandIns) {
  // The order here is the order of the expected strings: six frame pieces, three shades, two
  // letters beyond ASCII, K and a face. In ISO-8859-1 the codes 0x82 and 0xE1 become the single
  // bytes E9 and DF; in plain ASCII, which an unknown codeset falls back to, they become '?'.
  const std::uint8_t codes[] = {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD, 0xDB, 0xB0, 0xB2, 0x82, 0xE1, 'K', 0x01};
  const struct {
    const char* codeset;
    const char* drawn;
  } cases[] = {
      {"UTF-8", "\u2553\u2500\u2556\u2551\u2559\u255C\u2588\u2591\u2593\u00E9\u00DFK\u263A"},
      {"ISO-8859-1", "+-+|++#.#\xE9\xDFK?"},
      {"CP1252", "+-+|++#.#\xE9\xDFK?"},
      {"ANSI_X3.4-1968", "+-+|++#.#??K?"},
      {"NO-SUCH-SET", "+-+|++#.#??K?"},
  };
  for (const auto& c : cases) {
    const GlyphSet glyphs = GlyphsForCodeset(c.codeset);
    std::string drawn;
    for (std::uint8_t code : codes) drawn += glyphs[code];
    EXPECT_EQ(drawn, c.drawn) << c.codeset;
  }
}

TEST(ScreenCapsTest, EntriesGiveWhatTheTerminalCanDo) {
  const TerminalCaps xterm = TerminalCapsFor("xterm-256color");
  ASSERT_TRUE(xterm.Known) << "no terminfo entry for xterm-256color";
  EXPECT_TRUE(xterm.HasAlternateScreen());
  EXPECT_EQ(xterm.MoveTo(5, 10), "\x1b[5;10H");
  EXPECT_EQ(xterm.Colours, 256);

  const TerminalCaps vt100 = TerminalCapsFor("vt100");
  EXPECT_FALSE(vt100.HasAlternateScreen());
  EXPECT_TRUE(vt100.CanMove());
  EXPECT_EQ(vt100.Colours, 0);
  EXPECT_EQ(vt100.MoveTo(1, 1), "\x1b[1;1H");  // its padding delay left out

  // Known says that an entry was found, not that the cursor can be placed: dumb has one and still
  // cannot be addressed.
  const TerminalCaps dumb = TerminalCapsFor("dumb");
  EXPECT_TRUE(dumb.Known);
  EXPECT_FALSE(dumb.CanAddress());
  EXPECT_TRUE(dumb.WrapsAtLastColumn);

  EXPECT_FALSE(TerminalCapsFor("no-such-terminal").Known);
  EXPECT_FALSE(TerminalCapsFor("").CanAddress());
}

TEST(ScreenRendererTest, AttributesAsTheTerminalsColours) {
  const TerminalCaps sixteen = TerminalCapsFor("xterm-256color");
  const TerminalCaps eight = TerminalCapsFor("screen");
  const TerminalCaps none = TerminalCapsFor("vt100");
  // The low four bits are the foreground, with 8 as its bright bit, and the next three the
  // background. The PC counts blue as 1 and red as 4, the terminal the other way round, so 0x1B,
  // bright cyan on blue, gives 96 and 44. With eight colours brightness becomes bold plus the
  // plain colour, 1 and 36.
  const struct {
    std::uint8_t attr;
    const char* sixteen;
    const char* eight;  // after light grey on black
  } cases[] = {
      {0x07, "\x1b[37m\x1b[40m", "\x1b[37m\x1b[40m"},        {0x08, "\x1b[90m\x1b[40m", "\x1b[1m\x1b[30m\x1b[40m"},
      {0x1B, "\x1b[96m\x1b[44m", "\x1b[1m\x1b[36m\x1b[44m"}, {0x1E, "\x1b[93m\x1b[44m", "\x1b[1m\x1b[33m\x1b[44m"},
      {0x21, "\x1b[34m\x1b[42m", "\x1b[34m\x1b[42m"},        {0x70, "\x1b[30m\x1b[47m", "\x1b[30m\x1b[47m"},
      {0x9E, "\x1b[93m\x1b[44m", "\x1b[1m\x1b[33m\x1b[44m"},  // blink is ignored
  };
  for (const auto& c : cases) {
    std::string out;
    bool bright = false;
    AppendColours(sixteen, c.attr, bright, out);
    EXPECT_EQ(out, c.sixteen) << std::hex << int(c.attr);
    out.clear();
    AppendColours(eight, c.attr, bright, out);
    EXPECT_EQ(out, c.eight) << std::hex << int(c.attr);
    // Bold, once on, is undone by resetting the attributes.
    out.clear();
    // Saved first because the call updates bright. After 0x1E bold is on, so 0x07 needs the reset
    // before 37 and 40; after 0x21 the colours suffice.
    const bool wasBright = bright;
    AppendColours(eight, 0x07, bright, out);
    EXPECT_EQ(out, (wasBright ? eight.ResetAttributes : std::string()) + "\x1b[37m\x1b[40m");
    out.clear();
    AppendColours(none, c.attr, bright, out);
    EXPECT_EQ(out, "");
  }
}

class ScreenRendererDiffTest : public ::testing::Test {
 protected:
  ScreenRendererDiffTest()
      : caps_(TerminalCapsFor("xterm-256color")), glyphs_(GlyphsForCodeset("UTF-8")), renderer_(caps_, glyphs_) {}

  void SetUp() override {
    grid_.fill(ScreenCell{' ', 0x07});
    std::string first;
    renderer_.Render(grid_, ScreenRows, ScreenColumns, first);
    full_ = first.size();
  }
  // Row and column count from 1, so row 5, column 10 is index 4 * 80 + 9 = 329. Nothing checks the
  // range.
  void Put(int row, int column, char ch, std::uint8_t attr = 0x07) {
    grid_[(row - 1) * ScreenColumns + column - 1] = ScreenCell{static_cast<std::uint8_t>(ch), attr};
  }
  std::string Render(int rows = ScreenRows, int columns = ScreenColumns) {
    std::string out;
    renderer_.Render(grid_, rows, columns, out);
    return out;
  }

  TerminalCaps caps_;
  GlyphSet glyphs_;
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
  EXPECT_EQ(Render(), "\x1b[93m\x1b[44mY");
  // Writing Y moved the cursor on to column 12, so rewriting column 11 needs a move as well as the
  // old colours.
  Put(5, 11, 'Y', 0x07);
  EXPECT_EQ(Render(), "\x1b[5;11H\x1b[37m\x1b[40mY");
}

TEST_F(ScreenRendererDiffTest, RunsBridgeShortGapsAndMoveOverLongOnes) {
  Put(3, 1, 'A');
  Put(3, 3, 'B');
  Put(3, 20, 'C');
  // The one blank between A and B is sent again, being shorter than a six-byte move; the sixteen
  // between B and C are skipped.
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
  // Sixteen bytes are the six-byte move home and two five-byte colour sequences: after Invalidate
  // neither cursor nor colours are taken as known.
  EXPECT_EQ(out.substr(0, 16), "\x1b[1;1H\x1b[37m\x1b[40m");
  EXPECT_NE(out.find("\x1b[93m\x1b[44m\xE2\x96\x93"), std::string::npos);
  EXPECT_GE(out.size(), full_);
}

TEST_F(ScreenRendererDiffTest, APartOfTheGridIsDrawnAndNothingOutsideIt) {
  Put(3, 5, 'x');
  Put(3, 50, 'y');  // outside the columns drawn
  Put(9, 1, 'z');   // outside the rows drawn
  renderer_.Invalidate();
  const std::string out = Render(4, 40);
  EXPECT_NE(out.find('x'), std::string::npos);
  EXPECT_EQ(out.find('y'), std::string::npos);
  EXPECT_EQ(out.find('z'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[5;"), std::string::npos) << out;
}

// In a band of rows among the user's lines the cursor is moved relative to
// where it stands, never placed by address.
TEST_F(ScreenRendererDiffTest, InABandTheCursorMovesRelatively) {
  renderer_.InvalidateAt(3, 1);
  Render(3, ScreenColumns);
  Put(1, 5, 'u');
  Put(3, 2, 'd');
  // The first picture ends in row 3, so u takes two rows up, a return to column 1 and four to the
  // right; d takes two down, a return and one right.
  EXPECT_EQ(Render(3, ScreenColumns), "\x1b[2A\r\x1b[4Cu\x1b[2B\r\x1b[1Cd");
}

}  // namespace
