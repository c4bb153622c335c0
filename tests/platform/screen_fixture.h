#pragma once
// A blank screen shown nowhere, and a pipe that catches what the display
// sends, for the tests of the screen and the window unit.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/screen/console.h"
#include "platform/screen/screen_display.h"
#include "platform/screen/text_screen.h"
#include "platform/screen/windows.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    ScreenUsePlainOutput(-1);
    while (ScreenWindowsOpen() > 0) RemoveWindow();
    ConsoleClearScreen();
  }

  // The characters of a row, as one string of 80.
  static std::string RowText(int row) {
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) {
      text += static_cast<char>(ScreenCellAt(row, column).Char);
    }
    return text;
  }

  static ScreenGrid Copy() {
    ScreenGrid grid;
    for (int i = 0; i < ScreenRows * ScreenColumns; ++i) grid[i] = ScreenCells()[i];
    return grid;
  }
};

// The read end of a pipe whose write end the display writes to.
class OutputPipe {
 public:
  OutputPipe() {
    EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~OutputPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int WriteEnd() const { return fds_[1]; }

  // Everything sent so far (call after ConsoleFlush).
  std::string Take() {
    std::string text;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(fds_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  int fds_[2];
};
