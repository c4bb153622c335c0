#include "platform/pc/idle.h"

void PcIdlePoll() {}
