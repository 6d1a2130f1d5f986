#pragma once
// Small instrument operations that build no point tables: the CW (time)
// sweep dwell "Y6" and its temporary change while calibration standards are
// measured, the single receiver readings "YU", the start-up receiver set-up
// "YR", and the reduction of a low-frequency receiver block (16 samples of
// the IF tone) to one complex value through a fixed low-pass filter.
//
// The "Y6" time word is ms x 1093.7 to nearest in 16 bits. The dialogs allow
// up to 60 ms, which would need 65622: the word saturates at 65535 (about
// 59.92 ms) instead of overflowing its two bytes.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/state.h"

inline constexpr float kCwTimeMinMs = 0.5f;
inline constexpr float kCwTimeMaxMs = 60.0f;
inline constexpr float kCwTimeCalMs = 0.7f;   // dwell while standards are measured
inline constexpr float kCwTimeOffMs = 10.0f;  // stored when the CW sweep is switched off
inline constexpr double kCwWordsPerMs = 1093.7;
inline constexpr int32_t kCwWordMax = 65535;
inline constexpr int32_t kBlockFilterTapCount = 17;

struct CwTimingState {
  CwTimingState();
  float SavedCwTime = 0;  // ms, the user's time while the calibration time is in force
  // Low-pass filter of the block readings. Built here already, so a block
  // read before InitFreqLevel is still decoded; InitFreqLevel rebuilds the
  // same taps.
  std::array<double, kBlockFilterTapCount> BlockFilterTaps{};
};
CwTimingState& CwTiming();

// What SetCwTimePerPoint needs of the windows. Timer1 itself is switched
// through Form1Host (senders.h). Unset hooks do nothing; Timer1Enabled unset
// reads as off.
struct CwTimingHooks {
  std::function<bool()> Timer1Enabled;  // the temperature timer is running
  // The CW-time boxes, each installed by its own window: the calibration
  // window's Text7 and the enhancement dialog's Text3 ("CW mode time
  // (0.5 - 60 ms/pt)").
  std::function<void(const std::string& text)> ShowCalCwTime;
  std::function<void(const std::string& text)> ShowEnhanceCwTime;
};
CwTimingHooks& CwTimingHost();

// The "Y6" word of a dwell: nearest(ms x 1093.7), ties to even, at most 65535.
int32_t CwTimeWord(float ms);

// on: ms limited to 0.5..60 (a value that is not a number counts as 0.5),
// "Y6", 1, word; CWMode and CWTimePerPoint follow. Off: "Y6", 0, 10938 and
// 10 ms. Timer1 is off during the exchange and then as it was; CWTimeLoaded
// and the CW-time boxes show the result.
void SetCwTimePerPoint(bool on, float ms);
// In CW mode only: keeps the user's time and sets 0.7 ms / puts it back.
void ApplyCalCwTime();
void RestoreCwTime();

// "YU" and one record at the current output point, scaled with IFBWIndex,
// under the counted-reply guard. False (outputs left as they were) when the
// record came back short or the reply did not frame.
bool ReadCwIncident(double& re, double& im);  // a1
// b2; TavrinLink's build sends "Y0Y1" and reads its two words instead.
bool ReadCwReceived(double& re, double& im);
// b2 / a1, and the magnitude of b2 itself (not of the ratio).
bool ReadCwRatio(double& re, double& im, double& magnitude);

// One 128-byte block: 16 samples (real word, imaginary word), scaled as
// bandwidth index 2 at least, filtered and summed in quadrature. The third
// value is not used. A block shorter than 128 bytes is a subscript error; an
// index above 10 a division by zero.
void ScaleBlockReading(std::span<const uint8_t> block, int16_t bandwidthIndex, double unused,
                       double& re, double& im);

// The reduction above hears only the tone of 8 values a period in the
// interleaved run (the quadrature sums); a block's 32 values are that tone,
// offsets the reduction cancels, and noise. A byte shifted or inverted
// inside the block leaves values off that tone, often still decoding to a
// reading in range: the check fits the tone and the two offsets to the
// block's raw counts and holds every value within kBlockFitFloorCounts +
// kBlockFitNoiseCounts x sqrt(samples) + kBlockFitPart of the tone's
// amplitude of the fit. The floor is the rounding of the counts; the noise
// term six times the receiver noise of a reading at the bandwidth (about
// 1.3 x sqrt(samples) counts); the part allows the tone's distortion. A
// corruption that stays within them moves the reading by about a
// fourteenth of that, below the noise.
inline constexpr double kBlockFitFloorCounts = 4;
inline constexpr double kBlockFitNoiseCounts = 8;
inline constexpr double kBlockFitPart = 0.02;
// Samples of a block reading: bandwidth index 2 at least. An index above 10
// counts as 0 (no block fits).
int32_t BlockSamples(int16_t bandwidthIndex);
// False when the block's values do not fit one tone, or when a value lies
// beyond what a receiver's accumulator gives (kReadableLimit, pointreaders.h).
// A block shorter than 128 bytes is a subscript error.
bool BlockSamplesFit(std::span<const uint8_t> block, int16_t bandwidthIndex);

void InitFreqLevel();  // builds BlockFilterTaps
void SendInitYR();     // "YR" and the word 4736848 twice; no reply
