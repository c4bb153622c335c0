/*
 * Turns a status code into readable text. Two compile-time checks guard the length and order of a
 * constant table; the lookup strips the non-fatal offset, bisects the table and falls back to a
 * text with the number when no entry matches. LastStatus is defined here too, but the lookup works
 * on its argument alone and neither reads nor changes it.
 */
#include <algorithm>
#include <charconv>
#include <iterator>

#include "support/status.h"

// Mutable and shared across the program: whoever needs a result later must copy it before another
// operation stores its own.
uint16_t LastStatus = StatusOk;

namespace {

// Codes are stored without the non-fatal offset, since the lookup compares them with a remainder
// below NonFatalOffset; an entry at or above it could never match.
struct StatusEntry {
  uint16_t Code;
  // Points at a string literal, which lives as long as the program, so nothing is owned or freed.
  const char* Message;
};

// In ascending order of code, so that the lookup can bisect.
constexpr StatusEntry StatusTable[] = {
    {StatusOk, "Ok"},
    {StatusFileNotFound, "File not found"},
    {StatusPathNotFound, "Path not found"},
    {StatusTooManyOpenFiles, "Too many open files"},
    {StatusAccessDenied, "File access denied"},
    {StatusInvalidHandle, "Invalid file handle"},
    {StatusOutOfMemory, "Insufficient memory"},
    {StatusInvalidDrive, "Invalid drive"},
    {StatusNoMoreFiles, "No more files"},
    {StatusReadPastEnd, "Attempt to read beyond end of file"},
    {StatusDiskFull, "Disk is full"},
    {StatusFileNotAssigned, "File not Assigned"},
    {StatusFileNotOpen, "File not open"},
    {StatusNotOpenForInput, "File not open for input"},
    {StatusNotOpenForOutput, "File not open for output"},
    {StatusInvalidFormat, "Invalid format for packed window"},
    {StatusFileTooLarge, "File too large (2 GiB or more)"},
    {StatusWriteProtected, "Disk is write-protected"},
    {StatusUnknownUnit, "Unknown disk unit"},
    {StatusDriveNotReady, "Drive is not ready"},
    {StatusUnknownCommand, "Unknown command"},
    {StatusDataError, "Data error"},
    {StatusBadRequestLength, "Bad request structure length"},
    {StatusSeekError, "Seek error"},
    {StatusUnknownMedia, "Unknown media type"},
    {StatusSectorNotFound, "Disk sector not found"},
    {StatusOutOfPaper, "Printer is out of paper"},
    {StatusWriteFault, "Device write error"},
    {StatusReadFault, "Device read error"},
    {StatusGeneralFailure, "General failure"},
    {StatusNoPortSlot, "Cannot open port, no slots available"},
    {StatusOverrun, "UART receiver overrun"},
    {StatusParityError, "UART receiver parity error"},
    {StatusFramingError, "UART receiver framing error"},
    {StatusInt14TransmitFailed, "Int14 transmit failed"},
    {StatusInt14ReceiveFailed, "Int14 receive failed"},
    {StatusBlockShort, "Block shorter than requested"},
    {StatusBufferFull, "No room for new char in buffer"},
    {StatusBufferEmpty, "No characters to get"},
    {StatusTimeout, "Timed out waiting for data"},
    {StatusStringShort, "String shorter than requested"},
    {StatusStringTooLong, "String longer than 255"},
    {StatusUserAbort, "User aborted while waiting"},
    {StatusTableFull, "No room in table to add new entry"},
    {StatusNoModemCommand, "Modem - no command registered"},
    {StatusEventFileError, "Failed to open or write to the event file"},
    {StatusTraceFileError, "Failed to open or write to the trace file"},
    {StatusBadPortNumber, "Out-of-range port number"},
    {StatusOutOfRange, "General out-of-range error"},
    {StatusPortNotOpen, "Port not open"},
    {StatusBadBaud, "Bad baud rate for this device"},
    {StatusProgrammingError, "General programming error"},
    {StatusNoDeviceLayer, "No device layer installed"},
    {StatusNoUart, "No UART at this address"},
    {StatusBadParity, "Bad parity option for this device"},
    {StatusNoEndOfList, "No end of list marker found in file list"},
    {StatusNotBuffered, "Operation only allowed on buffered ports"},
    {StatusNotSupported, "Function not supported by device-layer"},
    {StatusInitFailed, "Xmodem init failed"},
    {StatusInitCancelled, "Xmodem init was canceled on request"},
    {StatusCancelRequested, "Cancel requested"},
    {StatusDuplicateBlock, "Duplicate block received"},
    {StatusSequenceError, "Wrong block number received"},
    {StatusDirNotFound, "Directory not found in protocol transmit"},
    {StatusNoMatchingFiles, "No matching files in protocol transmit"},
    {StatusLongPacket, "Long packet received during protocol"},
    {StatusEndOfFile, "End of transmitted file"},
    {StatusHandshakeInProgress, "Protocol handshake in progress"},
    {StatusFileRenamed, "Incoming file was renamed"},
    {StatusFileExists, "Incomming file already exists"},
    {StatusBadFileSize, "Header has bad file size"},
    {StatusBadDateTime, "Header has bad date/time"},
    {StatusUnexpectedChar, "Unexpected char during protocol"},
    {StatusBlockCheckError, "Incorrect CRC or checksum received"},
    {StatusNoSearchMask, "No search mask specified for transmit"},
    {StatusNoFileName, "No filename specified for receive"},
    {StatusAsciiReceiveEsc, "ASCII receive - Press <ESC> to end"},
    {StatusFileRejected, "Received file rejected"},
    {StatusTooManyErrors, "Too many errors received during protocol"},
    {StatusGotCrcE, "Zmodem - got CrcE DataSubpacket"},
    {StatusGotCrcW, "Zmodem - got CrcW DataSubpacket"},
    {StatusGotCrcQ, "Zmodem - got CrcQ DataSubpacket"},
    {StatusGotCrcG, "Zmodem - got CrcG DataSubpacket"},
    {StatusGarbage, "Zmodem - got garbage from remote"},
    {StatusSkipFile, "Zmodem - skip file"},
    {StatusBadFilePosition, "Zmodem - bad file position"},
    {StatusFileDoesNotExist, "Zmodem - specified file does not exist"},
    {StatusCantOverwrite, "Zmodem - not allowed to overwrite file"},
    {StatusNoHandshake, "Zmodem - never got proper handshake"},
    {StatusModemDataError, "Unexpected data in modem result"},
    {StatusModemConnect, "Modem response - CONNECT"},
    {StatusModemRing, "Modem response - RING"},
    {StatusModemNoCarrier, "Modem response - NO CARRIER"},
    {StatusModemNoDialtone, "Modem response - NO DIALTONE"},
    {StatusModemBusy, "Modem response - BUSY"},
    {StatusModemNoAnswer, "Modem response - NO ANSWER"},
    {StatusModemRinging, "Modem response - RINGING"},
    {StatusModemVoice, "Modem response - VOICE"},
    {StatusModemError, "Modem returned error (or other misc errors)"},
    {StatusUnknownCompression, "Unknown compression method"},
    {StatusEncrypted, "Cannot extract, file is encrypted"},
    {StatusBadArchiveCrc, "Bad CRC, file is probably corrupted"},
    {StatusCantCreateOutput, "Unable to create output file"},
    {StatusBadLzhFormat, "Bad LZH file format"},
    {StatusNotLzh, "Not an LZH file"},
    {StatusNotZip, "Not a ZIP file"},
};

// Adding or removing an entry fails the build until this count changes with it, which catches a
// line lost in an edit.
static_assert(std::size(StatusTable) == 106);

// Stops at the first neighbouring pair that does not rise. Equal codes fail as well: 2, 3, 3 is
// rejected at i = 2, so no code can have two messages.
constexpr bool InAscendingOrder() {
  for (std::size_t i = 1; i < std::size(StatusTable); ++i)
    if (StatusTable[i - 1].Code >= StatusTable[i].Code) return false;
  return true;
}
// lower_bound needs sorted input and does not check it; an entry out of place could make listed
// codes look unknown.
static_assert(InAscendingOrder());

}  // namespace

