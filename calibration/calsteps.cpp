/*
 * Runs one calibration step at a time: it prompts for a standard, sweeps the instrument one or
 * more times and stores the averaged readings where the solvers expect them. Each public step
 * function hands a constant descriptor to RunStep, which takes the titles, commands, reader,
 * destinations and flags from it. Readings go into the calibration window's scratch arrays during
 * the sweeps, and Commit moves them to the standards, leakage arrays and error terms only after
 * the last sweep has come in whole. A failed or aborted step therefore leaves the earlier readings
 * in place. The window state also carries the abort request, the progress value and the guard
 * against a second step starting inside the first.
 */
#include "calibration/calsteps.h"

#include <algorithm>

#include "calibration/calkit.h"
#include "calibration/calstepdata.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/movingaver.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;

// Defined in this file, where movingaver.h is included, so that the pointers in aver_ are created
// and destroyed with MovingAver as a complete type.
CalWindowState::CalWindowState() = default;
CalWindowState::~CalWindowState() = default;

// Averagers are numbered from 1 to 4 and made on first use. They then live on across steps with
// their old contents, so RunStep must call init on each one it uses before feeding it.
MovingAver& CalWindowState::StepAver(int k) {
  if (k < 1 || k > 4) rt::Raise(rt::ErrSubscript);
  auto& a = aver_[static_cast<size_t>(k - 1)];
  if (!a) a = std::make_unique<MovingAver>();
  return *a;
}

// The value is stored even when no SetProgress callback is installed, so ProgressValue is right
// whether or not a bar is there to show it.
void SetCalProgress(float value) {
  auto& w = CalWindow();
  w.ProgressValue = value;
  if (w.SetProgress) w.SetProgress(value);
}

