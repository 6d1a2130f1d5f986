#pragma once
// TavrinLink's single-shot measurement engine: MeasureOnce runs NumAverages
// sweeps of the kind the calibration in force chooses, processes each point
// record as it arrives (read, average, correct, reference-plane delay,
// de-embed, system impedance) and leaves the raw ratios (RawData(),
// sweep/sweeploops.h), the corrected values (CorrectedData()) and, for a raw
// measurement, Remote().RawReceivers filled.
//
// Unlike the program's continuous loops it runs a fixed number of sweeps,
// draws and formats nothing, and sends no receiver set-up ("YE"/"Ye" come
// only from SetRXQMode). It answers with status texts instead of messages.
//
// One thread: the processors let the client's events run after every point
// (platform::ui::DoEvents), so another method may run mid-measurement and
// see half-updated arrays; a second MeasureOnce then answers "".
//
// Where a sweep goes wrong (no data for the time-out, or a record that came
// back short) the instrument is stopped and the link emptied, so that no
// record of that sweep is taken for a point of the next one; every sweep
// command is preceded by a purge for the same reason.
#include <cstdint>
#include <string>

// "" while a measurement runs, "No cal" without calibration or RAW request,
// else the chosen driver's text.
std::string MeasureOnce();

// The drivers: "OK", the kind's no-cal text (CalOn false) or its time-out
// text.
std::string MeasureS11Once();
std::string MeasureS21Once();
std::string MeasureS11S21Once();
std::string MeasureAllOnce();

// The block processors: each takes the whole records that are waiting, at
// most the block limit, and answers "OK". A record that came back short sets
// Link().InstrumentNotFound, which ends the measurement with the kind's
// time-out text instead of decoding misaligned bytes as the next points.
std::string RemProcessS11Block();
std::string RemProcessS21Block();
std::string RemProcessS11S21Block();
std::string RemProcessAllBlock();
std::string RemProcessAllUTBlock();
std::string RemProcessRawBlock();

// One two-port record into RawReceivers at point - 1, factory corrected
// (forward a2 += F2 forward b2, reverse a1 += F1 reverse b1) unless
// Link().CorrectionsOff; point 1 first recomputes the factory correction
// for the plan. False when the record came back short.
bool ReadRawPointAll(int16_t point, int16_t bandwidthIndex, int16_t lowFreq);

namespace measure {
// Points a processor handles per call: NumPoints / 100 to nearest (halves to
// even), at least 1.
int32_t BlockLimit(int32_t numPoints);
// The time-out of one sweep, ms: (IFBWIndex x 1000, a 16-bit product) / 4 +
// NumPoints x 10.
uint32_t TimeoutMs(int16_t ifbwIndex, int32_t numPoints);
}  // namespace measure

// The time-domain values of one corrected trace into Remote().TDResult:
// 0 when they are valid (computed now or cached), 1 when the plan does not
// have 1024 points. Computing one parameter marks the other three stale: the
// transform's work areas are shared.
int16_t RemTimeDomainS11();
int16_t RemTimeDomainS21();
int16_t RemTimeDomainS12();
int16_t RemTimeDomainS22();
// Transforms run since start-up (each computation of one parameter counts one).
int32_t RemTimeDomainTransforms();
