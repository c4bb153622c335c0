#include "platform/pc/idle.h"

#include <chrono>
#include <thread>

void PcIdlePoll() {}

void PcSleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