namespace calsteps {
namespace {

// Destinations, by the names the solvers know them by.
#define KX_MEAS(stem)                                   \
  +[]() -> ComplexPoints {                              \
    auto& m = Cal().MeasuredStandards;                  \
    return {m.stem##Re, m.stem##Im};                    \
  }
// The unary plus turns the captureless lambda into a plain function pointer. The descriptors can
// then be constants, and the arrays are looked up when Commit runs, not when the tables are
// initialised.
#define KX_LEAK(stem)                                   \
  +[]() -> ComplexPoints {                              \
    auto& m = CalSteps().LeakageReadings;               \
    return {m.stem##Re, m.stem##Im};                    \
  }
// These targets are the solvers' own error terms: a step writes raw readings there, and the solver
// later replaces them in place.
#define KX_TERM(name) +[]() -> ComplexPoints { return Cal().ErrorTerms.name(); }

// The averager number is the one StepAver takes. In the tables it equals the slot index plus one
// (slots run S11, S21, S22, S12), which keeps two stores of a step from feeding the same averager.
constexpr Store Avg(Target t, int averager) { return {t, true, averager}; }
// Without an averager each sweep overwrites the scratch value of the one before, so the last
// sweep's reading is what gets committed.
constexpr Store Plain(Target t) { return {t, false, 0}; }
// An empty target makes RunStep and Commit pass over the slot. The reading itself is still taken
// off the link, because the reader consumes the whole record.
constexpr Store Unkept() { return {}; }
// Default entries, which Commit skips.
constexpr std::array<Copy, 2> kNoCopies{};

using enum Setup;
using enum Reader;
using enum ProgressReset;

// ---------------------------------------------------------------------------
// The nine through and isolation steps. What the solvers rely on:
//   - every thru leaves the raw forward transmission in ETT and the port-1
//     reflection with the thru in MeasThruS11; the two-port kinds also ETT'
//     and MeasThruS22;
//   - every isolation step leaves the leakage in EX (and EX' for the two-port
//     kinds); the unknown-thru one copies it into D, D' (EXStored), the
//     enhanced 12-term one into the short/open leakage the model fits;
//   - FixedIsolation: set by isolation, cleared by every thru but the
//     insertable kind's unless isolation is already done in this
//     calibration; ThruMeasured set by every thru.
constexpr const char* kThru = "Through Cal";
constexpr const char* kIso = "Iso Cal";
constexpr const char* kTerminate = "Termination or DUT on Port 1, Termination or DUT on Port 2 ";

const StepDescriptor kThruCal{
    .name = "ThruCal", .prompt = "Connect Through", .promptEnhanced = nullptr, .title = kThru,
    .sweepNotSetTitle = kThru, .noResponseTitle = kThru,
    .setup = OneDirection, .sweep = 'F', .probe = Probe::None, .reader = Forward, .progress = Once,
    .stores = {Avg(KX_MEAS(MeasThruS11), 1), Avg(KX_TERM(ETT), 2), Unkept(), Unkept()},
    .countSlot = S21, .copies = kNoCopies, .enhancedFromBox = false,
    .thruMeasured = Flag::Set, .fixedIsolation = Flag::Clear, .sendYN = true};

// Unlike kThruCal, this one checks the instrument before the prompt, so a missing instrument
// refuses the step before the user has connected anything.
const StepDescriptor kThruCal3{
    .name = "ThruCal3", .prompt = "Connect Through", .promptEnhanced = nullptr, .title = kThru,
    .sweepNotSetTitle = kThru, .noResponseTitle = "Thru Cal",
    .setup = OneDirection, .sweep = 'F', .probe = Probe::BeforePrompt, .reader = Forward,
    .progress = EverySweep,
    .stores = {Avg(KX_MEAS(MeasThruS11), 1), Avg(KX_TERM(ETT), 2), Unkept(), Unkept()},
    .countSlot = S21, .copies = kNoCopies, .enhancedFromBox = false,
    .thruMeasured = Flag::Set, .fixedIsolation = Flag::Clear, .sendYN = true};

// Shared by the two-port thru steps: reflection and transmission of both directions, each with its
// own averager.
constexpr std::array<Store, 4> kThruTwoPort = {
    Avg(KX_MEAS(MeasThruS11), 1), Avg(KX_TERM(ETT), 2), Avg(KX_MEAS(MeasThruS22), 3),
    Avg(KX_TERM(ETTRev), 4)};

const StepDescriptor kThruCal2{
    .name = "ThruCal2", .prompt = "Connect Through (0.00 mm)", .promptEnhanced = nullptr,
    .title = kThru, .sweepNotSetTitle = kThru, .noResponseTitle = kThru,
    .setup = TwoDirection, .sweep = 'A', .probe = Probe::None, .reader = ForwardThenReverse,
    .progress = Once, .stores = kThruTwoPort, .countSlot = S12, .copies = kNoCopies,
    .enhancedFromBox = false, .thruMeasured = Flag::Set, .fixedIsolation = Flag::Keep,
    .sendYN = true};

const StepDescriptor kThruCal4{
    .name = "ThruCal4", .prompt = "Connect through using Through Standard",
    .promptEnhanced = nullptr, .title = kThru, .sweepNotSetTitle = kThru, .noResponseTitle = kThru,
    .setup = TwoDirection, .sweep = 'A', .probe = Probe::None, .reader = ForwardThenReverse,
    .progress = Once, .stores = kThruTwoPort, .countSlot = S12, .copies = kNoCopies,
    .enhancedFromBox = false, .thruMeasured = Flag::Set, .fixedIsolation = Flag::Clear,
    .sendYN = false};

// Reader Both gets all four parameters of a point in one call, where ForwardThenReverse needs two
// reads. Sweep 'A' serves either reader.
const StepDescriptor kThruCal5{
    .name = "ThruCal5", .prompt = "Connect through", .promptEnhanced = nullptr,
    .title = "Unknown through calibration", .sweepNotSetTitle = kThru,
    .noResponseTitle = "Unknown through calibration",
    .setup = TwoDirection, .sweep = 'A', .probe = Probe::None, .reader = Both, .progress = Once,
    .stores = kThruTwoPort, .countSlot = S12, .copies = kNoCopies, .enhancedFromBox = false,
    .thruMeasured = Flag::Set, .fixedIsolation = Flag::Clear, .sendYN = false};

// Setup::None sends no setup command, so the instrument keeps the setup it already had. The S11
// reading is dropped; only the leakage in S21 is kept.
const StepDescriptor kIsoCal{
    .name = "IsoCal", .prompt = "Terminate Ports 1 & 2", .promptEnhanced = nullptr, .title = kIso,
    .sweepNotSetTitle = kIso, .noResponseTitle = kIso,
    .setup = Setup::None, .sweep = 'F', .probe = Probe::None, .reader = Forward,
    .progress = EverySweep, .stores = {Unkept(), Avg(KX_TERM(EX), 2), Unkept(), Unkept()},
    .countSlot = S21, .copies = kNoCopies, .enhancedFromBox = false,
    .thruMeasured = Flag::Keep, .fixedIsolation = Flag::Set, .sendYN = true};

const StepDescriptor kIsoCal3{
    .name = "IsoCal3", .prompt = "Terminate Ports 1 & 2", .promptEnhanced = nullptr, .title = kIso,
    .sweepNotSetTitle = kIso, .noResponseTitle = kIso,
    .setup = Setup::None, .sweep = 'F', .probe = Probe::BeforePrompt, .reader = Forward,
    .progress = EverySweep, .stores = {Unkept(), Avg(KX_TERM(EX), 2), Unkept(), Unkept()},
    .countSlot = S21, .copies = kNoCopies, .enhancedFromBox = false,
    .thruMeasured = Flag::Keep, .fixedIsolation = Flag::Set, .sendYN = true};

// Only the two transmissions matter for leakage, so both reflections are read and dropped.
constexpr std::array<Store, 4> kIsoTwoPort = {Unkept(), Avg(KX_TERM(EX), 2), Unkept(),
                                              Avg(KX_TERM(EXRev), 4)};

// With the box ticked the prompt asks for short and open, and the same readings go both to EX, EX'
// and to the short/open leakage. Unticked, the copies are skipped and the short/open leakage keeps
// what an earlier step left there.
const StepDescriptor kIsoCal2{
    .name = "IsoCal2", .prompt = kTerminate, .promptEnhanced = "Short on Port 1, Open on Port 2 ",
    .title = kIso, .sweepNotSetTitle = kIso, .noResponseTitle = kIso,
    .setup = TwoDirection, .sweep = 'A', .probe = Probe::None, .reader = ForwardThenReverse,
    .progress = Once, .stores = kIsoTwoPort, .countSlot = S12,
    .copies = {Copy{S21, KX_LEAK(MeasShort1Open2S21), true},
               Copy{S12, KX_LEAK(MeasShort1Open2S12), true}},
    .enhancedFromBox = true, .thruMeasured = Flag::Keep, .fixedIsolation = Flag::Set,
    .sendYN = true};

// Here the copies to the stored isolation are made whether or not the box is ticked. The box still
// sets EnhancedIsolation, but with no enhanced prompt the user sees the same text either way.
const StepDescriptor kIsoCal5{
    .name = "IsoCal5", .prompt = kTerminate, .promptEnhanced = nullptr, .title = kIso,
    .sweepNotSetTitle = kIso, .noResponseTitle = kIso,
    .setup = TwoDirection, .sweep = 'A', .probe = Probe::None, .reader = Both, .progress = Once,
    .stores = kIsoTwoPort, .countSlot = S12,
    .copies = {Copy{S21, KX_TERM(EXStored), false}, Copy{S12, KX_TERM(EXStoredRev), false}},
    .enhancedFromBox = true, .thruMeasured = Flag::Keep, .fixedIsolation = Flag::Set,
    .sendYN = true};

// ---------------------------------------------------------------------------
// The reflection steps. One direction: the port-1 reflection averaged with
// StepAver1, the forward transmission kept unaveraged where it is kept at all.
constexpr const char* kLoad = "Load Cal";
constexpr const char* kShort = "Short Cal";
constexpr const char* kOpen = "Open Cal";

// Builds the descriptors that read only the forward direction. They leave ThruMeasured and
// FixedIsolation alone, and any averages count shown comes from the S11 averager.
constexpr StepDescriptor OneDirectionStep(const char* name, const char* prompt, const char* title,
                                          Probe probe, ProgressReset progress, Store s11,
                                          Store s21, bool yn) {
  return {.name = name, .prompt = prompt, .promptEnhanced = nullptr, .title = title,
          .sweepNotSetTitle = title, .noResponseTitle = title,
          .setup = OneDirection, .sweep = 'F', .probe = probe, .reader = Forward,
          .progress = progress, .stores = {s11, s21, Unkept(), Unkept()}, .countSlot = S11,
          .copies = kNoCopies, .enhancedFromBox = false, .thruMeasured = Flag::Keep,
          .fixedIsolation = Flag::Keep, .sendYN = yn};
}

// The sweep's raw S21 arrays belong to the sweep engine and no calibration
// reads them, so the S11 kind's steps do not keep the transmission.
const StepDescriptor kMatchCal = OneDirectionStep(
    "Match_Cal", "Matched Load on Port 1", kLoad, Probe::BeforePrompt, EverySweep,
    Avg(KX_MEAS(MeasLoad1), 1), Unkept(), true);
// The null prompt means the text depends on the kit and must come in as promptOverride. Running
// such a descriptor without one would assign a null pointer to a std::string, which is undefined.
const StepDescriptor kShortCal = OneDirectionStep("Short_Cal", nullptr, kShort, Probe::None, Once,
                                                  Avg(KX_MEAS(MeasShort1), 1), Unkept(), false);
const StepDescriptor kOpenCal = OneDirectionStep("Open_Cal", nullptr, kOpen, Probe::None, Once,
                                                 Avg(KX_MEAS(MeasOpen1), 1), Unkept(), true);
// The transmission with the load on port 1 goes to the stored isolation, from the last sweep only,
// while the reflection is averaged.
const StepDescriptor kMatchCal3 = OneDirectionStep(
    "Match_Cal3", "Matched Load on Port 1", kLoad, Probe::BeforePrompt, Once,
    Avg(KX_MEAS(MeasLoad1), 1), Plain(KX_TERM(EXStored)), true);
// The instrument is checked only once the user has answered the prompt, so a refusal comes after
// the standard has been connected.
const StepDescriptor kShortCal3 =
    OneDirectionStep("Short_Cal3", nullptr, kShort, Probe::AfterPrompt, Once,
                     Avg(KX_MEAS(MeasShort1), 1), Plain(KX_LEAK(MeasShort1S21)), true);
const StepDescriptor kOpenCal3 =
    OneDirectionStep("Open_Cal3", nullptr, kOpen, Probe::AfterPrompt, Once,
                     Avg(KX_MEAS(MeasOpen1), 1), Plain(KX_LEAK(MeasOpen1S21)), true);

// Two directions: every kept pair averaged, each with its own averager.
constexpr StepDescriptor TwoDirectionStep(const char* name, const char* prompt, const char* title,
                                          const char* refusalTitle, Probe probe, Reader reader,
                                          ProgressReset progress, std::array<Store, 4> stores,
                                          int countSlot, bool yn) {
  // The refusal title serves both the "Sweep Not Set" and the "No Response" messages, while the
  // prompt and the comms error use the step's own title.
  return {.name = name, .prompt = prompt, .promptEnhanced = nullptr, .title = title,
          .sweepNotSetTitle = refusalTitle, .noResponseTitle = refusalTitle,
          .setup = TwoDirection, .sweep = 'A', .probe = probe, .reader = reader,
          .progress = progress, .stores = stores, .countSlot = countSlot, .copies = kNoCopies,
          .enhancedFromBox = false, .thruMeasured = Flag::Keep, .fixedIsolation = Flag::Keep,
          .sendYN = yn};
}

// Besides both load reflections this overwrites the stored isolation in both directions with the
// averaged leakage seen with loads on the ports.
const StepDescriptor kMatchCal2 = TwoDirectionStep(
    "Match_Cal2", "Matched Load on Ports 1 & 2", kLoad, kLoad, Probe::BeforePrompt,
    ForwardThenReverse, Once,
    {Avg(KX_MEAS(MeasLoad1), 1), Avg(KX_TERM(EXStored), 2), Avg(KX_MEAS(MeasLoad2), 3),
     Avg(KX_TERM(EXStoredRev), 4)},
    S12, true);
const StepDescriptor kShortCal2 = TwoDirectionStep(
    "Short_Cal2", nullptr, kShort, kShort, Probe::BeforePrompt, ForwardThenReverse, Once,
    {Avg(KX_MEAS(MeasShort1), 1), Avg(KX_LEAK(MeasShort1S21), 2), Avg(KX_MEAS(MeasShort2), 3),
     Avg(KX_LEAK(MeasShort2S12), 4)},
    S21, true);
const StepDescriptor kOpenCal2 = TwoDirectionStep(
    "Open_Cal2", nullptr, kOpen, kOpen, Probe::BeforePrompt, ForwardThenReverse, Once,
    {Avg(KX_MEAS(MeasOpen1), 1), Avg(KX_LEAK(MeasOpen1S21), 2), Avg(KX_MEAS(MeasOpen2), 3),
     Avg(KX_LEAK(MeasOpen2S12), 4)},
    S21, true);

// Load with a short on the other port; [port1 ? 0 : 1], then the reader.
constexpr std::array<Store, 4> kLoad1Short2 = {Avg(KX_MEAS(MeasLoad1), 1),
                                               Avg(KX_LEAK(MeasLoad1Short2S21), 2), Unkept(),
                                               Avg(KX_LEAK(MeasLoad1Short2S12), 4)};
// The mirror of kLoad1Short2: port 2 carries the load, so only its reflection is kept. The shorted
// port's reflection is dropped and MeasShort1 stays as its own step left it.
constexpr std::array<Store, 4> kShort1Load2 = {Unkept(), Avg(KX_LEAK(MeasShort1Load2S21), 2),
                                               Avg(KX_MEAS(MeasLoad2), 3),
                                               Avg(KX_LEAK(MeasShort1Load2S12), 4)};
constexpr const char* kLoad1Prompt = "Matched Load on Port 1 / Short on Port 2";
constexpr const char* kLoad2Prompt = "Matched Load on Port 2 / Short on Port 1";

// Index 0 is the load on port 1, index 1 the load on port 2. A countSlot of -1 means that no
// averages count is shown.
const StepDescriptor kMatchCal4[2] = {
    TwoDirectionStep("Match_Cal4", kLoad1Prompt, kLoad, kLoad, Probe::BeforeAndRecheck,
                     ForwardThenReverse, EverySweep, kLoad1Short2, -1, false),
    TwoDirectionStep("Match_Cal4", kLoad2Prompt, kLoad, kLoad, Probe::BeforeAndRecheck,
                     ForwardThenReverse, EverySweep, kShort1Load2, -1, false)};
const StepDescriptor kMatchCal5[2] = {
    TwoDirectionStep("Match_Cal5", kLoad1Prompt, kLoad, kLoad, Probe::BeforeAndRecheck, Both,
                     EverySweep, kLoad1Short2, -1, false),
    TwoDirectionStep("Match_Cal5", kLoad2Prompt, kLoad, kLoad, Probe::BeforeAndRecheck, Both,
                     EverySweep, kShort1Load2, -1, false)};

// One run gives port 1 its short and port 2 its open; the swapped run below gives the other two,
// so a full set needs both. The leakage arrays here are the ones the enhanced kIsoCal2 also
// writes, so whichever ran last supplies them.
constexpr std::array<Store, 4> kShort1Open2 = {
    Avg(KX_MEAS(MeasShort1), 1), Avg(KX_LEAK(MeasShort1Open2S21), 2), Avg(KX_MEAS(MeasOpen2), 3),
    Avg(KX_LEAK(MeasShort1Open2S12), 4)};
constexpr std::array<Store, 4> kOpen1Short2 = {
    Avg(KX_MEAS(MeasOpen1), 1), Avg(KX_LEAK(MeasOpen1Short2S21), 2), Avg(KX_MEAS(MeasShort2), 3),
    Avg(KX_LEAK(MeasOpen1Short2S12), 4)};
constexpr const char* kShortOpen = "Short/Open Cal";
constexpr const char* kShort1Prompt = "Short on Port 1 / Open on Port 2";
constexpr const char* kOpen1Prompt = "Open on Port 1 / Short on Port 2";

// Their refusals are titled "Open Cal".
const StepDescriptor kShortOpenCal[2] = {
    TwoDirectionStep("ShortOpen_Cal", kShort1Prompt, kShortOpen, kOpen, Probe::BeforePrompt,
                     ForwardThenReverse, Once, kShort1Open2, -1, false),
    TwoDirectionStep("ShortOpen_Cal", kOpen1Prompt, kShortOpen, kOpen, Probe::BeforePrompt,
                     ForwardThenReverse, Once, kOpen1Short2, -1, false)};
const StepDescriptor kShortOpenCal2[2] = {
    TwoDirectionStep("ShortOpen_Cal2", kShort1Prompt, kShortOpen, kOpen, Probe::BeforePrompt,
                     Both, Once, kShort1Open2, -1, false),
    TwoDirectionStep("ShortOpen_Cal2", kOpen1Prompt, kShortOpen, kOpen, Probe::BeforePrompt, Both,
                     Once, kOpen1Short2, -1, false)};

// One port's open per run. The sweep still covers both directions and every record is read, but
// the other port's two slots are dropped, so its earlier readings survive.
const StepDescriptor kOpenCal4[2] = {
    TwoDirectionStep("Open_Cal4", nullptr, kOpen, kOpen, Probe::BeforePrompt, ForwardThenReverse,
                     Once,
                     {Avg(KX_MEAS(MeasOpen1), 1), Avg(KX_LEAK(MeasOpen1S21), 2), Unkept(), Unkept()},
                     -1, true),
    TwoDirectionStep("Open_Cal4", nullptr, kOpen, kOpen, Probe::BeforePrompt, ForwardThenReverse,
                     Once,
                     {Unkept(), Unkept(), Avg(KX_MEAS(MeasOpen2), 3), Avg(KX_LEAK(MeasOpen2S12), 4)},
                     S22, true)};

#undef KX_MEAS
#undef KX_LEAK
#undef KX_TERM

// ---------------------------------------------------------------------------

std::string Mm(float metres) { return rt::Format(static_cast<double>(metres) * 1000, "#0.00"); }

// Clears the engine guard on every way out.
struct StepGuard {
  // RunStep processes window events during a sweep, so a button click could start another step;
  // this flag is what turns that one away.
  StepGuard() { CalWindow().StepInProgress = true; }
  ~StepGuard() { CalWindow().StepInProgress = false; }
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;
};

// With probeNow false nothing is sent: only the flag left by earlier link traffic is looked at. A
// missing instrument is reported here, so callers just return.
bool Probed(const StepDescriptor& step, bool probeNow) {
  if (probeNow) CheckInstrument();
  if (!Link().InstrumentNotFound) return true;
  ui::MsgBox("No Response", ui::vbCritical, step.noResponseTitle);
  return false;
}

// Call this only after all sweeps have come in whole. It replaces the first points entries of each
// destination and leaves the rest of the arrays as they were; RunStep has already held points to
// at most kMaxPoints.
void Commit(const StepDescriptor& step, int32_t points, bool enhanced) {
  auto& w = CalWindow();
  const auto n = static_cast<size_t>(points);
  for (int k = 0; k < 4; ++k) {
    const Store& s = step.stores[static_cast<size_t>(k)];
    if (!s.target) continue;
    ComplexPoints dst = s.target();
    std::copy_n(w.ScratchRe[static_cast<size_t>(k)].begin(), n, dst.Re.begin());
    std::copy_n(w.ScratchIm[static_cast<size_t>(k)].begin(), n, dst.Im.begin());
  }
  // Copies are taken from the scratch slot, not from the destination just written, so a copy does
  // not depend on that slot having a store.
  for (const Copy& c : step.copies) {
    if (c.slot < 0 || !c.target || (c.onlyEnhanced && !enhanced)) continue;
    ComplexPoints dst = c.target();
    std::copy_n(w.ScratchRe[static_cast<size_t>(c.slot)].begin(), n, dst.Re.begin());
    std::copy_n(w.ScratchIm[static_cast<size_t>(c.slot)].begin(), n, dst.Im.begin());
  }
  auto& cal = Cal();
  if (step.thruMeasured != Flag::Keep) cal.ThruMeasured = step.thruMeasured == Flag::Set;
  // A thru measured after this calibration's isolation keeps that isolation:
  // clearing the flag would reload the leakage from the stored terms, which
  // the isolation steps of most kinds never write, and lose it unseen.
  if (step.fixedIsolation == Flag::Set || (step.fixedIsolation == Flag::Clear && !w.IsoDone))
    cal.FixedIsolation = step.fixedIsolation == Flag::Set;
  // The flag is written with the readings, so it describes the box as it was when the step was
  // prompted, not as it is now.
  if (step.enhancedFromBox) cal.EnhancedIsolation = enhanced ? 1 : 0;
}

}  // namespace

std::string ShortPrompt() {
  return "Short Circuit on Port 1 (" + Mm(CalKit().Kit1Koff2) + "mm)";
}
// Kit1Koff is the offset shown for the open, Kit1Koff2 the one for the short.
std::string OpenPrompt() { return "Open Circuit on Port 1 (" + Mm(CalKit().Kit1Koff) + "mm)"; }
std::string ShortsPrompt() {
  return "Short Circuit on Ports 1 and 2 (" + Mm(CalKit().Kit1Koff2) + " / " +
         Mm(CalKit().Kit2Koff2) + "mm)";
}
std::string OpensPrompt() {
  return "Open Circuit on Ports 1 and 2 (" + Mm(CalKit().Kit1Koff) + " / " +
         Mm(CalKit().Kit2Koff) + "mm)";
}
// Either port shows kit 1's offset, whereas OpensPrompt shows one offset per kit.
std::string PortOpenPrompt(bool port1) {
  return std::string(port1 ? "Open Circuit on Port 1 " : "Open Circuit on Port 2 ") + " (" +
         Mm(CalKit().Kit1Koff) + "mm)";
}

// Carries out a whole step and returns how it ended: Busy when another step is running, Refused
// before any sweep, Failed on a link or framing error, Aborted on the user's request, Completed
// once the data is committed. A non-empty promptOverride replaces the descriptor's prompt.
StepResult RunStep(const StepDescriptor& step, const std::string& promptOverride) {
  auto& w = CalWindow();
  // This test must come before the guard is built: the guard's destructor would otherwise clear
  // the flag of the step that is still running.
  if (w.StepInProgress) return StepResult::Busy;
  StepGuard guard;
  // The standard the prompt names is measured, then the bench's device
  // under test goes back (sim mode's operator).
  const ui::BenchSession session;

  const auto& plan = Plan();
  const int32_t points = plan.NumPoints;
  // The scratch arrays and Commit's copies are indexed up to points, so a count outside 1 to
  // kMaxPoints has to stop here.
  if (!plan.SweepLoaded || points < 1 || points > kMaxPoints) {
    ui::MsgBox("Sweep Not Set", ui::vbExclamation, step.sweepNotSetTitle);
    return StepResult::Refused;
  }
  // At least one sweep is made even when the setting is zero or negative, which also keeps the
  // progress formula from dividing by zero.
  const int16_t averages = std::max<int16_t>(Sweep().NumAverages, 1);
  Cal().CalAverages = Sweep().NumAverages;
  w.CalCommsError = false;

  const bool probeFirst = step.probe == Probe::BeforePrompt || step.probe == Probe::BeforeAndRecheck;
  if (probeFirst && !Probed(step, true)) return StepResult::Refused;

  // The box is read once, before the prompt, so the prompt, the copies and EnhancedIsolation agree
  // even if the user changes it during the sweep.
  const bool enhanced =
      step.enhancedFromBox && w.EnhancedIsolationTicked && w.EnhancedIsolationTicked();
  if (step.setup != Setup::None) {
    UsbWrite(step.setup == Setup::OneDirection ? protocol::OneDirectionSetup()
                                               : protocol::TwoDirectionSetup());
    // Leaves the instrument half a second after the setup command before the prompt appears and
    // any sweep is sent.
    DelayMs(500);
  }

  std::string prompt = promptOverride;
  // The enhanced text is used only when the box is ticked and the descriptor has one; otherwise
  // the plain prompt stands.
  if (prompt.empty()) prompt = enhanced && step.promptEnhanced ? step.promptEnhanced : step.prompt;
  ui::MsgBox(prompt, ui::vbInformation, step.title);

  if (step.probe == Probe::AfterPrompt && !Probed(step, true)) return StepResult::Refused;
  // The link's state may have changed while the prompt was open, so the flag is looked at again
  // without another probe.
  if (step.probe == Probe::BeforeAndRecheck && !Probed(step, false)) return StepResult::Refused;

  const bool averaging = averages > 1;
  if (averaging)
    for (const Store& s : step.stores)
      if (s.target && s.averaged) w.StepAver(s.averager).init(points, averages);
  // Stays null when there is nothing to average or no slot is named, and then no count is shown.
  MovingAver* counting = nullptr;
#if !(defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD)
  if (averaging && step.countSlot >= 0) {
    const Store& s = step.stores[static_cast<size_t>(step.countSlot)];
    if (s.target && s.averaged) counting = &w.StepAver(s.averager);
  }
#endif
  // A null entry here sends the raw reading straight to scratch, which covers plain stores and
  // single-sweep steps alike.
  std::array<MovingAver*, 4> aver{};
  for (size_t k = 0; k < 4; ++k) {
    const Store& s = step.stores[k];
    if (averaging && s.target && s.averaged) aver[k] = &w.StepAver(s.averager);
  }

  const int16_t ifbw = plan.IFBWIndex;
  // The command must match the reader: after a forward-only sweep, a reader that expects the
  // reverse direction would wait for data that never comes.
  const ByteString sweepCommand = step.sweep == 'A' ? protocol::SweepAll() : protocol::SweepForward();
  if (step.progress == ProgressReset::Once) SetCalProgress(0);

  // The first sweep empties a link whose past is unknown; each later one
  // follows a sweep checked to have framed.
  enum class Failure { None, Lost, Unframed } failure = Failure::None;
  // A CW output written over the plan's points would be measured as them.
  if (!RestoreSweepPointsUnderCw()) failure = Failure::Lost;
  CountedReply exchange;
  // The abort flag is read but not cleared in this function, so a request still standing from
  // earlier ends the step as Aborted before any sweep is sent.
  for (int s = 1; s <= averages && !w.CalAbortRequested && failure == Failure::None; ++s) {
    if (step.progress == ProgressReset::EverySweep) SetCalProgress(0);
    if (s > 1) exchange.Restart();
    UsbWrite(sweepCommand);
    for (int32_t i = 0; i < points; ++i) {
      std::array<double, 4> re{}, im{};
      const int16_t lowFreq = plan.PointLowFreq[static_cast<size_t>(i)];
      bool ok = false;
      switch (step.reader) {
        case Reader::Forward:
          ok = ReadPointPort2(re[S11], im[S11], re[S21], im[S21], ifbw, lowFreq);
          break;
        case Reader::ForwardThenReverse:
          // The reverse half is read only if the forward half arrived, so a dead link costs one
          // time-out per point and not two.
          ok = ReadPointPort2(re[S11], im[S11], re[S21], im[S21], ifbw, lowFreq) &&
               ReadPointPort1(re[S22], im[S22], re[S12], im[S12], ifbw, lowFreq);
          break;
        case Reader::Both:
          // Point numbers passed to this reader start at 1, as do those given to the averager.
          ok = ReadPointBoth(re[S11], im[S11], re[S21], im[S21], re[S12], im[S12], re[S22],
                             im[S22], ifbw, lowFreq, static_cast<int16_t>(i + 1));
          break;
      }
      if (!ok) {
        // The link already waited out its time-out and recovery: the rest
        // of the sweep will not come either.
        failure = Failure::Lost;
        break;
      }
      // A recovery purged: the points after it are not the ones counted.
      // Readings no receiver gives: words shifted where the count is right.
      if (!exchange.Unbroken() || !RecordsPossible(i, step.reader != Reader::Forward)) {
        failure = Failure::Unframed;
        break;
      }
      // Only kept slots reach the averagers and the scratch arrays.
      for (size_t k = 0; k < 4; ++k) {
        if (!step.stores[k].target) continue;
        double r = re[k], m = im[k];
        // The same variables serve as input and output, so the averaged value replaces the raw
        // one. Scratch is rewritten on each sweep, and what the last sweep leaves is the final
        // result.
        if (aver[k]) aver[k]->AverData(i + 1, r, m, r, m);
        w.ScratchRe[k][static_cast<size_t>(i)] = r;
        w.ScratchIm[k][static_cast<size_t>(i)] = m;
      }
      // Updated once per sweep, at the second point, when the first has already been through the
      // averager. A one-point sweep never gets here and shows no count.
      if (counting && i == 1)
        if (auto& p = MainStatusPanels(); p.SetText)
          p.SetText(9, "Averages: " + rt::CStr(counting->CounterValue(1) - 1));
      // Each sweep owns an equal share of the bar. With 100 points and 4 averages, i = 50 in sweep
      // 3 gives 50/100/4 + 2/4 = 0.625, shown as 62.5; the very last point gives 99.75.
      SetCalProgress(static_cast<float>((static_cast<double>(i) / points / averages +
                                         static_cast<double>(s - 1) / averages) *
                                        100));
      // Lets the window repaint and lets a click set the abort flag, which is tested straight
      // afterwards so that a cancel takes effect within one point.
      ui::DoEvents();
      if (w.CalAbortRequested) break;
    }
    // Every point counted, yet bytes remain: some record took stray bytes.
    if (failure == Failure::None && !w.CalAbortRequested && !exchange.Framed())
      failure = Failure::Unframed;
  }
  // The bar stands at the points read before each point's reading; with the
  // last one read the step's sweeps are whole.
  if (failure == Failure::None && !w.CalAbortRequested) SetCalProgress(100);

  // A failure is handled before an abort: if both happened, the step reports Failed.
  if (failure != Failure::None) {
    // The standards keep what they held: nothing of this step is committed.
    w.CalCommsError = true;
    // The rest of the sweep must be stopped and drained before CheckInstrument, or leftover sweep
    // bytes could be taken for its answer.
    AbortCalSweep();
    // A short record is a lost instrument only when the instrument no longer
    // answers; one that still answers lost bytes of the stream.
    if (failure == Failure::Lost) {
      CheckInstrument();
      if (Link().InstrumentNotFound) {
        ui::MsgBox("No Response", ui::vbCritical, step.noResponseTitle);
        return StepResult::Failed;
      }
    }
    // Reached by unframed data and by a short record from an instrument that still answers; both
    // are cured by repeating the step.
    ui::MsgBox("Comms error, repeat cal step", ui::vbExclamation, step.title);
    return StepResult::Failed;
  }
  if (w.CalAbortRequested) {
    AbortCalSweep();
    // The count is sent after an abort as well as after a completed step, but not after a failure.
    if (step.sendYN) SendYNCount();
    return StepResult::Aborted;
  }
  // The only place where a step's readings leave scratch; every earlier return skips it.
  Commit(step, points, enhanced);
  if (step.sendYN) SendYNCount();
  return StepResult::Completed;
}

}  // namespace calsteps

using calsteps::RunStep;

StepResult Match_Cal() { return RunStep(calsteps::kMatchCal); }
StepResult Short_Cal() { return RunStep(calsteps::kShortCal, calsteps::ShortPrompt()); }
StepResult Open_Cal() { return RunStep(calsteps::kOpenCal, calsteps::OpenPrompt()); }
StepResult Match_Cal3() { return RunStep(calsteps::kMatchCal3); }
StepResult Short_Cal3() { return RunStep(calsteps::kShortCal3, calsteps::ShortPrompt()); }
StepResult Open_Cal3() { return RunStep(calsteps::kOpenCal3, calsteps::OpenPrompt()); }
StepResult Match_Cal2() { return RunStep(calsteps::kMatchCal2); }
StepResult Short_Cal2() { return RunStep(calsteps::kShortCal2, calsteps::ShortsPrompt()); }
StepResult Open_Cal2() { return RunStep(calsteps::kOpenCal2, calsteps::OpensPrompt()); }
// For the paired descriptors, true selects entry 0 (port 1) and false entry 1 (port 2).
StepResult Match_Cal4(bool port1) { return RunStep(calsteps::kMatchCal4[port1 ? 0 : 1]); }
StepResult Match_Cal5(bool port1) { return RunStep(calsteps::kMatchCal5[port1 ? 0 : 1]); }
StepResult ShortOpen_Cal(bool port1) { return RunStep(calsteps::kShortOpenCal[port1 ? 0 : 1]); }
StepResult ShortOpen_Cal2(bool port1) { return RunStep(calsteps::kShortOpenCal2[port1 ? 0 : 1]); }
StepResult Open_Cal4(bool port1) {
  return RunStep(calsteps::kOpenCal4[port1 ? 0 : 1], calsteps::PortOpenPrompt(port1));
}
StepResult ThruCal() { return RunStep(calsteps::kThruCal); }
StepResult ThruCal2() { return RunStep(calsteps::kThruCal2); }
StepResult ThruCal3() { return RunStep(calsteps::kThruCal3); }
StepResult ThruCal4() { return RunStep(calsteps::kThruCal4); }
StepResult ThruCal5() { return RunStep(calsteps::kThruCal5); }
StepResult IsoCal() { return RunStep(calsteps::kIsoCal); }
StepResult IsoCal2() { return RunStep(calsteps::kIsoCal2); }
StepResult IsoCal3() { return RunStep(calsteps::kIsoCal3); }
StepResult IsoCal5() { return RunStep(calsteps::kIsoCal5); }

// Tells the instrument to stop, then reads and discards what is still arriving until two X bytes
// in a row mark the end or two seconds have passed. Either way the link is purged, so the next
// exchange does not start on old data.
void AbortCalSweep() {
  UsbWrite(protocol::Stop());
  DelayMs(5);
  const uint32_t t0 = platform::clock::Now();
  // Only what has arrived is read: a read that waits for a byte would run
  // the link's 4 s time-out and recovery and overrun the 2 s bound. Only the
  // last two bytes matter, so a long drain keeps nothing else.
  ByteString one;
  size_t got = 0;
  char prev = 0, last = 0;
  // The got > 1 test asks for two bytes really received. With prev and last holding the newest
  // two, a stream ending "..XX" stops the loop, while "X", some other byte, "X" does not.
  while (!(got > 1 && prev == 'X' && last == 'X') && platform::clock::Elapsed(t0) < 2000) {
    if (UsbBytesWaiting() > 0) {
      UsbRead(1, one);
      // An empty read leaves prev and last alone, so it cannot break up a pair of X bytes; the
      // time limit still ends the loop.
      if (one.empty()) continue;
      prev = last;
      last = one[0];
      ++got;
    } else {
      // Yields for a millisecond when nothing is waiting, so that the wait does not spin the
      // processor.
      platform::clock::Sleep(1);
    }
  }
  // Also needed when the end mark was seen, since bytes may have arrived behind it, and after a
  // time-out, when the stream was cut at an arbitrary place.
  UsbPurge();
}
