#pragma once
// The instrument simulator: a firmware-level model of the KX52-86-17R that
// sits behind the FT_* layer as a virtual device (platform/ftdevice.h).
//
//   simulator::Simulator sim;                 // the virtual USB device
//   sim.instrument().SetDut(simulator::dut::Attenuator(10));
//   platform::SetDeviceProvider(&sim);        // the link now talks to it
//   ... run the program's own code ...
//   sim.instrument().Log();                   // what the host sent
//   sim.instrument().SweepTruth();            // what each point really was
//
// The firmware keeps its own state from the commands it receives: the point
// table and segment table in its word memory (frequencies are recovered from
// the synthesizer words of the "B" records), bandwidth, levels, trigger,
// direction, CW time, the EEPROM image and the flash file. Point records are
// computed from the device under test and the error boxes, then scaled to the
// raw receiver words that the host's point readers undo. Sweep records become
// readable as platform::clock time passes.
//
// Adding a command: one row in the command table of firmware.cpp (head,
// length function, handler) and the handler itself.
//
// One thread drives a simulator, as one thread drives the link; a TavrinLink
// test with several client threads gives each its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftdevice.h"
#include "simulator/circuits.h"

namespace simulator {

inline constexpr char kModel[] = "KX52-86-17R";
inline constexpr uint64_t kDefaultNoiseSeed = 52861701;

// Settings the firmware holds, as the commands left them.
struct FirmwareState {
  int ifbwIndex = 0;                 // "YW"
  int triggerMode = 0;               // "YT": 0 free run, 1 + edge, 2 - edge, 4 manual ("D")
  bool reverse = false;              // "YM" (true) / "YL": direction of the single readings
  bool cwTimeOn = false;             // "Y6" mode byte
  int cwTimeWord = 10938;            // "Y6" time word, ms x 1093.7
  int extraSettling = 0;             // "Yd"
  int levelMode = 1;                 // "N" mode byte
  int downloadMode = 0;              // "YA" byte
  int returnToStart = 0;             // "Y9" byte: 1 = back to the first point after a sweep
  int sweepCount = 0;                // "YN" value
  uint32_t outputAddress = 256;      // word address of the point the output and "YU" use
  bool tableRunning = false;         // a generator table or hop ("YB", "X", "YD", "YR") runs;
                                     // "YA" 0, "YI" and the probe "Q" end it
  int phaseWord = 0;                 // "YQ"
  int receiverSetup = 0;             // 'e' or 'E' of the last "Ye" / "YE"
  bool receiverInitialised = false;  // start-up "YR" seen
};

// What one synthesizer makes of its seven register words.
struct SynthOutput {
  double vcoHz = 0;
  double outHz = 0;     // 0 when the words are not a valid setting
  bool locked = false;  // the sub-band word's sub-band reaches vcoHz
  double tuning = 0;    // place in that sub-band's range, -1..1 when locked
};

// One point record of the instrument's memory, as the firmware reads it.
struct PlanPoint {
  uint32_t address = 0;  // word address of the record
  double fHz = 0;        // the RF synthesizer's output; 0 if its words are invalid
  SynthOutput rf, lo;
  double receiverHz = 0;  // the receivers' tuning: the LO less the 1337500 Hz IF
  // The receivers see the source: both loops locked, tuned within reach.
  bool Heard() const;
  bool lowFreq = false;  // flags word bit 1: sent in block form
  bool rfOn = false;     // DAC field 1001 means RF off
  int attCode = 0;       // band/change word bits 0..3
  int dacWord = 0;       // flags word bits 4..15
  double levelDbm = 0;   // output level those give (meaningful when rfOn)
  int ifbwIndex = 0;     // bandwidth the point is measured with
};

struct Receivers {
  Complex a1, a2, b1, b2;
};

// What one sweep point really was.
struct PointTruth {
  int point = 0;  // position in the sweep, from 1
  PlanPoint setting;
  SParams dut;       // the device under test
  SParams measured;  // what the switch-corrected ratios see (8-term embedding)
  ErrorBoxes error;
  Receivers forward;  // receiver values sent (noise and full scale included, before quantising)
  Receivers reverse;  // only for "A" sweeps
  bool hasReverse = false;
};

// A point record ("B", 60 bytes) or a source record ("W", 14 bytes) of table
// memory, decoded from its own bytes as it arrived: later records of a table
// may overlap it in memory (a 14-word table of "B" records), so the memory
// no longer shows it whole.
struct MemoryRecord {
  bool present = false;  // the entry is such a record
  bool source = false;   // "W" source record: frequency and level words
  uint32_t address = 0;  // word address
  double fHz = 0;        // output frequency; 0 when its words give none
  double loHz = 0;       // LO synthesizer frequency
  int dacWord = 0;       // levelling DAC word (a source record's level word)
  int attCode = 15;      // attenuator code ("B" only; source records none)
  bool rfOn = false;
  double levelDbm = 0;   // the output level those give
};

struct LogEntry {
  uint32_t timeMs = 0;  // platform::clock when the command was complete
  std::string bytes;    // the command's bytes; empty for a note
  std::string note;     // an event: noise seed, unplug, unknown byte, ...
  MemoryRecord record;  // for "B" and 14-byte "W" commands
};

// Keeps a transaction log bounded: once it holds twice `limit` entries the
// oldest are dropped down to `limit`, so it always holds at least the last
// `limit` (0: unbounded, as tests read the whole log).
inline void AppendToLog(std::vector<LogEntry>& log, size_t limit, LogEntry entry) {
  log.push_back(std::move(entry));
  if (limit != 0 && log.size() >= 2 * limit)
    log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(limit));
}

