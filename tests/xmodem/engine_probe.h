#pragma once
// What an engine reported through its hooks during one transfer.

#include <cstdint>
#include <utility>
#include <vector>

#include "protocol/protocol_record.h"

struct EngineProbe {
  static std::vector<uint8_t> Events;                // log events, in order
  static std::vector<std::pair<bool, bool>> Status;  // (Starting, Ending) per status call
  static void Reset();
  static void Log(EngineRecord*, uint8_t event);
  static void Show(EngineRecord*, bool starting, bool ending);
  // The status window opened once at the first call and closed once at
  // the last.
  static bool OpenedAndClosedOnce();
};
