#pragma once
// The instrument's identity and firmware version, and the reset that loads
// its start-up tables. Start-up calls, in this order: InitInstrument, one
// more "H", ReadInstrumentIdentity, ReadFirmwareVersion.
//
// The identity block is the first 165 bytes of the EEPROM: 15 records of 11
// characters, record k at 11 (k - 1), taken as stored (no trimming).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace identity {

inline constexpr int kRecords = 15;
inline constexpr int kRecordChars = 11;
inline constexpr char kModel[] = "KX52-86-17R";
// Sibling models of the same family, which this program refuses.
inline constexpr char kSiblingModelS[] = "KX52-86-17S";
inline constexpr char kSiblingModel[] = "KX52-86-17";

// Records 1..15 at [0..14].
using Records = std::array<std::string, kRecords>;

enum class ModelCheck { ThisModel, Sibling, Foreign };
// Exact over the 11 characters, case counts. The ten-character sibling name
// also matches with its record's pad byte (blank, NUL or 0xFF) after it.
ModelCheck CheckModel(std::string_view record1);

// Characters 6..10 of record 2 read as a number (blanks ignored, reading
// stops at the first character that cannot continue a number, no digits give
// 0), taken to the nearest integer with halves to even ("-0012" is -12,
// "12.5" is 12). Beyond what five characters spell in digits, 0.
int32_t SerialNumberOf(std::string_view record2);
// Characters 1..5, "/", characters 6..10 (what there is of them).
std::string SerialNumberTextOf(std::string_view record2);

// The Hardware ID window's text: thirteen lines, each ended by CR LF;
// version stands for record 10.
std::string HardwareInfoText(const Records& records, std::string_view version);

}  // namespace identity

// "H" twice with a 500 ms pause, then the band trackers, "YR", the VCO band
// tables and the levelling, sensor and factory tables.
void InitInstrument();

// Reads the 15 records, sets serial and MainWin().SerialNumberText; in demo
// mode also the hardware information text. With an instrument it ends the
// program for a sibling or foreign model. An instrument that stops answering
// shows "No Response" and leaves serial and the texts as they were.
void ReadInstrumentIdentity(int32_t& serial);

// "0.0" when the instrument does not answer the probe, else the first 3
// characters of the "V" answer.
void ReadFirmwareVersion(std::string& version);
