#pragma once
// The file information subpacket that follows ZFILE: the name, the length
// in decimal and, when known, the date as twelve octal digits of seconds
// since 1970, each item ended by a zero byte or a blank.

#include "zmodem/zmodem_record.h"

// Lays out FilePath's file information in DataBuffer and DataCount.
void BuildFileInfo(ZmodemRecord* Engine);
// Takes FilePath (the sent name made safe, in ReceiveDirectory), FileSize
// and FileDate (seconds since 1970) from the file information in
// DataBuffer.
void ParseFileInfo(ZmodemRecord* Engine);
