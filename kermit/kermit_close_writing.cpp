// Closing a received file: what is still buffered goes to the disk, and a
// file the sender asked to discard does not stay behind.

#include "kermit/kermit_machine.h"
#include "platform/dos/dos_files.h"
#include "protocol/file_buffering.h"
#include "support/status.h"

void KermitCloseWriting(EngineRecord* Engine) {
  KermitRecord* k = static_cast<KermitRecord*>(Engine);
  ProtocolRecord& p = *k->Common;
  if (!p.FileIsOpen) return;
  CloseAfterWriting(Engine);
  // Only a file this engine created is removed: the one it just closed.
  if (k->DiscardFile) {
    {
      KeepStatus keep;
      DosDelete(p.FilePath);
    }
    k->DiscardFile = false;
  }
}