// Output level model of the source: the levelling table the default EEPROM
// carries is computed from it, so a generator of EEPROM images uses it too.
double MaxLevelDbm(double fHz);
double OutputLevelDbm(double fHz, int dacWord, int attCode);
// |b2| of a flush thru per square root of a milliwatt at the port-1 cable
// end, noiseless: what the factory's sensor table is made from.
double ThruB2PerRootMilliwatt(const ErrorModel& model, double fHz);
// Identity records, VCO band tables, levelling table, sensor table and unity
// factory corrections of a healthy instrument, with a valid checksum.
std::vector<uint8_t> DefaultEepromImage();
// The same with the factory instrument's normalisation (FactoryNormalisation
// at 2 GHz + 40 MHz k) in its factory correction records.
std::vector<uint8_t> FactoryEepromImage();

// ------------------------------------------------------------------ bench
// What stands around the instrument: the external LO source, what is
// connected to the ports, and the devices measured by level. Levels are at
// the cable ends (the port-1 output is what the levelling model gives into
// a matched load; a wave of P dBm arriving at port 2 reads P through the
// EEPROM's sensor table).

struct ExternalLo {
  double fHz = 0;
  double levelDbm = 0;
  bool on = false;
};

// An amplifier: small-signal gain and matches, compressing to a chosen
// output P1dB (a Rapp curve), with AM-to-PM that grows with compression.
struct AmplifierModel {
  double gainDb = 20;
  Complex s11 = 0.1, s22 = 0.12;
  double isolationDb = 40;   // |S12| below 0 dB
  double p1dbOutDbm = 10;    // output level where the gain is 1 dB down
  double smoothness = 2;     // Rapp exponent
  double amPmDegPerDb = 4;   // phase advance per dB of gain compression
};

// A mixer: RF port, LO port and IF port. The IF at |f_RF - f_LO| (LO above
// or below the RF alike), down by the conversion loss, compressing on the
// RF input level; leakage between every pair of ports.
struct MixerModel {
  double lossDb = 6.5;              // conversion loss at 1 GHz RF
  double lossSlopeDbPerGHz = 0.4;   // its rise with the RF frequency
  Complex rfMatch = 0.18, ifMatch = 0.22;
  double p01InDbm = -4;             // RF input level of 0.1 dB compression
  double p1InDbm = 4;               // ... and of 1 dB compression
  double loToIfDb = 32, loToRfDb = 38, rfToIfDb = 26;  // isolations
};

