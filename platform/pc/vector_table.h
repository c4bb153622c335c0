#pragma once
// The machine's reset of the vector table.
void ClearVectorTable();
