#pragma once
// The VexaSource generator simulator: a firmware-level model of the USB
// signal generator behind the same FT device seam as the analyser's.
//
//   simulator::Generator gen;                 // answers its description and serial
//   platform::SetDeviceProvider(&gen);        // Synthan's link now talks to it
//   ... run Synthan's own code ...
//   gen.Cw();                                 // what the CW point would output
//   gen.LogText();                            // what the host sent
//
// The firmware parses every command by its length ("W" by its count, "YS"
// by the 8192 table bytes that follow it) and answers only "Q", "P", "V" and
// "Y9". Point records in its 128 KB memory decode back to the output
// frequency (from the register bytes and band codes) and to the output level
// (from the level word through the generator's own output-level law, the law
// its EEPROM levelling tables are computed from).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ftdevice.h"
#include "simulator/simulator.h"

namespace simulator {

inline constexpr char kGeneratorDescription[] = "VexaSource Series Agile Synthesizer";
inline constexpr int kGeneratorLevelPoints = 169;
inline constexpr int kGeneratorLevelValues = 35;
// EEPROM addresses of the generator's blocks.
inline constexpr uint32_t kGenDataBlock3 = 1150;
inline constexpr uint32_t kGenLevelTable1 = 8152;
inline constexpr uint32_t kGenLevelTable2 = 20224;
inline constexpr uint32_t kGenDataBlock4 = 32256;
inline constexpr uint32_t kGenMemoryBytes = 131072;

// Frequency of levelling point i (1..169), Hz.
double GeneratorLevelPointHz(int i);
// The output-level law: dBm out of the output synthesizer for level word w
// (falls as w rises), and of the second synthesizer (rises with w).
double GeneratorLevel1Dbm(double fHz, double word);
double GeneratorLevel2Dbm(double fHz, double word);
// A 65536-byte EEPROM: identity blocks (serial in block 2, hardware id in
// block 15), data blocks 3 and 4, the two levelling tables.
std::vector<uint8_t> GeneratorEepromImage(const std::string& serial, const std::string& hardwareId);

// One 14-byte point record decoded.
struct GeneratorPoint {
  double fHz = 0;        // output synthesizer, 0 when its band code is unknown
  double secondHz = 0;   // second synthesizer
  int level1Word = 0, level2Word = 0;
  double levelDbm = 0;   // output level the first word gives at fHz
  double secondLevelDbm = 0;
  int rfCode = 0, loCode = 0;  // control bytes
};
GeneratorPoint DecodeGeneratorRecord(const uint8_t* record14);

struct GeneratorState {
  int triggerMode = 0;           // "YT"
  int runMode = 0;               // "YA" byte
  int phaseWord = 0;             // "YQ"
  uint32_t outputAddress = 130064;  // "YI"
  // The running table: its command ("YB", "Yb", "X", "x", "YD", "Yd", "YR"),
  // start, count, and the dwell in microseconds it gives.
  std::string table;
  uint32_t tableStart = 0;
  int tableCount = 0;
  int tableDwellUs = 0;
  int hopPhase1 = 0, hopPhase2 = 0;  // "YR"
  bool externalAm = false;           // "YS"
  std::vector<int> externalAmTable;  // 4096 words
  bool externalFm = false;           // "Z"
  std::string fmRegisters;           // the 4 register bytes
  uint32_t fmScale = 0;
  int initialised = 0;               // "H" count
};

class Generator : public platform::FtDeviceProvider {
 public:
  Generator();
  ~Generator() override;

  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key, uint32_t* status) override;
  void SetSerialNumber(std::string serial);
  const std::string& SerialNumber() const;
  void Unplug();
  void Replug();
  bool Plugged() const;

  // --- test choices ---
  void SetLockByte(int byte);          // what "Y9" answers (default 0)
  void SetFirmwareVersion(std::string v);
  // Replies longer than first arrive in two parts: first bytes now, the rest
  // delayMs later (0 = whole).
  void SplitReplies(size_t first, uint32_t delayMs);
  // The next count replies are not sent (a generator gone quiet).
  void DropReplies(int count);
  std::vector<uint8_t>& Eeprom();

  // --- what a test reads back ---
  const GeneratorState& State() const;
  const std::vector<uint8_t>& Memory() const;
  GeneratorPoint PointAt(uint32_t address) const;
  GeneratorPoint Cw() const { return PointAt(130064); }
  const std::vector<LogEntry>& Log() const;
  std::string LogText() const;
  void ClearLog();
  void SetLogLimit(size_t entries);  // as Instrument::SetLogLimit

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace simulator
