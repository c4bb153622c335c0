#pragma once
// Whether a shorter file here is the start of the file the sender offers:
// only then may crash recovery carry on from its end.

#include <cstdint>

#include "zmodem/zmodem_record.h"

// Asks the sender (ZCRC with LocalSize in its position field) for the
// CRC-32 of the first LocalSize bytes of its file and compares it with
// that of the local file FilePath.  True only when they agree; false when
// they differ or the sender gives no answer, with LastStatus 0, or when
// the exchange was cancelled, with the cancel's status.
bool SenderHasLocalStart(ZmodemRecord* Engine, int32_t LocalSize);
