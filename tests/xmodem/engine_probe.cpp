/*
 * Records hook calls in static lists that outlive a transfer, so Reset must run before the next
 * one or OpenedAndClosedOnce would count both.
 */
#include "engine_probe.h"

std::vector<uint8_t> EngineProbe::Events;
std::vector<std::pair<bool, bool>> EngineProbe::Status;

void EngineProbe::Reset() {
  Events.clear();
  Status.clear();
}

void EngineProbe::Log(EngineRecord*, uint8_t event) { Events.push_back(event); }

void EngineProbe::Show(EngineRecord*, bool starting, bool ending) { Status.emplace_back(starting, ending); }

bool EngineProbe::OpenedAndClosedOnce() {
  // Emptiness is tested first because front() and back() need an element.
  if (Status.empty() || !Status.front().first || !Status.back().second) return false;
  int starts = 0, ends = 0;
  for (auto [s, e] : Status) {
    starts += s;
    ends += e;
  }
  return starts == 1 && ends == 1;
}
