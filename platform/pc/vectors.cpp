/*
 * Keeps the 256 handlers in one unlocked array, which a uint8_t index cannot overrun.
 */
#include "platform/pc/vectors.h"

#include "platform/pc/vector_table.h"

namespace {
InterruptHandler Vectors[256] = {};
}

InterruptHandler GetIntVec(uint8_t vector) { return Vectors[vector]; }

void SetIntVec(uint8_t vector, InterruptHandler handler) { Vectors[vector] = handler; }

void ClearVectorTable() {
  for (auto& vector : Vectors) vector = nullptr;
}
