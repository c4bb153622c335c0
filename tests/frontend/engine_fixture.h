#pragma once
// An engine record with its protocol record over a port record that is
// never opened, for the front end's hooks: they only read the engine
// through the getters, and the port's Baud and transmit count.  The screen
// is blank and shown nowhere.

#include <gtest/gtest.h>

#include <string>

#include "frontend/transfer_settings.h"
#include "platform/screen/console.h"
#include "platform/screen/screen_display.h"
#include "platform/screen/text_screen.h"
#include "platform/screen/windows.h"
#include "port/port_record.h"
#include "protocol/protocol_operations.h"
#include "protocol/protocol_record.h"

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    RunSettings = TransferSettings();
    port_.Baud = 115200;
    CreateProtocolRecord(engine_.Common, &port_, 0);
    ASSERT_NE(engine_.Common, nullptr);
  }
  void TearDown() override {
    DestroyProtocolRecord(engine_.Common);
    ResetScreen();
    RunSettings = TransferSettings();
  }

  static void ResetScreen() {
    ScreenUsePlainOutput(-1);
    while (ScreenWindowsOpen() > 0) RemoveWindow();
    ConsoleClearScreen();
  }

  // Count characters of a row from Column on.
  static std::string TextAt(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) text += static_cast<char>(ScreenCellAt(row, c).Char);
    return text;
  }
  // Whether Count cells from Column on all have Attr.
  static bool AttrAt(int row, int column, int count, uint8_t attr) {
    for (int c = column; c < column + count; ++c)
      if (ScreenCellAt(row, c).Attr != attr) return false;
    return true;
  }

  ProtocolRecord& Common() { return *engine_.Common; }
  EngineRecord* Engine() { return &engine_; }

  PortRecord port_{};
  EngineRecord engine_{};
};
