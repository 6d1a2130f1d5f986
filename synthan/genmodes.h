#pragma once
// Synthan's output modes: the handlers behind SetSigGen's "CW", "PHASE",
// "FM", "FMEXT", "AM" and "AMEXT", the phase word of the window's phase hop,
// the free-run trigger, the output switch-off and the identity read.
//
// Each handler checks its arguments before it sends anything, writes its
// point records or table, sends the mode commands and leaves its trace in
// the generator window (status panel 1, the bold Stop buttons, options and
// boxes; a trigger option selected here runs its click). A write that still
// fails after the link's retry ends the handler with "Error. No instrument
// found.".
//
// OnOff switches a mode on when it is "ON": upper-cased first for FM and
// AM, exactly as given for FMEXT and AMEXT. Rate "400HZ" (upper-cased)
// selects 400 Hz, anything else 1 kHz.
#include <array>
#include <cstdint>
#include <string>

#include "platform/state.h"

// Synthan's CW frequency: what the CW output runs at now, for the phase
// setting of the automation class.
struct SigGenModeState {
  double CwFrequency = 0;  // Hz, of the last accepted CW set (class or "CW" mode)
};
inline SigGenModeState& SigGenModes() { return platform::ModuleState<SigGenModeState>(); }

// Identity blocks 0..15: block i (1..15) holds the 11 EEPROM bytes from
// 11 (i - 1); block 10 then holds the firmware version. Block 0 is unused.
using SigGenIdentityBlocks = std::array<std::string, 16>;

std::string SigGenModeCW(double FreqMHz, float LevelDbm);
std::string SigGenModePhase(double FreqMHz, float PhaseOffsetDeg);
std::string SigGenModeFM(double FreqMHz, double DevKHz, float LevelDbm, const std::string& Rate,
                         const std::string& OnOff);
// LevelDbm is not used.
std::string SigGenModeFMExt(double FreqMHz, double DevKHz, float LevelDbm, const std::string& OnOff);
std::string SigGenModeAM(double FreqMHz, float DepthPct, float LevelDbm, const std::string& Rate,
                         const std::string& OnOff);
std::string SigGenModeAMExt(double FreqMHz, float DepthPct, float LevelDbm, const std::string& OnOff);
// Word divided for the output band of FreqHz above 125 MHz, undivided at
// or below.
int32_t SigGenPhaseWord(double FreqHz, int32_t Word);
// TriggerModeNew 0, sent; "Free run" of both sweep frames selected.
void SigGenTriggerFreeRun();
// The parked standby point output; "OK", or "Error. No instrument found."
std::string SigGenOutputOff();
// Presence probe, the 15 blocks (a probe after each; "No Response" titled
// "Hardware Info" stops the read), then the version into block 10. Each is
// a counted read (CountedReply::Whole): a block short of its 11 bytes or
// out of step stops the read so, and is not kept.
void SigGenReadIdentity(SigGenIdentityBlocks& Blocks);
