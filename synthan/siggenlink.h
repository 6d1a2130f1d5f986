#pragma once
// Synthan's engine below the automation class: the VexaSource generator's
// USB link and command set, the data load and levelling words, and the point
// records.
//
// The generator sits behind the same FT240X bridge as the analyser. Synthan
// reuses the analyser link's open, close, port cycle and purge (link/link.h,
// Synthan's build) and adds a write that sends a whole command in one driver
// call, a block read, a recovery without waits and the trigger sender. Every
// command is one write; only "Q", "P", "V" and "Y9" are answered.
//
// Level words come from the two levelling tables in the generator's EEPROM
// (169 records of 35 sign-magnitude values, tenths of a dB), read by
// SigGenLoadData right after the generator is opened.
#include <cstdint>
#include <functional>
#include <string>

#include "link/link.h"
#include "link/synth.h"
#include "platform/state.h"

inline constexpr char kSigGenDescription[] = "VexaSource Series Agile Synthesizer";
inline constexpr uint32_t kGeneratorPointTable = 1024;
inline constexpr uint32_t kCwPointSlot = 130064;
inline constexpr uint32_t kBandChangeTable = 130080;
inline constexpr int32_t kSigGenLevelPoints = 169;
inline constexpr int32_t kSigGenLevelRecordBytes = 70;
inline constexpr double kSigGenOffsetHz = 4100000.0;

// The generator's 14-byte point record a(1)..a(14) at [0..13]: the source
// record of link/synth.h with its level words filled in.
using SigGenPointRecord = SourcePointRecord;

// The link state of one client (the handle itself is Link().UsbHandle).
struct SigGenLinkState {
  std::string DeviceId;          // description or serial of the last successful open
  bool DeviceIdIsSerial = false;
  uint32_t LastWritten = 0;      // bytes of the last write
  uint32_t LastDelivered = 0;    // bytes of the last driver read
  uint32_t Total = 0;            // bytes the current block read collected
  uint32_t LastStatus = 0;       // driver status of the last call
  bool TimeOut = false;          // the read in progress timed out
  bool Error = false;            // ... or failed
  int16_t TriggerModeNew = 0;    // requested trigger mode: 0, 1, 2
  int16_t TriggerMode = 0;       // the mode last sent
  uint32_t WriteFailures = 0;    // writes that failed after their retry
  // The point table and the band-change table hold the frequency plan as
  // its last load wrote it (PlanKey identifies that plan). Every other write
  // into either table (hops, level sweeps, modulation and complex tables)
  // and every open clears it, so the next sweep of the plan loads it again.
  bool TablesHoldPlan = false;
  uint64_t PlanKey = 0;
};
inline SigGenLinkState& SigGenLink() { return platform::ModuleState<SigGenLinkState>(); }

// The generator's EEPROM data, empty until the first complete load.
struct SigGenDataState {
  std::string SigGenLevelTable1;  // 169 x 70 bytes from 8152
  std::string SigGenLevelTable2;  // 169 x 70 bytes from 20224
  std::string SigGenDataBlock3;   // 7002 bytes from 1150
  std::string SigGenDataBlock4;   // 7002 bytes from 32256
};
inline SigGenDataState& SigGenData() { return platform::ModuleState<SigGenDataState>(); }

// The data load's progress bar (the "Initialising" window's ProgressBar1,
// 0..100); Synthan's library points it at its build of that window.
struct SigGenHooks {
  std::function<void(float)> Progress;
  std::function<void(bool)> ShowProgress;  // shown without waiting / hidden
};
SigGenHooks& SigGenProgressHost();

// ------------------------------------------------------------ link
// UsbOpen / UsbOpenSerial that also remember the id for SigGenQuickRecover.
std::string SigGenUsbOpen(const std::string& description);
std::string SigGenUsbOpenBySerial(const std::string& serial);
// The whole command in one driver write; on a failure SigGenQuickRecover and
// one more write. "OK" or "Error".
std::string SigGenUsbWrite(const ByteString& command);
// Collects n bytes; each pass asks only for what is still missing, so a read
// never takes the start of the next reply. Ends at n bytes, on a pass that
// brings nothing (time-out) or on a driver error; returns what it collected.
ByteString SigGenUsbRead(int32_t n);
// Cycles the port, closes the old handle (a cycled handle is dead) and
// re-opens by the remembered id, then purges. No waits.
void SigGenQuickRecover();
// Purge, 20 ms, presence probe; sends "YT" TriggerModeNew when present, else
// shows "No Response" titled "Trigger mode".
void SigGenSetTrigger();
// CheckInstrument (link/link.h) is Synthan's own in this build: "Q" through
// SigGenUsbWrite/SigGenUsbRead, re-open by kSigGenDescription and a second
// probe; sets Link().InstrumentNotFound.

// ------------------------------------------------------------ data load and levelling
// Fills the four blocks (480 requests: 169 + 169 + 70 + 1 + 70 + 1). A 70-byte read that stays short is
// asked again up to three times; then the load stops, returns false and the
// blocks keep what they held.
bool SigGenLoadData();
// The 14-bit level word for f (Hz) and level (dBm) from table 1 (table == 1)
// or table 2. Raises rt error 5 when no load has filled the table.
int16_t SigGenLevelWord(double f, float level, int16_t table);
// One record's word: k = +1 for table 1, -1 for table 2. Clamped to 0..16383.
int16_t LevelRecordWord(const std::string& record, float level, int16_t k);

// ------------------------------------------------------------ point records
// Bytes of one point record in the generator's memory.
inline constexpr int32_t kPointRecordBytes = 14;
// The second synthesizer's level of every plan and mode point, dBm.
inline constexpr float kSecondSynthLevelDbm = 3.0f;
// count records from address, 14 bytes apart, f = start + i step, second
// synthesizer at f + offset (spur windows moved). These three writers send
// every record and return whether each write went out (after its retry).
// A write anywhere but the CW slot clears TablesHoldPlan.
bool SigGenLoadPoints(int32_t address, int32_t count, double start, double step, double offset,
                      float level, float secondLevel);
// An FM table of n points around fc with peak deviation dev.
bool SigGenLoadFmTable(int32_t address, int32_t n, double fc, double dev, double offset, float level,
                       float secondLevel);
// The parked point (193 MHz at -25 dBm) at the CW slot; no "YI".
bool SigGenStandbyPoint();
// The "Y9" reply AND 5; -1 when no byte came or the reply did not frame.
int16_t SigGenLockByte();

// The second synthesizer's frequency for f after the spur windows.
double SigGenSecondFrequency(double f, double offset);
// The 19-byte "W" command of one record at address.
ByteString SigGenPointCommand(int32_t address, const SigGenPointRecord& a);
