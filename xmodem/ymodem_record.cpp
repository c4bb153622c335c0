/*
 * Builds a Ymodem engine by creating an Xmodem one and overriding some of its settings; when
 * creation leaves Engine null, nothing is overridden.
 */
#include "xmodem/ymodem_record.h"

#include "protocol/protocol_record.h"
#include "support/status.h"

void CreateYmodem(XmodemRecord*& Engine, PortRecord* Port, bool UseOneK, bool UseG) {
  CreateXmodem(Engine, Port, UseOneK, UseG);
  if (Engine == nullptr) return;
  ProtocolRecord& p = *Engine->Common;
  p.ProtocolType = Engine->Streaming ? YmodemG : Ymodem;
  if (Engine->Streaming) {
    // With 0, a single error already exceeds the limit.
    Engine->MaxBlockErrors = 0;
    p.TurnaroundMs = 0;
  }
  p.ExistingFileAction = RenameIncoming;
}

void DestroyYmodem(XmodemRecord*& Engine) { DestroyXmodem(Engine); }
