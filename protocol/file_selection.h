#pragma once
// Which files a transfer moves and what they are called: the mask search
// that yields the files to send, the receive directory and the names of
// received files, and the number and time formats of the batch headers
// (octal text, seconds since 1970).
//
// The path fields hold 255 characters.  A path that would be longer is
// refused with 3 (path not found) through PortError and never cut, since a
// cut path names another file or directory.

#include <cstdint>
#include <string_view>

#include "protocol/protocol_record.h"
#include "support/short_string.h"

// The activity log the front end keeps in the current directory.  No
// received file takes its name there: a peer's bytes would be appended to
// the log, or become it.
constexpr std::string_view ActivityLogName = "Kestrix.LOG";

// The day number of 1 January 1970, set when the protocol core starts.
extern uint16_t UnixEpochDay;
// Start-up of the protocol core: computes UnixEpochDay.
void InitProtocolCore();

// SearchMask := Mask.  A mask of more than 255 characters is refused and
// the mask stays as it was.
void SetSearchMask(EngineRecord* Engine, std::string_view Mask);
// ReceiveDirectory := Dir in upper case.  Refused like a mask.
void SetReceiveDirectory(EngineRecord* Engine, std::string_view Dir);
// Single-file receive: FilePath := the receive directory, a '\' unless it
// ends in one or in ':', and Name as given.  When that would pass 255
// characters FilePath is left empty.
void SetIncomingName(EngineRecord* Engine, std::string_view Name);
// Batch receive: FilePath := the receive directory followed by the name
// the sender sent, made safe to create there whatever the sender put in
// it: only its last component, no separators, drives, control characters
// or dot names, in upper case, with the name cut to 8 characters before
// its first dot and the extension, dot included, to 4.  When that would
// pass 255 characters FilePath is left empty.  A name that comes out as
// the activity log's, in the current directory, takes the first free name
// of RenameToFreeName (reported as 19910, which leaves LastStatus 0), or,
// when none is free, leaves FilePath empty with 19911.
void SetReceivedName(EngineRecord* Engine, std::string_view SentName);

// The default NextFileHook: true and the next match of SearchMask in Name
// (the mask's directory followed by the matched name), in the directory's
// order; false at the end, with 9906 (no match, or no further one), 9905
// (the mask's directory does not exist), 9916 (no mask) or the DOS error
// of the search in LastStatus.  A match whose path would pass 255
// characters cannot be opened: it is reported (10003), logged as a skipped
// transmit under as much of its path as fits, and passed over.
bool NextMatchingFile(EngineRecord* Engine, String255& Name);

// S without trailing characters up to the blank and without leading
// characters up to the blank or '0': "  0017 " gives "17", "000" "".
String255 TrimNumber(std::string_view S);
// Exactly 12 octal digits, most significant first, zero-filled.
ShortString<12> LongToOctal(uint32_t Value);
// S read as octal after TrimNumber; 0 when it holds anything but 0 to 7 or
// its value does not fit a signed 32-bit number (2147483647 is
// "17777777777").  Times in the batch headers are read with it.
int32_t OctalToLong(std::string_view S);

// Packed DOS date and time (date in the high word) to seconds since 1970,
// without a time-zone correction.  A date the calendar does not hold gives
// 0; a moment past the reach of 32 bits gives the largest value.
int32_t DosTimeToUnix(uint32_t Packed);
// Seconds since 1970 to the packed DOS date and time; an odd second becomes
// the even one below it, and a moment before 1980 the first one DOS holds.
uint32_t UnixToDosTime(int32_t Secs);
