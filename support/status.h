#pragma once
// The status word of the system and the codes it carries.  Every port and
// protocol operation sets LastStatus to 0 on entry and to one of these codes
// when something goes wrong; callers test it after each call.  A condition
// an engine notes and continues from is raised with NonFatalOffset added;
// the message of a code is always that of its base code (code mod 10000).

#include <cstdint>

#include "support/short_string.h"

extern uint16_t LastStatus;

// Keeps LastStatus across a scope: what runs inside it (closing a file,
// a cancel sequence, a status hook) cannot change the status the caller
// goes on to report.
class KeepStatus {
 public:
  KeepStatus() : kept_(LastStatus) {}
  ~KeepStatus() { LastStatus = kept_; }
  KeepStatus(const KeepStatus&) = delete;
  KeepStatus& operator=(const KeepStatus&) = delete;

 private:
  uint16_t kept_;
};

constexpr uint16_t NonFatalOffset = 10000;

// Success and the operating system's file-function errors.
constexpr uint16_t StatusOk = 0;
constexpr uint16_t StatusFileNotFound = 2;
constexpr uint16_t StatusPathNotFound = 3;
constexpr uint16_t StatusTooManyOpenFiles = 4;
constexpr uint16_t StatusAccessDenied = 5;
constexpr uint16_t StatusInvalidHandle = 6;
constexpr uint16_t StatusOutOfMemory = 8;
constexpr uint16_t StatusInvalidDrive = 15;
constexpr uint16_t StatusNoMoreFiles = 18;

// The run-time file layer's input/output errors.
constexpr uint16_t StatusReadPastEnd = 100;
constexpr uint16_t StatusDiskFull = 101;
constexpr uint16_t StatusFileNotAssigned = 102;
constexpr uint16_t StatusFileNotOpen = 103;
constexpr uint16_t StatusNotOpenForInput = 104;
constexpr uint16_t StatusNotOpenForOutput = 105;
constexpr uint16_t StatusInvalidFormat = 106;
constexpr uint16_t StatusFileTooLarge = 107;

// The operating system's critical errors.
constexpr uint16_t StatusWriteProtected = 150;
constexpr uint16_t StatusUnknownUnit = 151;
constexpr uint16_t StatusDriveNotReady = 152;
constexpr uint16_t StatusUnknownCommand = 153;
constexpr uint16_t StatusDataError = 154;
constexpr uint16_t StatusBadRequestLength = 155;
constexpr uint16_t StatusSeekError = 156;
constexpr uint16_t StatusUnknownMedia = 157;
constexpr uint16_t StatusSectorNotFound = 158;
constexpr uint16_t StatusOutOfPaper = 159;
constexpr uint16_t StatusWriteFault = 160;
constexpr uint16_t StatusReadFault = 161;
constexpr uint16_t StatusGeneralFailure = 162;

// The serial device and the port operations.
constexpr uint16_t StatusNoPortSlot = 2900;
constexpr uint16_t StatusOverrun = 2901;
constexpr uint16_t StatusParityError = 2902;
constexpr uint16_t StatusFramingError = 2903;
constexpr uint16_t StatusInt14TransmitFailed = 2910;
constexpr uint16_t StatusInt14ReceiveFailed = 2911;
constexpr uint16_t StatusBlockShort = 2920;
constexpr uint16_t StatusBufferFull = 2921;
constexpr uint16_t StatusBufferEmpty = 2922;
constexpr uint16_t StatusTimeout = 2923;
constexpr uint16_t StatusStringShort = 2924;
constexpr uint16_t StatusStringTooLong = 2925;
constexpr uint16_t StatusUserAbort = 2926;
constexpr uint16_t StatusTableFull = 2930;
constexpr uint16_t StatusNoModemCommand = 2931;
constexpr uint16_t StatusEventFileError = 2940;
constexpr uint16_t StatusTraceFileError = 2941;

// Setup and programming errors of the port layer.
constexpr uint16_t StatusBadPortNumber = 8900;
constexpr uint16_t StatusOutOfRange = 8901;
constexpr uint16_t StatusPortNotOpen = 8902;
constexpr uint16_t StatusBadBaud = 8903;
constexpr uint16_t StatusProgrammingError = 8904;
constexpr uint16_t StatusNoDeviceLayer = 8905;
constexpr uint16_t StatusNoUart = 8906;
constexpr uint16_t StatusBadParity = 8907;
constexpr uint16_t StatusNoEndOfList = 8909;
constexpr uint16_t StatusNotBuffered = 8910;
constexpr uint16_t StatusNotSupported = 8911;

// Protocol conditions.
constexpr uint16_t StatusInitFailed = 9900;
constexpr uint16_t StatusInitCancelled = 9901;
constexpr uint16_t StatusCancelRequested = 9902;
constexpr uint16_t StatusDuplicateBlock = 9903;
constexpr uint16_t StatusSequenceError = 9904;
constexpr uint16_t StatusDirNotFound = 9905;
constexpr uint16_t StatusNoMatchingFiles = 9906;
constexpr uint16_t StatusLongPacket = 9907;
constexpr uint16_t StatusEndOfFile = 9908;
constexpr uint16_t StatusHandshakeInProgress = 9909;
constexpr uint16_t StatusFileRenamed = 9910;
constexpr uint16_t StatusFileExists = 9911;
constexpr uint16_t StatusBadFileSize = 9912;
constexpr uint16_t StatusBadDateTime = 9913;
constexpr uint16_t StatusUnexpectedChar = 9914;
constexpr uint16_t StatusBlockCheckError = 9915;
constexpr uint16_t StatusNoSearchMask = 9916;
constexpr uint16_t StatusNoFileName = 9917;
constexpr uint16_t StatusAsciiReceiveEsc = 9918;
constexpr uint16_t StatusFileRejected = 9919;
constexpr uint16_t StatusTooManyErrors = 9920;
constexpr uint16_t StatusGotCrcE = 9925;
constexpr uint16_t StatusGotCrcW = 9926;
constexpr uint16_t StatusGotCrcQ = 9927;
constexpr uint16_t StatusGotCrcG = 9928;
constexpr uint16_t StatusGarbage = 9929;
constexpr uint16_t StatusSkipFile = 9930;
constexpr uint16_t StatusBadFilePosition = 9931;
constexpr uint16_t StatusFileDoesNotExist = 9932;
constexpr uint16_t StatusCantOverwrite = 9933;
constexpr uint16_t StatusNoHandshake = 9934;

// Modem responses.
constexpr uint16_t StatusModemDataError = 9940;
constexpr uint16_t StatusModemConnect = 9941;
constexpr uint16_t StatusModemRing = 9942;
constexpr uint16_t StatusModemNoCarrier = 9943;
constexpr uint16_t StatusModemNoDialtone = 9944;
constexpr uint16_t StatusModemBusy = 9945;
constexpr uint16_t StatusModemNoAnswer = 9947;
constexpr uint16_t StatusModemRinging = 9948;
constexpr uint16_t StatusModemVoice = 9949;
constexpr uint16_t StatusModemError = 9950;

// Archive conditions.
constexpr uint16_t StatusUnknownCompression = 9960;
constexpr uint16_t StatusEncrypted = 9961;
constexpr uint16_t StatusBadArchiveCrc = 9962;
constexpr uint16_t StatusCantCreateOutput = 9963;
constexpr uint16_t StatusBadLzhFormat = 9964;
constexpr uint16_t StatusNotLzh = 9965;
constexpr uint16_t StatusNotZip = 9966;

// The message of Code's base code, or "Unknown error code " and the full
// code in decimal when the base code has no message of its own.
String255 StatusMessage(uint16_t Code);
