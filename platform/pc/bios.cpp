/*
 * Answers machine-type queries from one shared flag, so submodel and COM addresses switch
 * together.
 */
#include "platform/pc/bios.h"

#include "platform/pc/machine_core.h"

bool BiosMicroChannel = false;

uint8_t BiosModelByte() { return 0xFC; }

bool BiosSystemConfig(uint8_t& model, uint8_t& submodel) {
  model = 0xFC;
  // A PS/2 Model 50 reports submodel 4; an ordinary AT-class machine 1.
  submodel = BiosMicroChannel ? 4 : 1;
  return true;
}

void PcSetMicroChannel(bool microChannel) {
  BiosMicroChannel = microChannel;
  // The remembered UART base may now belong to no port.
  MachineAddressMapChanged();
}

bool PcIsMicroChannel() { return BiosMicroChannel; }
