#pragma once
// The Ymodem engine: a batch of files, each announced by a header block
// (block 0) with its name, size and time, in 1024-byte blocks with CRC-16
// and an acknowledgement per block (Ymodem), or streamed (YmodemG).  It is
// an XmodemRecord and moves its blocks with the Xmodem operations.

#include "xmodem/xmodem_record.h"

// As CreateXmodem, then the Ymodem values: protocol type Ymodem or
// YmodemG, and received files that exist already arrive renamed.
void CreateYmodem(XmodemRecord*& Engine, PortRecord* Port, bool UseOneK, bool UseG);
void DestroyYmodem(XmodemRecord*& Engine);

// Sends every file NextFileHook yields for SearchMask, then the empty
// header that ends the batch.  LastStatus 0 when every file went.
void YmodemTransmit(XmodemRecord* Engine);
// Receives files into ReceiveDirectory until the sender's empty header.
// LastStatus 0 when the batch ended normally.
void YmodemReceive(XmodemRecord* Engine);