String255 StatusMessage(uint16_t Code) {
  // A condition raised as StatusTimeout + NonFatalOffset leaves StatusTimeout here and so finds
  // the same message as the plain code.
  const uint16_t Base = Code % NonFatalOffset;
  // Finds the first entry whose code is not below Base, in about seven comparisons for 106
  // entries. The comparator takes the entry first and the number second because lower_bound passes
  // them in that order.
  auto entry = std::lower_bound(std::begin(StatusTable), std::end(StatusTable), Base,
                                [](const StatusEntry& e, uint16_t code) { return e.Code < code; });
  // A Base above the last code gives the end iterator, which must be ruled out before it is
  // dereferenced. A Base in a gap lands on the next higher entry: between codes 5 and 12, a Base
  // of 7 stops at 12 and fails the equality test.
  if (entry != std::end(StatusTable) && entry->Code == Base) return String255(entry->Message);

  // The unknown-code text carries the full code, offset included, so that a
  // raised non-fatal condition stays recognisable.
  char digits[8];
  // The largest uint16_t, 65535, has five digits, so eight characters suffice and the error field
  // needs no test.
  auto end = std::to_chars(digits, digits + sizeof digits, Code).ptr;
  String255 text("Unknown error code ");
  // to_chars writes no terminating zero, so the length comes from the end pointer: Code 207 gives
  // end - digits = 3.
  text += std::string_view(digits, static_cast<std::size_t>(end - digits));
  return text;
}