// The set-ups the prompts ask for, as the user connects them.
enum class Connection {
  kDut,            // the device under test of SetDut between the ports
  kCablesJoined,   // the two test cables joined: a flush thru
  kSensorOnPort1,  // a matched power sensor on the port-1 cable; port 2 open
  kLoCableOnPort2, // the external LO source's cable into port 2; port 1 open
  kMixerIfOnPort2, // mixer RF port on port 1, IF port on port 2, LO from the source
  kMixerRfOnPort2, // mixer RF port on port 2, LO from the source; port 1 open
  kAmplifier,      // the amplifier, input on port 1
};

// Conversion loss of the mixer model at an RF frequency and input level
// (dB, compression included); the compression alone.
double MixerCompressionDb(const MixerModel& m, double rfInDbm);
double MixerConversionLossDb(const MixerModel& m, double fRfHz, double rfInDbm);
// The RF input level (dBm) where the compression, against that at
// firstDbm, reaches db: the compression points the test windows find when
// their first level step is firstDbm.
double MixerCompressionPointDbm(const MixerModel& m, double firstDbm, double db);
// The amplifier's gain (dB) and phase shift (degrees) at an input level.
double AmplifierGainDb(const AmplifierModel& a, double inDbm);
double AmplifierPhaseDeg(const AmplifierModel& a, double inDbm);
// The amplifier's AM-to-PM conversion at input level r as the test windows
// measure it: the phase change per dB of output power over the 2 dB step up
// to r (degrees per dB).
double AmplifierAmPmConversion(const AmplifierModel& a, double inDbm);

// A fault of the link between the instrument and the host, placed at byte
// `at` of the records of sweep `sweep` (sweeps counted from 1 since the
// simulator was made, "F" and "A" alike; record bytes from 0 in each sweep).
struct LinkFault {
  enum Kind {
    kInsert,     // `bytes` appear before that byte
    kDrop,       // `count` bytes from there never arrive
    kCorrupt,    // `count` bytes from there arrive inverted
    kStall,      // from that byte on nothing arrives for `ms`
    kReadError,  // the host's read of that byte fails once with a device error
  };
  Kind kind = kInsert;
  int sweep = 1;
  size_t at = 0;
  std::string bytes;
  size_t count = 0;
  uint32_t ms = 0;
};

class Instrument {
 public:
  Instrument();
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // --- what the test or generator chooses ---
  void SetDut(Dut dut);
  void SetErrorModel(ErrorModel model);
  // Receiver noise, growing with the IF bandwidth. Each sweep reseeds from
  // seed + sweep number and logs it.
  void SetNoise(bool on, uint64_t seed = kDefaultNoiseSeed);
  // Time per point and direction in microseconds; 0 = the instrument's own
  // (settling plus samples of the bandwidth, or the "Y6" CW time).
  void SetPointTimeUs(double us);
  void SetFirmwareVersion(std::string_view version);  // the 3 characters "V" answers
  void SetTemperature(double degC);
  // The bench: the connection a user makes, the external LO source (which
  // a fake LO source sets) and the devices measured by level.
  void SetConnection(Connection connection);
  void SetExternalLo(ExternalLo lo);
  void SetAmplifier(AmplifierModel amplifier);
  void SetMixer(MixerModel mixer);
  Connection CurrentConnection() const;
  const ExternalLo& CurrentExternalLo() const;
  // What a power sensor on the port-1 cable reads (dBm) of the point being
  // output: the levelled output; -200 when the source is off or unlocked.
  double Port1SensorDbm() const;
  // The status byte "I" answers, by the frequency of the point being output
  // (unset: 7, everything locked).
  void SetLockStatus(std::function<int(double fHz)> status);
  // The byte the bare "Y9" lock query answers, by frequency (unset: 0, all
  // locked): bit 0 RF lock, 1 LO lock, 2 RF ALC, 3 LO ALC failed.
  void SetLockBits(std::function<int(double fHz)> bits);
  // Called after each command the firmware has handled (a test pulls the
  // cable at a chosen command, say).
  void OnCommand(std::function<void(const std::string& bytes)> listener);
  // A faulty source: extraDb(f, level) is added to the level a point's
  // words ask for (unset: none).
  void SetSourceError(std::function<double(double fHz, double levelDbm)> extraDb);
  // A full 65536-byte image (shorter ones are padded with 0xFF), taken as is.
  void SetEeprom(std::vector<uint8_t> image);
  // Writes bytes and keeps the checksum byte 65535 valid.
  void WriteEeprom(uint16_t address, std::string_view bytes);
  // Identity record 1..15 (11 characters at 11 x (record - 1)), space padded.
  void SetIdentityRecord(int record, std::string_view text);
  const std::vector<uint8_t>& Eeprom() const;
  // The factory calibration file the flash read "p" serves.
  void SetFlashFile(std::string_view contents);
  // An edge on the trigger input (trigger modes 1 and 2).
  void ExternalTrigger(bool risingEdge);
  // Armed until its sweep reaches its byte; a purge ends a stall.
  void InjectFault(LinkFault fault);
  // Bytes the host finds queued unasked (a late reply), after delayMs.
  void Stray(std::string_view bytes, uint32_t delayMs = 0);

