#pragma once
// The receiving side's file handling: whether an offered file is written,
// from where, and how it is closed.  The management option (the sender's,
// or this side's own when MgmtOverride) decides what happens to a file of
// the same name that exists here; crash recovery continues a shorter one.

#include "protocol/protocol_record.h"

// The engine's OpenWritingProc.  FilePath, FileSize and FileDate (seconds
// since 1970) come from the file information.  LastStatus 0: the file is
// open and FilePosition is where the data start (the local length when
// resuming, else 0).  StatusFileDoesNotExist and StatusCantOverwrite refuse
// the file without an error report; anything else is a file error.
void ZmodemOpenForWriting(EngineRecord* Engine);
// The engine's CloseWritingProc: writes what is buffered, gives the file
// the sender's date when there was one, and closes it.  Safe to call twice.
void ZmodemCloseAfterWriting(EngineRecord* Engine);
