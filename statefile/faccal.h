#pragma once
// The factory calibration: the instrument (firmware "3.0" and later) keeps
// a complete "calfile04" image in its flash, its length in three bytes at
// address 65536 (most significant first) and the file from 65539. The
// download copies it into "FacCal.cal" in the data folder; from then on it
// is an ordinary calibration file.
#include <cstdint>

namespace statefile {

inline constexpr int32_t kFlashLengthAddress = 65536;
inline constexpr int32_t kFlashImageAddress = 65539;
inline constexpr int32_t kFlashBlockBytes = 250;
inline constexpr int32_t kFlashImageMaxBytes = 1000000;

inline constexpr char kFactoryCalFirmware[] = "3.0";   // first firmware with the cal in flash
inline constexpr char kFactoryCalRestoreFirmware[] = "2.0";  // FacCal.cal restored from here on

// The start-up's condition: firmware "3.0" or later (compared as numbers), an
// instrument connected, not demo mode, and no "FacCal.cal" yet.
bool FactoryCalDownloadDue();

// Reads the image block by block ("p" reads) and writes "FacCal.cal"
// through a temporary file. The file is kept only when the length is
// 1..1000000 bytes, every block came and the image reads as a calibration
// file; otherwise "Factory cal data appears corrupt. Aborting cal read." is
// shown and no file is left. A length that cannot be read at all ends the
// download silently. showProgress drives the start-up progress bar.
void ReadFactoryCalFromFlash(bool showProgress);

}  // namespace statefile