  // --- the host side, used by the virtual device ---
  void Receive(const uint8_t* data, size_t n);
  size_t Available();  // releases what the clock allows, then counts
  // 0 when bytes are available now, else the ms of platform::clock until
  // the first queues (a point record, a stray reply, the end of a stall),
  // platform::kFtNothingDue when nothing is on its way.
  uint32_t MsUntilAvailable();
  size_t Take(uint8_t* buf, size_t n);
  void PurgeOutput();
  // True once when the next byte to be taken carries a read-error fault.
  bool TakeReadError();

  // --- what a test reads back ---
  const FirmwareState& State() const;
  std::vector<PlanPoint> Plan() const;  // the sweep as the segment table lays it out
  PlanPoint PointAt(uint32_t wordAddress) const;
  bool SweepActive() const;
  int SweepCount() const;  // "F" and "A" sweeps started so far
  const std::vector<PointTruth>& SweepTruth() const;  // points of the last sweep sent so far
  // The noiseless truth at a frequency (no sweep needed).
  PointTruth Expected(double fHz, double levelDbm, int ifbwIndex) const;
  const std::vector<LogEntry>& Log() const;
  std::string LogText() const;  // one line per entry, bytes in hex
  void ClearLog();
  // The log keeps the last `entries` at least and never twice as many
  // (0, the default: everything). A simulator that runs for hours, as in the
  // program's sim mode, must not grow with every command.
  void SetLogLimit(size_t entries);
  void Note(std::string text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The virtual USB device: the FT240X bridge in front of the instrument.
// The instrument as it leaves the factory: FactoryErrorModel, its tables in
// the EEPROM, and in the flash its factory calibration file (the program's
// own file of those error boxes).
void MakeFactoryInstrument(Instrument& instrument, std::string_view factoryCalFile);

class Simulator : public platform::FtDeviceProvider {
 public:
  Simulator();
  ~Simulator() override;
  Instrument& instrument();

  // Answers to FT_OPEN_BY_DESCRIPTION "FT240X USB FIFO" and "KX52-86-17R"
  // and to FT_OPEN_BY_SERIAL_NUMBER with SerialNumber(). One open handle at
  // a time, as the driver allows.
  std::unique_ptr<platform::FtDevice> Open(int by, const std::string& key,
                                           uint32_t* status) override;
  void SetSerialNumber(std::string serial);
  const std::string& SerialNumber() const;

  // Pulling the cable: open handles die (calls fail with FT_IO_ERROR) and
  // stay dead after Replug(); a new open is needed, as with the real driver.
  void Unplug();
  void Replug();
  bool Plugged() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace simulator
