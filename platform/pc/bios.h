#pragma once
// The two BIOS items the serial layer looks at to tell a Micro Channel
// machine from an ordinary PC: the model byte at F000:FFFE and the
// system-configuration table of interrupt 15h, function C0h.

#include <cstdint>

// The model byte at F000:FFFE: 0xFC (AT class) on both kinds of machine
// modelled here.
uint8_t BiosModelByte();

// Interrupt 15h, function C0h: false (carry set) when the BIOS has no
// system-configuration table; otherwise the table's model byte and submodel.
bool BiosSystemConfig(uint8_t& model, uint8_t& submodel);

// Makes the machine a Micro Channel one (model 0xFC, submodel 4, feature
// byte with the Micro Channel bit) or an ordinary AT-class PC (model 0xFC,
// submodel 1).  Moves COM3/COM4 to 0x3220/0x3228 on a Micro Channel machine.
void PcSetMicroChannel(bool microChannel);
bool PcIsMicroChannel();
