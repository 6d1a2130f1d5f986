#include "statefile/calstatusfile.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "graph/displaycolours.h"
#include "link/senders.h"
#include "state/markerstate.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/filecontrols.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/limitstate.h"
#include "state/remoteshared.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/calfilevalues.h"
#include "statefile/staterefresh.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace statefile {
namespace {

namespace ui = platform::ui;
using rt::TextReader;
using rt::TextWriter;
using Points = std::vector<double>;
using filevalues::Rule;

constexpr char kSweepPlan[] = "[sweepplan]";
constexpr char kCalibration[] = "[calibration]";
constexpr char kEnhancement[] = "[enhancement]";
constexpr char kEnhancedRefPlane[] = "[enhancedrefplane]";
constexpr char kExtraSettling[] = "[extrasynthsettling]";
constexpr char kSystemImpedance[] = "[systemimpedance]";
constexpr char kTdr[] = "[TDR]";
constexpr char kErrorTerms[] = "[errorterms]";
constexpr char kDisplayData[] = "[displaydata]";
constexpr char kMarkers[] = "[markers]";
constexpr char kLimits[] = "[limits]";
constexpr char kDisplay[] = "[display]";
constexpr char kInterpolation[] = "[interpolation]";
constexpr char kMemoryTraces[] = "[memorytraces]";
constexpr char kCalKit[] = "[calkit]";
constexpr char kEof[] = "EOF";


// What the per-point blocks and the unknown-thru blocks run over: the values
// in force when the block is read (or written).
struct Context {
  Dialect dialect = Dialect::Tavrin;
  bool statusForm = false;
  int32_t numPoints = 0;
  bool calUnknownThru = false;
  // What the refresh divides by, for the check before a commit at the end.
  double freqStart = 0, freqStop = 0, timeStart = 0, timeStop = 0;
  int timeStopLine = 0;  // of the time axis's stop in the file; 0: none read
  // The calibration kind in force as read: 0 none, 1 S11, 2 S21, 3 S11 + S21,
  // 4 12-term. It tells which tracking terms the correction divides by.
  int calKind = 0;
  // A kind flag set, CalOn or not: the plan entry then keeps the
  // calibration and may put its own plan back in force.
  bool kindSet = false;
  bool cwMode = false;  // the plan's CW switch, as read (or in force)
  // The calibration's level as read, checked against its plan's start once
  // [interpolation] is read; 0: none read.
  int16_t calLevel = 0;
  int calLevelLine = 0;
  double freqMax = kDefaultFreqMax;  // Hz, the instrument's top
};

// The plan entry rounds the step to 10 Hz: the stop it makes lies up to
// 5 Hz a step beyond the top it was held to.
double StopTop(double freqMax, double points) { return freqMax + 5.0 * std::max(0.0, points - 1); }

Context LiveContext(Dialect dialect) {
  Context c;
  {
    const CalibrationState& k = Cal();
    c.calKind = k.CalOn ? (k.CalS11 ? 1 : k.CalS21 ? 2 : k.CalS11S21 ? 3 : k.Cal12Term ? 4 : 0) : 0;
    c.kindSet = k.CalInForce();
  }
  c.dialect = dialect;
  const SweepPlanState& p = Plan();
  c.numPoints = p.NumPoints;
  c.calUnknownThru = Cal().CalUnknownThru;
  c.cwMode = p.CWMode;
  c.freqStart = p.FreqStart;
  c.freqStop = p.FreqStop;
  c.timeStart = p.TimeStart;
  c.timeStop = p.TimeStop;
  if (p.FreqMax > 0) c.freqMax = p.FreqMax;
  return c;
}

// ---------------------------------------------------------------------------
// Items in.

// The longest text item: what the program's boxes hold.
constexpr size_t kFileTextChars = kTextBoxChars;

class In {
 public:
  explicit In(TextReader& r) : r_(r) {}

  double top = kDefaultFreqMax;  // Hz, the instrument's, for the rows held to it

  [[noreturn]] void Fail(int number, int line, std::string_view item) const {
    std::string msg = rt::ErrorText(number);
    msg += " (" + r_.Name() + ", line " + std::to_string(line);
    if (!item.empty()) msg += ": \"" + rt::Excerpt(item) + '"';
    msg += ')';
    rt::Raise(number, r_.Name(), msg);
  }

  // A value the format can hold but no instrument state can: the reason,
  // then where it stands.
  [[noreturn]] void Refuse(int line, std::string_view reason, std::string_view item = {},
                           int number = rt::ErrInvalidCall) const {
    std::string msg(reason);
    msg += " (" + r_.Name() + ", line " + std::to_string(line);
    if (!item.empty()) msg += ": \"" + rt::Excerpt(item) + '"';
    msg += ')';
    rt::Raise(number, r_.Name(), msg);
  }

  bool AtEnd() const { return r_.Eof(); }
  const std::string& Name() const { return r_.Name(); }
  std::string Item() {
    Note();
    return r_.InputItem().text;
  }
  rt::InputField Field() {
    Note();
    return r_.InputItem();
  }
  // Every string item fills a text box or a short word of the state: one
  // longer than a box holds is no text the program wrote.
  std::string Text() {
    const int line = r_.Line();
    Note();
    std::string t = r_.InputString();
    if (TextChars(t) > kFileTextChars)
      Refuse(line, "Text longer than " + std::to_string(kFileTextChars) + " characters", t);
    return t;
  }
  // A string that must be one of the words the program writes.
  std::string Word(std::initializer_list<std::string_view> words) {
    const int line = r_.Line();
    std::string t = Text();
    for (std::string_view w : words)
      if (t == w) return t;
    Refuse(line, "Not a value this setting takes", t);
  }
  bool Flag() {
    Note();
    return r_.InputBool();
  }
  double Double() {
    const int line = r_.Line();
    Note();
    const double v = r_.InputDouble();
    if (!std::isfinite(v)) Fail(rt::ErrOverflow, line, {});
    return v;
  }
  // A copy of the reader at the next item, to look ahead without taking it.
  rt::TextReader Probe() const { return r_; }
  int16_t Int() {
    Note();
    return r_.InputInt();
  }
  int32_t Long() {
    Note();
    return r_.InputLong();
  }
  float Single() {
    const int line = r_.Line();
    Note();
    return ToSingle(r_.InputDouble(), line);
  }
  float ToSingle(double v, int line) const {
    if (!(std::abs(v) <= std::numeric_limits<float>::max())) Fail(rt::ErrOverflow, line, {});
    return static_cast<float>(v);
  }

  // A count or index that sizes or addresses memory: outside lo..hi it is
  // refused before anything uses it.
  int32_t Count(int32_t lo, int32_t hi) {
    const int line = r_.Line();
    Note();
    const int32_t v = r_.InputLong();
    if (v < lo || v > hi) Fail(rt::ErrSubscript, line, rt::CStr(v));
    return v;
  }
  int16_t Index(int16_t lo, int16_t hi) { return static_cast<int16_t>(Count(lo, hi)); }

  // Items read as text and converted to the field's type.
  double TextNumber() {
    const int line = r_.Line();
    const std::string t = Item();
    std::optional<double> v;
    try {
      v = rt::ParseNumber(t);
    } catch (const rt::Error& e) {
      Fail(e.Number(), line, t);
    }
    if (!v) Fail(rt::ErrTypeMismatch, line, t);
    return *v;
  }
  int16_t TextInt() {
    const int line = r_.Line();
    const double v = TextNumber();
    try {
      return rt::CInt(v);
    } catch (const rt::Error& e) {
      Fail(e.Number(), line, rt::CStr(v));
    }
  }
  int16_t TextIndex(int16_t lo, int16_t hi) {
    const int line = r_.Line();
    const int16_t v = TextInt();
    if (v < lo || v > hi) Fail(rt::ErrSubscript, line, rt::CStr(v));
    return v;
  }
  float TextSingle() {
    const int line = r_.Line();
    return ToSingle(TextNumber(), line);
  }
  // A check-box state, 0 clear, 1 ticked, 2 grey; a control takes no other.
  int16_t BoxState() {
    const int line = r_.Line();
    const int16_t v = TextInt();
    if (v < 0 || v > 2) {
      std::string msg = "Invalid property value (" + r_.Name() + ", line " + std::to_string(line) +
                        ": \"" + rt::CStr(v) + "\")";
      rt::Raise(380, r_.Name(), msg);
    }
    return v;
  }
  int32_t TextLong(const std::string& t, int line) const {
    std::optional<double> v;
    try {
      v = rt::ParseNumber(t);
      if (v) return rt::CLng(*v);
    } catch (const rt::Error& e) {
      Fail(e.Number(), line, t);
    }
    Fail(rt::ErrTypeMismatch, line, t);
  }
  int Line() const { return r_.Line(); }
  int ItemLine() const { return r_.ItemLine(); }

  // --- Values checked against their rows (statefile/calfilevalues.h) ---
  // A number outside its row, or a row's word or text it is not, refuses
  // the file with the row's reason at the value's line.
  void Check(const Rule& rule, double v, int line) const {
    filevalues::NoteRule(rule);
    if (std::string why = filevalues::NumberProblem(rule, v); !why.empty()) {
      // A frequency's range ends at the instrument's top, not the row's.
      if ((rule.relations & filevalues::kAtMostTop) && std::isfinite(v))
        why = std::string(rule.item) + " " + rt::CStr(v) + " outside " + rt::CStr(rule.lo) + ".." +
              rt::CStr(top);
      if (!rule.error) Refuse(line, why, rt::CStr(v));
      const std::string head =
          rule.error == 380 ? "Invalid property value" : rt::ErrorText(rule.error);
      Refuse(line, head + ": " + why, rt::CStr(v), rule.error);
    }
  }
  double D(const Rule& rule) {
    const int line = r_.Line();
    Note();
    const double v = r_.InputDouble();
    Check(rule, v, line);
    return v;
  }
  float F(const Rule& rule) {
    const int line = r_.Line();
    Note();
    const double v = r_.InputDouble();
    const float f = ToSingle(v, line);
    Check(rule, v, line);
    return f;
  }
  int16_t I(const Rule& rule) {
    const int line = r_.Line();
    Note();
    const int16_t v = r_.InputInt();
    Check(rule, v, line);
    return v;
  }
  int32_t L(const Rule& rule) {
    const int line = r_.Line();
    Note();
    const int32_t v = r_.InputLong();
    Check(rule, v, line);
    return v;
  }
  bool B(const Rule& rule) {
    const bool v = Flag();
    filevalues::NoteRule(rule);
    return v;
  }
  // A text or a word of its row.
  std::string S(const Rule& rule) {
    const int line = r_.Line();
    std::string t = Text();
    filevalues::NoteRule(rule);
    if (rule.form == filevalues::Form::Word)
      if (std::string why = filevalues::WordProblem(rule, t); !why.empty()) Refuse(line, why, t);
    return t;
  }
  // An item read as text (lines 1 to 11 of [enhancement], the label boxes).
  double TextD(const Rule& rule) {
    const int line = r_.Line();
    const double v = TextNumber();
    Check(rule, v, line);
    return v;
  }
  int16_t TextI(const Rule& rule) {
    const int line = r_.Line();
    const double v = TextNumber();
    Check(rule, v, line);
    return rt::CInt(v);
  }
  // A section word or block flag: read by the reader's own structure.
  void Structure() const { filevalues::NoteStructure(); }

 private:
  void Note() const { filevalues::NoteItem(r_.Name(), r_.Line()); }
  TextReader& r_;
};

namespace cv = values;

// ---------------------------------------------------------------------------
// Items out.

// A string item cannot hold a double quote, and a line break would end the
// item early: both become something the reader takes back.
std::string FileText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '"')
      c = '\'';
    else if (c == '\r' || c == '\n')
      c = ' ';
  }
  return out;
}

void Word(TextWriter& w, const char* word) { w.Write(word).WriteLine(); }
void FlagLine(TextWriter& w, bool b) { w.Write(rt::BoolText(b)).WriteLine(); }
void TextLine(TextWriter& w, std::string_view s) { w.Write(FileText(s)).WriteLine(); }
// A value that the form holds as a Single.
float Sng(double v) { return rt::CSng(v); }

void CheckPointCount(int32_t n, const char* what) {
  if (n < 1 || n > kMaxPoints)
    rt::Raise(rt::ErrSubscript, what,
              std::string("Subscript out of range (") + what + " " + rt::CStr(n) + ")");
}

// ---------------------------------------------------------------------------
// Sections. Each reads into its own record, starting from the live values,
// so that a record applied after a partial read changes only what was read.

class Section {
 public:
  virtual ~Section() = default;
  virtual void Read(In& in, Context& ctx) = 0;
  virtual void Apply() const = 0;
};

// Copies points 1..n of a live array (point p at index p - 1 + offset).
template <class Array>
void CapturePoints(Points& to, const Array& from, int32_t n, int offset = -1) {
  to.resize(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i)
    to[static_cast<size_t>(i - 1)] = from[static_cast<size_t>(i + offset)];
}
template <class Array>
void ApplyPoints(const Points& from, Array& to, int offset = -1) {
  for (size_t k = 0; k < from.size(); ++k) to[k + 1 + static_cast<size_t>(offset)] = from[k];
}

// A plan's start, stop and step against each other and the instrument's top:
// what the plan entry takes.
// A CW plan (step 0) keeps its swept plan's stop, which may lie below its
// start: where cwStop is set, such a stop is taken with a step of 0.
void CheckPlanRelations(const In& in, int line, const char* stopName, double start, double stop,
                        double step, bool cwStop = false) {
  if (cwStop && step == 0 && stop < start) return;
  if (stop < start)
    in.Refuse(line, std::string(stopName) + " " + rt::CStr(stop) + " below its start " +
                        rt::CStr(start),
              rt::CStr(stop));
  if (step > stop - start)
    in.Refuse(line, "Step " + rt::CStr(step) + " above the span " + rt::CStr(stop - start),
              rt::CStr(step));
}

// A port-1 level above what any setter takes at the plan's start; the
// higher of two starts where either plan may have set it.
// Levels are Singles or Integers: shown as the file holds them.
void CheckLevel(const In& in, int line, const Rule& rule, float level, double start,
                double otherStart) {
  const double top = std::max(values::LevelTop(start), values::LevelTop(otherStart));
  if (level > top)
    in.Refuse(line, std::string(rule.item) + " " + rt::CStr(level) + " above the +" +
                        rt::CStr(top) + " dBm its plan's start " + rt::CStr(start / 1e6) +
                        " MHz takes",
              rt::CStr(level));
}

// A swept grid: a step that is not 0, and start + step x (points - 1) the
// stop, to the 15 digits the file holds. `what` names the step.
void CheckSweptGrid(const In& in, int line, const std::string& what, double start, double stop,
                    double step, int32_t points) {
  if (points < 2) return;
  if (step == 0) in.Refuse(line, what + " 0 outside CW mode", "0");
  const double end = start + step * (points - 1);
  if (!(std::abs(end - stop) <= std::max(1.0, 1e-9 * stop)))
    in.Refuse(line, what + " does not match start, stop and points", rt::CStr(step));
}

// The tracking terms each calibration kind divides by (Context::calKind).
using values::DividesBy;
using values::kTrackingFloor;
bool IsTracking(int k) { return values::IsTrackingTerm(k); }

// --- [sweepplan] ---
struct PlanSection final : Section {
  int32_t NumPoints = 0;
  double FreqUnit = 0;
  int16_t NumAverages = 0;
  double FreqStart = 0, FreqStop = 0, FreqStep = 0;
  bool SweepLoaded = false;

  void Capture() {
    const SweepPlanState& p = Plan();
    NumPoints = p.NumPoints;
    FreqUnit = p.FreqUnit;
    NumAverages = Sweep().NumAverages;
    FreqStart = p.FreqStart;
    FreqStop = p.FreqStop;
    FreqStep = p.FreqStep;
    SweepLoaded = p.SweepLoaded;
  }
  void Write(TextWriter& w) const {
    w.Write(NumPoints)
        .Write(FreqUnit)
        .Write(NumAverages)
        .Write(FreqStart)
        .Write(FreqStop)
        .Write(FreqStep)
        .WriteLine();
    FlagLine(w, SweepLoaded);
  }
  int line = 0;  // of the values
  void Read(In& in, Context& ctx) override {
    Capture();
    line = in.Line();
    NumPoints = in.L(cv::NumPoints);
    FreqUnit = in.D(cv::FreqUnit);
    NumAverages = in.I(cv::NumAverages);
    FreqStart = in.D(cv::FreqStart);
    FreqStop = in.D(cv::FreqStop);
    FreqStep = in.D(cv::FreqStep);
    SweepLoaded = in.B(cv::SweepLoaded);
    ctx.numPoints = NumPoints;
    ctx.freqStart = FreqStart;
    ctx.freqStop = FreqStop;
  }
  // What no plan entry makes (the refusal of a plan above the instrument's
  // top comes first, with its own message).
  void Check(const In&) const {}
  // The swept plan's own rules, which CW mode (every point at the start,
  // the stop kept from the swept plan, any step) does not follow: checked
  // once [enhancement] has told the mode.
  void CheckSwept(const In& in) const {
    CheckPlanRelations(in, line, "FreqStop", FreqStart, FreqStop, FreqStep);
    CheckSweptGrid(in, line, "Frequency step", FreqStart, FreqStop, FreqStep, NumPoints);
  }
  void Apply() const override {
    SweepPlanState& p = Plan();
    p.NumPoints = NumPoints;
    p.FreqUnit = FreqUnit;
    Sweep().NumAverages = NumAverages;
    p.FreqStart = FreqStart;
    p.FreqStop = FreqStop;
    p.FreqStep = FreqStep;
    p.SweepLoaded = SweepLoaded;
  }
};

// --- [calibration] ---
struct CalibrationSection final : Section {
  bool CalOn = false, CalS11 = false, CalS21 = false, CalS11S21 = false, Cal12Term = false,
       CalUnknownThru = false;

  void Capture() {
    const CalibrationState& c = Cal();
    CalOn = c.CalOn;
    CalS11 = c.CalS11;
    CalS21 = c.CalS21;
    CalS11S21 = c.CalS11S21;
    Cal12Term = c.Cal12Term;
    CalUnknownThru = c.CalUnknownThru;
  }
  void Write(TextWriter& w) const {
    for (bool b : {CalOn, CalS11, CalS21, CalS11S21, Cal12Term, CalUnknownThru}) FlagLine(w, b);
  }
  void Read(In& in, Context& ctx) override {
    Capture();
    CalOn = in.B(cv::CalOn);
    const int kindLine = in.Line();
    CalS11 = in.B(cv::CalS11);
    CalS21 = in.B(cv::CalS21);
    CalS11S21 = in.B(cv::CalS11S21);
    Cal12Term = in.B(cv::Cal12Term);
    if (CalS11 + CalS21 + CalS11S21 + Cal12Term > 1)
      in.Refuse(kindLine, "Calibration kinds CalS11, CalS21, CalS11S21, Cal12Term: more than one set",
                "True");
    CalUnknownThru = in.B(cv::CalUnknownThru);
    ctx.calUnknownThru = CalUnknownThru;
    ctx.calKind = CalOn ? (CalS11 ? 1 : CalS21 ? 2 : CalS11S21 ? 3 : Cal12Term ? 4 : 0) : 0;
    ctx.kindSet = CalS11 || CalS21 || CalS11S21 || Cal12Term;
  }
  void Apply() const override {
    CalibrationState& c = Cal();
    c.CalOn = CalOn;
    c.CalS11 = CalS11;
    c.CalS21 = CalS21;
    c.CalS11S21 = CalS11S21;
    c.Cal12Term = Cal12Term;
    c.CalUnknownThru = CalUnknownThru;
  }
};

// --- [enhancement] ---
// Lines 2 and 9 are each program's own flags: Tavrin's AveragesSetFlag and
// MemoryHasData, TavrinLink's AveragesUpdated and MemoryValid.
struct EnhancementSection final : Section {
  Dialect dialect = Dialect::Tavrin;
  int16_t IFBWIndex = 0;
  bool AveragesFlag = false;
  bool SmoothOn = false;
  int16_t TriggerMode = 0, TriggerModeNew = 0;
  bool CWMode = false;
  float CWTimePerPoint = 0;
  std::string CalTypeWord;
  bool GraphsInitialised = false;
  std::string SweepStatusText;
  bool MemoryFlag = false;
  std::string DisplayData, MemoryMathOp;
  float TestLevel = 0;
  int16_t LevelReserved = 0, CalLevel = 0, CalAverages = 0, SmoothPercent = 0;
  std::string RefPlaneUnits;
  double RefPlane = 0;
  RefPlaneRecord RefPlaneSet;
  std::string DisplayLayout;
  float RefPlaneEr = 1;

  void Capture() {
    const SweepPlanState& p = Plan();
    const SweepState& s = Sweep();
    const EnhancementSettings& e = Enhancement();
    const GraphState& g = Graphs();
    const bool link = dialect == Dialect::TavrinLink;
    IFBWIndex = p.IFBWIndex;
    AveragesFlag = link ? RemoteShared().AveragesUpdated : Senders().AveragesSetFlag;
    SmoothOn = PulledControls().SmoothOn;
    TriggerMode = s.TriggerMode;
    TriggerModeNew = s.TriggerModeNew;
    CWMode = p.CWMode;
    CWTimePerPoint = p.CWTimePerPoint;
    CalTypeWord = Cal().CalTypeWord;
    GraphsInitialised = g.GraphsInitialised;
    SweepStatusText = s.SweepStatusText;
    MemoryFlag = link ? RemoteShared().MemoryValid : g.MemoryHasData;
    DisplayData = g.DisplayData;
    MemoryMathOp = g.MemoryMathOp;
    TestLevel = p.TestLevel;
    LevelReserved = StateFile().LevelReserved;
    CalLevel = p.CalLevel;
    CalAverages = Cal().CalAverages;
    SmoothPercent = Traces().SmoothPercent;
    RefPlaneUnits = e.RefPlaneUnits;
    RefPlane = e.RefPlane;
    RefPlaneSet = e.RefPlaneSet;
    DisplayLayout = g.DisplayLayout;
    RefPlaneEr = e.RefPlaneEr;
  }
  void Write(TextWriter& w) const {
    const bool link = dialect == Dialect::TavrinLink;
    w.Write(IFBWIndex).WriteLine();
    FlagLine(w, AveragesFlag);
    FlagLine(w, SmoothOn);
    w.Write(TriggerMode).Write(TriggerModeNew).WriteLine();
    w.Write(rt::BoolText(CWMode)).Write(CWTimePerPoint).WriteLine();
    TextLine(w, CalTypeWord);
    FlagLine(w, GraphsInitialised);
    TextLine(w, SweepStatusText);
    FlagLine(w, MemoryFlag);
    TextLine(w, DisplayData);
    TextLine(w, MemoryMathOp);
    w.Write(TestLevel)
        .Write(LevelReserved)
        .Write(CalLevel)
        .Write(CalAverages)
        .Write(SmoothPercent)
        .WriteLine();
    TextLine(w, RefPlaneUnits);
    // TavrinLink holds lines 14, 16 and 18 in single precision.
    auto pair = [&](double a, double b, bool single) {
      if (single)
        w.Write(Sng(a)).Write(Sng(b)).WriteLine();
      else
        w.Write(a).Write(b).WriteLine();
    };
    const RefPlaneRecord& r = RefPlaneSet;
    pair(RefPlane, r.ActiveDelay, link);
    pair(r.S11Length, r.S11Delay, false);
    pair(r.S21Length, r.S21Delay, link);
    pair(r.S22Length, r.S22Delay, false);
    pair(r.S12Length, r.S12Delay, link);
    TextLine(w, DisplayLayout);
    w.Write(RefPlaneEr).WriteLine();
  }
  void Read(In& in, Context& ctx) override {
    dialect = ctx.dialect;
    Capture();
    // Lines 1 to 11 are taken as text items and converted.
    IFBWIndex = in.TextI(cv::IFBWIndex);
    AveragesFlag = in.B(cv::AveragesFlag);
    SmoothOn = in.B(cv::SmoothOn);
    TriggerMode = in.TextI(cv::TriggerMode);
    TriggerModeNew = in.TextI(cv::TriggerModeNew);
    CWMode = in.B(cv::CWMode);
    // CW mode belongs to the plan: a status file holds none, so the plan in
    // force keeps its own (a swept status over a CW plan would leave a
    // swept plan with no step).
    const bool otherMode = ctx.statusForm && CWMode != ctx.cwMode;
    if (ctx.statusForm) CWMode = ctx.cwMode;
    ctx.cwMode = CWMode;
    // The CW switch holds the time to 0.5..60 ms.
    CWTimePerPoint = static_cast<float>(in.TextD(cv::CWTimePerPoint));
    if (otherMode) CWTimePerPoint = Plan().CWTimePerPoint;
    CalTypeWord = in.S(cv::CalTypeWord);
    GraphsInitialised = in.B(cv::GraphsInitialised);
    SweepStatusText = in.S(cv::SweepStatusText);
    MemoryFlag = in.B(cv::MemoryFlag);
    DisplayData = in.S(cv::DisplayData);
    MemoryMathOp = in.S(cv::MemoryMathOp);
    const int levelLine = in.Line();
    TestLevel = in.F(cv::TestLevel);
    CheckLevel(in, levelLine, cv::TestLevel, TestLevel, ctx.freqStart, ctx.freqStart);
    LevelReserved = in.I(cv::LevelReserved);
    ctx.calLevelLine = in.Line();
    CalLevel = in.I(cv::CalLevel);
    ctx.calLevel = CalLevel;
    CalAverages = in.I(cv::CalAverages);
    SmoothPercent = in.I(cv::SmoothPercent);
    RefPlaneUnits = in.S(cv::RefPlaneUnits);
    RefPlane = in.D(cv::RefPlane);
    RefPlaneRecord& r = RefPlaneSet;
    r.ActiveDelay = in.D(cv::RefPlaneDelay);
    for (double* v : {&r.S11Length, &r.S11Delay, &r.S21Length, &r.S21Delay, &r.S22Length,
                      &r.S22Delay, &r.S12Length, &r.S12Delay})
      *v = in.D(v == &r.S11Length || v == &r.S21Length || v == &r.S22Length || v == &r.S12Length
                    ? cv::RefPlaneLength
                    : cv::RefPlaneDelay);
    DisplayLayout = in.S(cv::DisplayLayout);
    // Read as text, wholly a number inside what the windows take.
    const int line = in.Line();
    RefPlaneEr = in.ToSingle(in.TextD(cv::RefPlaneEr), line);
  }
  void Apply() const override {
    SweepPlanState& p = Plan();
    SweepState& s = Sweep();
    EnhancementSettings& e = Enhancement();
    GraphState& g = Graphs();
    const bool link = dialect == Dialect::TavrinLink;
    p.IFBWIndex = IFBWIndex;
    (link ? RemoteShared().AveragesUpdated : Senders().AveragesSetFlag) = AveragesFlag;
    FileControls().SmoothOn = SmoothOn;
    PushControl(FileControl::SmoothOn);
    s.TriggerMode = TriggerMode;
    s.TriggerModeNew = TriggerModeNew;
    p.CWMode = CWMode;
    p.CWTimePerPoint = CWTimePerPoint;
    Cal().CalTypeWord = CalTypeWord;
    g.GraphsInitialised = GraphsInitialised;
    s.SweepStatusText = SweepStatusText;
    (link ? RemoteShared().MemoryValid : g.MemoryHasData) = MemoryFlag;
    g.DisplayData = DisplayData;
    g.MemoryMathOp = MemoryMathOp;
    p.TestLevel = TestLevel;
    StateFile().LevelReserved = LevelReserved;
    p.CalLevel = CalLevel;
    p.CalLevelApplied = std::numeric_limits<float>::quiet_NaN();
    Cal().CalAverages = CalAverages;
    Traces().SmoothPercent = SmoothPercent;
    e.RefPlaneUnits = RefPlaneUnits;
    e.RefPlane = RefPlane;
    e.RefPlaneSet = RefPlaneSet;
    g.DisplayLayout = DisplayLayout;
    e.RefPlaneEr = RefPlaneEr;
  }
};

// --- [enhancedrefplane] ---
// Per point: tables 0,1 / 2,3 / 4,5 / 6,7 / 8,9 / 10 / 11,12 / 13,14.
constexpr int kRefPlaneLines[8][2] = {{0, 1}, {2, 3},   {4, 5},   {6, 7},
                                      {8, 9}, {10, -1}, {11, 12}, {13, 14}};

struct RefPlaneSection final : Section {
  int16_t RefPlaneMode = 0;
  double RefPlaneLoss = 0;
  double S11 = 0, S21 = 0, S12 = 0, S22 = 0;
  std::array<Points, 15> table;
  bool tableRead = false;  // all points of the table were read

  void CaptureScalars() {
    const EnhancementSettings& e = Enhancement();
    RefPlaneMode = e.RefPlaneMode;
    RefPlaneLoss = e.RefPlaneLoss;
    S11 = e.RefPlaneLossS11;
    S21 = e.RefPlaneLossS21;
    S12 = e.RefPlaneLossS12;
    S22 = e.RefPlaneLossS22;
  }
  void CaptureTable(int32_t n) {
    for (int k = 0; k < 15; ++k) CapturePoints(table[k], Enhancement().RefPlaneTable[k], n);
  }
  void Capture(const Context& ctx) {
    CaptureScalars();
    if (RefPlaneMode == 1) CaptureTable(ctx.numPoints);
  }
  void Write(TextWriter& w) const {
    w.Write(RefPlaneMode).WriteLine();
    w.Write(RefPlaneLoss).WriteLine();
    w.Write(S11).Write(S21).WriteLine();
    w.Write(S12).Write(S22).WriteLine();
    if (RefPlaneMode != 1) return;
    const size_t n = table[0].size();
    for (size_t i = 0; i < n; ++i)
      for (const auto& l : kRefPlaneLines) {
        w.Write(table[l[0]][i]);
        if (l[1] >= 0) w.Write(table[l[1]][i]);
        w.WriteLine();
      }
  }
  void Read(In& in, Context& ctx) override {
    CaptureScalars();
    RefPlaneMode = in.I(cv::RefPlaneMode);
    RefPlaneLoss = in.D(cv::RefPlaneAuto);
    S11 = in.D(cv::RefPlaneLoss);
    S21 = in.D(cv::RefPlaneLoss);
    S12 = in.D(cv::RefPlaneLoss);
    S22 = in.D(cv::RefPlaneLoss);
    if (RefPlaneMode != 1) return;
    CheckPointCount(ctx.numPoints, "NumPoints");
    CaptureTable(ctx.numPoints);
    const size_t n = table[0].size();
    for (size_t i = 0; i < n; ++i)
      for (const auto& l : kRefPlaneLines) {
        table[l[0]][i] = in.D(cv::RefPlaneTable);
        if (l[1] >= 0) table[l[1]][i] = in.D(cv::RefPlaneTable);
      }
    tableRead = true;
  }
  void Apply() const override {
    EnhancementSettings& e = Enhancement();
    FileControlsState& c = FileControls();
    c.EnhanceParaCheck5 = 0;
    PushControl(FileControl::EnhanceParaCheck5);
    e.RefPlaneMode = RefPlaneMode;
    e.RefPlaneLoss = RefPlaneLoss;
    e.RefPlaneLossS11 = S11;
    e.RefPlaneLossS21 = S21;
    e.RefPlaneLossS12 = S12;
    e.RefPlaneLossS22 = S22;
    if (RefPlaneMode == 1 && !table[0].empty()) {
      for (int k = 0; k < 15; ++k) ApplyPoints(table[k], e.RefPlaneTable[k]);
      if (tableRead) {
        c.EnhanceParaCheck5 = 1;
        PushControl(FileControl::EnhanceParaCheck5);
      }
    }
    c.EnhanceParaText7 = rt::Format(RefPlaneLoss, "#0.00");
    PushControl(FileControl::EnhanceParaText7);
  }
};

// --- [extrasynthsettling] ---
struct SettlingSection final : Section {
  int16_t ExtraSynthSettling = 0;
  void Capture() { ExtraSynthSettling = Senders().ExtraSynthSettling; }
  void Write(TextWriter& w) const { w.Write(ExtraSynthSettling).WriteLine(); }
  void Read(In& in, Context&) override {
    Capture();
    ExtraSynthSettling = rt::CInt(in.D(cv::ExtraSynthSettling));
  }
  void Apply() const override { Senders().ExtraSynthSettling = ExtraSynthSettling; }
};

// --- [systemimpedance] ---
struct SysZoSection final : Section {
  float SysZo = 50;
  bool ExtZoMatch = false;
  std::array<Points, 8> store;

  void Capture(const Context& ctx) {
    SysZo = Enhancement().SysZo;
    ExtZoMatch = Enhancement().ExtZoMatch;
    for (int k = 0; k < 8; ++k) CapturePoints(store[k], Enhancement().EnhStore[k], ctx.numPoints);
  }
  void Write(TextWriter& w) const {
    w.Write(SysZo).WriteLine();
    FlagLine(w, ExtZoMatch);
    for (size_t i = 0; i < store[0].size(); ++i)
      for (int k = 0; k < 8; k += 2) w.Write(store[k][i]).Write(store[k + 1][i]).WriteLine();
  }
  void Read(In& in, Context& ctx) override {
    CheckPointCount(ctx.numPoints, "NumPoints");
    Capture(ctx);
    SysZo = in.F(cv::SysZo);
    ExtZoMatch = in.B(cv::ExtZoMatch);
    for (size_t i = 0; i < store[0].size(); ++i)
      for (int k = 0; k < 8; ++k) store[k][i] = in.D(cv::EnhStore);
  }
  void Apply() const override {
    EnhancementSettings& e = Enhancement();
    e.SysZo = SysZo;
    e.ExtZoMatch = ExtZoMatch;
    for (int k = 0; k < 8; ++k) ApplyPoints(store[k], e.EnhStore[k]);
  }
};

// --- [memorytraces] ---
// TavrinLink's memory traces, written only while one is stored, so that a
// loaded file answers GetMem as the saving client did: per point one line
// each of S11, S21, S12 and S22 (real, imaginary). Other readers pass the
// section over as unknown items.
struct MemoryTracesSection final : Section {
  std::array<Points, 8> traces;

  static std::array<std::array<double, kMaxPoints>*, 8> Arrays() {
    RemoteSharedState& m = RemoteShared();
    return {&m.MemS11Re, &m.MemS11Im, &m.MemS21Re, &m.MemS21Im,
            &m.MemS12Re, &m.MemS12Im, &m.MemS22Re, &m.MemS22Im};
  }
  void Capture(const Context& ctx) {
    const auto a = Arrays();
    for (size_t k = 0; k < 8; ++k) CapturePoints(traces[k], *a[k], ctx.numPoints);
  }
  void Write(TextWriter& w) const {
    for (size_t i = 0; i < traces[0].size(); ++i)
      for (size_t k = 0; k < 8; k += 2) w.Write(traces[k][i]).Write(traces[k + 1][i]).WriteLine();
  }
  void Read(In& in, Context& ctx) override {
    CheckPointCount(ctx.numPoints, "NumPoints");
    Capture(ctx);
    for (size_t i = 0; i < traces[0].size(); ++i)
      for (size_t k = 0; k < 8; ++k) traces[k][i] = in.D(cv::MemoryTrace);
  }
  void Apply() const override {
    const auto a = Arrays();
    for (size_t k = 0; k < 8; ++k) ApplyPoints(traces[k], *a[k]);
  }
};

// --- [TDR] ---
struct TdrSection final : Section {
  std::string TDWindow, TDDCMode;
  float TDTermR = 0;
  int16_t TDKaiserOrder = 0;
  double TimeStart = 0, TimeStop = 0;

  void Capture() {
    const TimeDomainState& t = TimeDomain();
    TDWindow = t.TDWindow;
    TDTermR = t.TDTermR;
    TDDCMode = t.TDDCMode;
    TDKaiserOrder = t.TDKaiserOrder;
    TimeStart = Plan().TimeStart;
    TimeStop = Plan().TimeStop;
  }
  void Write(TextWriter& w) const {
    TextLine(w, TDWindow);
    w.Write(TDTermR).WriteLine();
    TextLine(w, TDDCMode);
    w.Write(TDKaiserOrder).WriteLine();
    w.Write(TimeStart).WriteLine();
    w.Write(TimeStop).WriteLine();
  }
  void Read(In& in, Context& ctx) override {
    Capture();
    TDWindow = in.S(cv::TDWindow);
    TDTermR = in.F(cv::TDTermR);
    TDDCMode = in.S(cv::TDDCMode);
    TDKaiserOrder = in.I(cv::TDKaiserOrder);
    TimeStart = in.D(cv::TimeStart);
    ctx.timeStopLine = in.Line();
    TimeStop = in.D(cv::TimeStop);
    if (!(TimeStop > TimeStart))
      in.Refuse(ctx.timeStopLine, "TimeStop " + rt::CStr(TimeStop) + " not above TimeStart " +
                                      rt::CStr(TimeStart),
                rt::CStr(TimeStop));
    ctx.timeStart = TimeStart;
    ctx.timeStop = TimeStop;
  }
  void Apply() const override {
    TimeDomainState& t = TimeDomain();
    t.TDWindow = TDWindow;
    t.TDTermR = TDTermR;
    t.TDDCMode = TDDCMode;
    t.TDKaiserOrder = TDKaiserOrder;
    Plan().TimeStart = TimeStart;
    Plan().TimeStop = TimeStop;
  }
};

// --- [errorterms] and [interpolation] ---
// The term pairs of blocks A and B, in file order.
constexpr int kBlockA[5][2] = {{12, 15}, {13, 16}, {14, 17}, {2, 3}, {0, 1}};
constexpr int kBlockB[13][2] = {{30, 31}, {34, 35}, {32, 33}, {20, 21}, {18, 19},
                                {10, 11}, {28, 29}, {4, 5},   {22, 23}, {6, 7},
                                {24, 25}, {8, 9},   {26, 27}};
constexpr int kUtLine1[8] = {36, 37, 42, 43, 38, 39, 40, 41};
constexpr int kUtLine2[8] = {44, 45, 50, 51, 46, 47, 48, 49};
constexpr int kUtLine3[2] = {52, 53};

// Points 1..n of the arrays of a PointTable that the blocks hold.
struct TermBlocks {
  std::array<Points, term::kCount> terms;
  bool ut = false;
  int kind = 0;  // the calibration kind, whose tracking terms must not be 0

  template <class Table>
  void Capture(const Table& from, int32_t n, bool unknownThru) {
    ut = unknownThru;
    for (const auto& p : kBlockA)
      for (int k : p) CapturePoints(terms[k], from[k], n);
    for (const auto& p : kBlockB)
      for (int k : p) CapturePoints(terms[k], from[k], n);
    if (ut)
      for (int k = term::UTTerm36; k <= term::UTTerm53; ++k) CapturePoints(terms[k], from[k], n);
  }
  template <class Table>
  void Apply(Table& to) const {
    for (int k = 0; k < term::kCount; ++k)
      if (!terms[k].empty()) ApplyPoints(terms[k], to[k]);
  }
  size_t Size() const { return terms[0].size(); }
  void WritePair(TextWriter& w, const int (&p)[2], size_t i) const {
    w.Write(terms[p[0]][i]).Write(terms[p[1]][i]).WriteLine();
  }
  void ReadPair(In& in, const int (&p)[2], size_t i) {
    const int line = in.Line();
    const Rule& rule = IsTracking(p[0]) ? cv::TrackingTerm : cv::ErrorTerm;
    const double re = terms[p[0]][i] = in.D(rule);
    const double im = terms[p[1]][i] = in.D(rule);
    if (DividesBy(kind, p[0]) && !(std::hypot(re, im) >= kTrackingFloor))
      in.Refuse(line, "tracking term " + rt::CStr(std::hypot(re, im)) +
                          " at point " + std::to_string(i + 1) +
                          ": the calibration in the file divides by it",
                rt::CStr(re));
  }
  template <size_t K>
  void WriteLine(TextWriter& w, const int (&ks)[K], size_t i) const {
    for (int k : ks) w.Write(terms[k][i]);
    w.WriteLine();
  }
  template <size_t K>
  void ReadLine(In& in, const int (&ks)[K], size_t i) {
    for (int k : ks) terms[k][i] = in.D(cv::ErrorTerm);
  }
  void WriteUt(TextWriter& w) const {
    if (!ut) return;
    for (size_t i = 0; i < Size(); ++i) {
      WriteLine(w, kUtLine1, i);
      WriteLine(w, kUtLine2, i);
    }
    for (size_t i = 0; i < Size(); ++i) WriteLine(w, kUtLine3, i);
  }
  void ReadUt(In& in) {
    if (!ut) return;
    for (size_t i = 0; i < Size(); ++i) {
      ReadLine(in, kUtLine1, i);
      ReadLine(in, kUtLine2, i);
    }
    for (size_t i = 0; i < Size(); ++i) ReadLine(in, kUtLine3, i);
  }
};

struct ErrorTermsSection final : Section {
  TermBlocks blocks;
  // The corrected data of block A: S11, S22, S21, S12, each real and imaginary.
  std::array<Points, 8> data;

  static std::array<std::array<double, 10001>*, 8> DataArrays() {
    CorrectedDataState& d = CorrectedData();
    return {&d.S11Re, &d.S11Im, &d.S22Re, &d.S22Im, &d.S21Re, &d.S21Im, &d.S12Re, &d.S12Im};
  }
  void Capture(const Context& ctx) {
    blocks.Capture(Cal().ErrorTerms, ctx.numPoints, ctx.calUnknownThru);
    const auto arrays = DataArrays();
    for (int k = 0; k < 8; ++k) CapturePoints(data[k], *arrays[k], ctx.numPoints);
  }
  void Write(TextWriter& w) const {
    const size_t n = blocks.Size();
    for (size_t i = 0; i < n; ++i) {
      for (const auto& p : kBlockA) blocks.WritePair(w, p, i);
      for (int k = 0; k < 8; k += 2) w.Write(data[k][i]).Write(data[k + 1][i]).WriteLine();
    }
    for (size_t i = 0; i < n; ++i)
      for (const auto& p : kBlockB) blocks.WritePair(w, p, i);
    blocks.WriteUt(w);
  }
  void Read(In& in, Context& ctx) override {
    CheckPointCount(ctx.numPoints, "NumPoints");
    Capture(ctx);
    blocks.kind = ctx.calKind;
    const size_t n = blocks.Size();
    for (size_t i = 0; i < n; ++i) {
      for (const auto& p : kBlockA) blocks.ReadPair(in, p, i);
      for (int k = 0; k < 8; ++k) data[k][i] = in.D(cv::CorrectedData);
    }
    for (size_t i = 0; i < n; ++i)
      for (const auto& p : kBlockB) blocks.ReadPair(in, p, i);
    blocks.ReadUt(in);
  }
  void Apply() const override {
    blocks.Apply(Cal().ErrorTerms);
    const auto arrays = DataArrays();
    for (int k = 0; k < 8; ++k) ApplyPoints(data[k], *arrays[k]);
    // Of the file's own plan, as far as they hold measurements: a file
    // written before a sweep (the factory calibration's, one after a new
    // plan) holds only the placeholders, which no graph is to draw.
    CorrectedData().PlanPoints =
        MeasuredPlanPoints(CorrectedData(), static_cast<int32_t>(data[0].size()));
  }
};

struct InterpolationSection final : Section {
  bool CalInterpolated = false;
  CalPlanRecord plan;
  TermBlocks backup;

  void CaptureScalars() {
    CalInterpolated = Cal().CalInterpolated;
    plan = Cal().CalPlan;
  }
  void Capture(const Context& ctx) {
    CaptureScalars();
    if (plan.CalNumPoints < 0 || plan.CalNumPoints > kMaxPoints)
      CheckPointCount(plan.CalNumPoints, "CalNumPoints");
    backup.Capture(Cal().ErrorTermsBackup, plan.CalNumPoints, ctx.calUnknownThru);
  }
  void Write(TextWriter& w) const {
    FlagLine(w, CalInterpolated);
    w.Write(plan.CalFreqStart)
        .Write(plan.CalFreqStop)
        .Write(plan.CalNumPoints)
        .Write(plan.CalFreqStep)
        .WriteLine();
    for (size_t i = 0; i < backup.Size(); ++i) {
      for (const auto& p : kBlockA) backup.WritePair(w, p, i);
      for (const auto& p : kBlockB) backup.WritePair(w, p, i);
    }
    backup.WriteUt(w);
  }
  void Read(In& in, Context& ctx) override {
    CaptureScalars();
    CalInterpolated = in.B(cv::CalInterpolated);
    const int planLine = in.Line();
    // The plan the terms were measured on goes back in force when the
    // calibration is restored to it: it is held to what the plan entry
    // takes, as the file's own plan is.
    plan.CalFreqStart = in.D(cv::CalFreqStart);
    plan.CalFreqStop = in.D(cv::CalFreqStop);
    plan.CalNumPoints = in.I(cv::CalNumPoints);
    plan.CalFreqStep = in.D(cv::CalFreqStep);
    // The calibration's level was set at its own plan's start, or is the
    // plan in force's where no calibration plan is held.
    if (ctx.calLevelLine)
      CheckLevel(in, ctx.calLevelLine, cv::CalLevel, ctx.calLevel,
                 plan.CalNumPoints > 0 ? plan.CalFreqStart : ctx.freqStart, ctx.freqStart);
    ctx.calLevelLine = 0;
    for (const auto& [f, top] : {std::pair{plan.CalFreqStart, ctx.freqMax},
                                 std::pair{plan.CalFreqStop, StopTop(ctx.freqMax, plan.CalNumPoints)}})
      if (f > top)
        in.Refuse(planLine, "Calibration plan above the instrument's " +
                                rt::CStr(ctx.freqMax / 1e6) + " MHz",
                  rt::CStr(f));
    // A CW calibration's plan keeps its swept plan's stop and step, as the
    // file's own plan does in CW mode.
    if (!ctx.cwMode)
      CheckPlanRelations(in, planLine, "CalFreqStop", plan.CalFreqStart, plan.CalFreqStop,
                         plan.CalFreqStep, true);
    // A calibration in force goes back to its own plan when a new plan
    // leaves its span (the plan entry, SetFreqPlan): that plan is then the
    // swept plan in force, and follows its rules.
    if (!ctx.cwMode && ctx.kindSet)
      CheckSweptGrid(in, planLine, "Calibration plan step", plan.CalFreqStart, plan.CalFreqStop,
                     plan.CalFreqStep, plan.CalNumPoints);
    backup.Capture(Cal().ErrorTermsBackup, plan.CalNumPoints, ctx.calUnknownThru);
    backup.kind = ctx.calKind;
    for (size_t i = 0; i < backup.Size(); ++i) {
      for (const auto& p : kBlockA) backup.ReadPair(in, p, i);
      for (const auto& p : kBlockB) backup.ReadPair(in, p, i);
    }
    backup.ReadUt(in);
  }
  void Apply() const override {
    CalibrationState& c = Cal();
    c.CalInterpolated = CalInterpolated;
    c.CalPlan = plan;
    backup.Apply(c.ErrorTermsBackup);
  }
};

// --- [displaydata] ---
struct GraphRecord {
  GraphSettings settings;
  Points trace1, trace2, mem1, mem2, lim1, lim2, tf1, tf2, tf2r;
};


struct DisplayDataSection final : Section {
  bool statusForm = false;

  // The unquoted numbers before the next quoted item are the graph's
  // limit pairs.
  static void CheckLimitPairs(const In& in, int32_t numPoints) {
    rt::TextReader probe = in.Probe();
    const int line = probe.Line();
    int64_t numbers = 0;
    while (!probe.Eof()) {
      const rt::InputField f = probe.InputItem();
      if (f.quoted) break;
      ++numbers;
    }
    if (numbers != 2 * static_cast<int64_t>(numPoints))
      in.Refuse(line,
                "The status file holds limit lines of " + std::to_string(numbers / 2) +
                    " points a graph; the sweep plan in force has " + std::to_string(numPoints) +
                    " points");
  }
  std::array<GraphRecord, graph::kChannels> graphs;

  void Capture(const Context& ctx) {
    statusForm = ctx.statusForm;
    const int32_t n = ctx.numPoints;
    for (int g = 1; g <= graph::kChannels; ++g) {
      GraphRecord& r = graphs[static_cast<size_t>(g - 1)];
      r.settings = Graphs().GraphSetup(g);
      const float* lim = Limits().LimitData.Row(g);
      CaptureStride(r.lim1, lim, n, 0);
      CaptureStride(r.lim2, lim, n, 1);
      if (statusForm) continue;
      const double* td = Traces().TraceData.Row(g);
      const double* md = Graphs().MemoryData.Row(g);
      const float* tf = Traces().TraceDataF.Row(g);
      CaptureStride(r.trace1, td, n, 0);
      CaptureStride(r.trace2, td, n, 1);
      CaptureStride(r.mem1, md, n, 0);
      CaptureStride(r.mem2, md, n, 1);
      CaptureStride(r.tf1, tf, n, 0);
      CaptureStride(r.tf2, tf, n, 1);
      CapturePoints(r.tf2r, StateFile().TraceDataF2[static_cast<size_t>(g - 1)], n, 0);
    }
  }
  // Point p, part q of a channel row is element 2p + q.
  template <class T>
  static void CaptureStride(Points& to, const T* row, int32_t n, int part) {
    to.resize(static_cast<size_t>(n));
    for (int32_t p = 1; p <= n; ++p) to[static_cast<size_t>(p - 1)] = row[2 * p + part];
  }
  template <class T>
  static void ApplyStride(const Points& from, T* row, int part) {
    for (size_t k = 0; k < from.size(); ++k)
      row[2 * (k + 1) + static_cast<size_t>(part)] = static_cast<T>(from[k]);
  }

  void Write(TextWriter& w) const {
    for (const GraphRecord& r : graphs) {
      const GraphSettings& s = r.settings;
      TextLine(w, s.Units);
      w.Write(s.RefValue).Write(s.RefPosition).Write(s.Scale).WriteLine();
      TextLine(w, s.Parameter);
      TextLine(w, s.Format);
      FlagLine(w, s.ActiveChannel);
      if (!statusForm) {
        FlagLine(w, s.MemoryValid);
        TextLine(w, s.MemoryParameter);
      }
      FlagLine(w, s.LimitsOn);
      for (size_t i = 0; i < r.lim1.size(); ++i) {
        if (!statusForm) {
          w.Write(r.trace1[i]).Write(r.trace2[i]).WriteLine();
          w.Write(r.mem1[i]).Write(r.mem2[i]).WriteLine();
        }
        w.Write(static_cast<float>(r.lim1[i])).Write(static_cast<float>(r.lim2[i])).WriteLine();
        if (!statusForm) {
          w.Write(static_cast<float>(r.tf1[i])).Write(static_cast<float>(r.tf2[i])).WriteLine();
          w.Write(static_cast<float>(r.tf2r[i])).WriteLine();
        }
      }
    }
  }
  void Read(In& in, Context& ctx) override {
    CheckPointCount(ctx.numPoints, "NumPoints");
    Capture(ctx);
    for (GraphRecord& r : graphs) {
      GraphSettings& s = r.settings;
      s.Units = in.S(cv::Units);
      s.RefValue = in.D(cv::RefValue);
      s.RefPosition = in.I(cv::RefPosition);  // the dialog's "1".."10"
      s.Scale = in.D(cv::Scale);
      s.Parameter = in.S(cv::Parameter);
      s.Format = in.S(cv::Format);
      s.ActiveChannel = in.B(cv::ActiveChannel);
      if (!statusForm) {
        s.MemoryValid = in.B(cv::MemoryValid);
        s.MemoryParameter = in.S(cv::MemoryParameter);
      }
      s.LimitsOn = in.B(cv::LimitsOn);
      // The status form carries no point count: its limit pairs are
      // counted, so that a file of another plan is refused for what it is.
      if (statusForm) CheckLimitPairs(in, ctx.numPoints);
      for (size_t i = 0; i < r.lim1.size(); ++i) {
        if (!statusForm) {
          r.trace1[i] = in.D(cv::TraceData);
          r.trace2[i] = in.D(cv::TraceData);
          r.mem1[i] = in.D(cv::MemoryData);
          r.mem2[i] = in.D(cv::MemoryData);
        }
        r.lim1[i] = in.F(cv::LimitData);
        r.lim2[i] = in.F(cv::LimitData);
        if (!statusForm) {
          r.tf1[i] = in.F(cv::TraceDataF);
          r.tf2[i] = in.F(cv::TraceDataF);
          r.tf2r[i] = in.F(cv::TraceDataF2);
        }
      }
    }
  }
  void Apply() const override {
    for (int g = 1; g <= graph::kChannels; ++g) {
      const GraphRecord& r = graphs[static_cast<size_t>(g - 1)];
      GraphSettings& s = Graphs().GraphSetup(g);
      // Only the fields the file holds; the screen state stays.
      s.Units = r.settings.Units;
      s.RefValue = r.settings.RefValue;
      s.RefPosition = r.settings.RefPosition;
      s.Scale = r.settings.Scale;
      s.Parameter = r.settings.Parameter;
      s.Format = r.settings.Format;
      s.ActiveChannel = r.settings.ActiveChannel;
      s.MemoryValid = r.settings.MemoryValid;
      s.MemoryParameter = r.settings.MemoryParameter;
      s.LimitsOn = r.settings.LimitsOn;
      float* lim = Limits().LimitData.Row(g);
      ApplyStride(r.lim1, lim, 0);
      ApplyStride(r.lim2, lim, 1);
      if (statusForm) continue;
      double* td = Traces().TraceData.Row(g);
      double* md = Graphs().MemoryData.Row(g);
      float* tf = Traces().TraceDataF.Row(g);
      ApplyStride(r.trace1, td, 0);
      ApplyStride(r.trace2, td, 1);
      ApplyStride(r.mem1, md, 0);
      ApplyStride(r.mem2, md, 1);
      ApplyStride(r.tf1, tf, 0);
      ApplyStride(r.tf2, tf, 1);
      auto& f2 = StateFile().TraceDataF2[static_cast<size_t>(g - 1)];
      for (size_t k = 0; k < r.tf2r.size(); ++k) f2[k + 1] = static_cast<float>(r.tf2r[k]);
    }
  }
};

// --- [markers] ---
struct MarkersSection final : Section {
  std::array<MarkerSettings, kMarkerCount> setup{};
  bool MarkersOn = false;

  void Capture() {
    for (int m = 1; m <= kMarkerCount; ++m)
      setup[static_cast<size_t>(m - 1)] = Markers().MarkerSetup(m);
    MarkersOn = Markers().MarkersOn;
  }
  void Write(TextWriter& w) const {
    for (const MarkerSettings& m : setup) {
      FlagLine(w, m.Displayed);
      FlagLine(w, m.Reference);
      FlagLine(w, m.Active);
      w.Write(m.Point).WriteLine();
    }
    FlagLine(w, MarkersOn);
  }
  void Read(In& in, Context&) override {
    Capture();
    for (MarkerSettings& m : setup) {
      m.Displayed = in.B(cv::MarkerDisplayed);
      m.Reference = in.B(cv::MarkerReference);
      m.Active = in.B(cv::MarkerActive);
      // 0 is "not placed yet"; the placement takes any other point as it is.
      m.Point = in.I(cv::MarkerPoint);
    }
    MarkersOn = in.B(cv::MarkersOn);
  }
  void Apply() const override {
    for (int m = 1; m <= kMarkerCount; ++m)
      Markers().MarkerSetup(m) = setup[static_cast<size_t>(m - 1)];
    Markers().MarkersOn = MarkersOn;
  }
};

// --- [limits] ---
struct LimitsSection final : Section {
  bool LimitsActive = false;
  std::array<double, 14> values{};  // LimitsSet.Text3 .. Text16
  std::array<int16_t, 6> newChecks{};
  std::array<int16_t, 11> oldChecks{};

  void Capture() {
    LimitsActive = Limits().LimitsActive;
    const FileControlsState& c = PulledControls();
    // A box's number beyond a Single is written as the Single nearest it.
    for (size_t k = 0; k < values.size(); ++k)
      values[k] = std::clamp(rt::Val(c.LimitsSetText[k]), -values::kSingleTop, values::kSingleTop);
    newChecks = c.NewLimitsSetCheck;
    oldChecks = c.LimitsSetCheck;
  }
  void Write(TextWriter& w) const {
    FlagLine(w, LimitsActive);
    for (double v : values) w.Write(v).WriteLine();
    for (int16_t v : newChecks) w.Write(v).WriteLine();
    for (int16_t v : oldChecks) w.Write(v).WriteLine();
  }
  void Read(In& in, Context&) override {
    Capture();
    LimitsActive = in.B(cv::LimitsActive);
    for (double& v : values) v = in.F(cv::LimitsSetText);
    for (int16_t& v : newChecks) v = in.TextI(cv::LimitsBox);
    for (int16_t& v : oldChecks) v = in.TextI(cv::LimitsBox);
  }
  void Apply() const override {
    Limits().LimitsActive = LimitsActive;
    FileControlsState& c = FileControls();
    for (size_t k = 0; k < values.size(); ++k) {
      c.LimitsSetText[k] = rt::Format(values[k], "###0.0000");
      PushControl(FileControl::LimitsSetText, static_cast<int>(k));
    }
    for (size_t k = 0; k < newChecks.size(); ++k) {
      c.NewLimitsSetCheck[k] = newChecks[k];
      PushControl(FileControl::NewLimitsSetCheck, static_cast<int>(k));
    }
    for (size_t k = 0; k < oldChecks.size(); ++k) {
      c.LimitsSetCheck[k] = oldChecks[k];
      PushControl(FileControl::LimitsSetCheck, static_cast<int>(k));
    }
  }
};

// --- [display], up to the seven graph colours (the first error treatment) ---
struct DisplayHeadSection final : Section {
  int16_t DisplayOption = 1;
  std::array<OleColor, 7> colours{};  // slots 1..7

  void Capture() {
    DisplayOption = Graphs().DisplayOption;
    for (int s = 1; s <= 7; ++s) colours[static_cast<size_t>(s - 1)] = ColourSlot(s);
  }
  void Write(TextWriter& w) const {
    w.Write(DisplayOption).WriteLine();
    for (OleColor c : colours) w.Write(static_cast<int32_t>(c)).WriteLine();
  }
  void Read(In& in, Context&) override {
    Capture();
    DisplayOption = in.I(cv::DisplayOption);
    for (OleColor& c : colours) c = in.L(cv::Colour);
  }
  void Apply() const override {
    Graphs().DisplayOption = DisplayOption;
    for (int s = 1; s <= 7; ++s) ColourSlot(s) = colours[static_cast<size_t>(s - 1)];
  }
};

// --- [display], the rest ---
struct DisplayTailSection final : Section {
  Dialect dialect = Dialect::Tavrin;
  std::string LabelText;
  std::array<int16_t, 3> LabelCheck{};
  std::array<std::string, 5> UserLabels;
  bool ShowGraphValues = false;
  std::array<OleColor, 3> colours{};  // slots 8..10
  int coloursRead = 0;
  bool labelsRead = false;  // through ShowGraphValues
  bool endedEarly = false;  // "[interpolation]" stood in place of a colour

  void Capture() {
    const FileControlsState& c = PulledControls();
    LabelText = c.LabelText;
    LabelCheck = c.LabelCheck;
    UserLabels = Graphs().UserLabels;
    ShowGraphValues = Graphs().ShowGraphValues;
    for (int s = 8; s <= 10; ++s) colours[static_cast<size_t>(s - 8)] = ColourSlot(s);
  }
  void Write(TextWriter& w) const {
    TextLine(w, LabelText);
    for (int16_t v : LabelCheck) w.Write(v).WriteLine();
    for (const std::string& l : UserLabels) TextLine(w, l);
    FlagLine(w, ShowGraphValues);
    for (OleColor c : colours) w.Write(static_cast<int32_t>(c)).WriteLine();
  }
  // TavrinLink reads the same items and keeps only the user labels.
  void Read(In& in, Context&) override {
    Capture();
    LabelText = in.S(cv::LabelText);
    for (int16_t& v : LabelCheck) v = in.TextI(cv::LabelBox);
    for (std::string& l : UserLabels) l = in.S(cv::UserLabel);
    ShowGraphValues = in.B(cv::ShowGraphValues);
    labelsRead = true;
    // A [display] that ends here is followed by "[interpolation]".
    for (int k = 0; k < 3; ++k) {
      const int line = in.Line();
      if (k == 1) {
        colours[1] = in.L(cv::Colour);
      } else {
        const std::string item = in.Item();
        if (item == kInterpolation) {
          in.Structure();
          endedEarly = true;
          return;
        }
        colours[static_cast<size_t>(k)] = in.TextLong(item, line);
        in.Check(cv::Colour, colours[static_cast<size_t>(k)], line);
      }
      coloursRead = k + 1;
    }
  }
  void Apply() const override {
    GraphState& g = Graphs();
    if (dialect == Dialect::TavrinLink) {
      if (labelsRead) g.UserLabels = UserLabels;
      return;
    }
    FileControlsState& c = FileControls();
    c.LabList.clear();
    c.LabListIndex = -1;
    PushControl(FileControl::LabList);
    c.LabelText = LabelText;
    PushControl(FileControl::LabelText);
    for (size_t k = 0; k < LabelCheck.size(); ++k) {
      c.LabelCheck[k] = LabelCheck[k];
      PushControl(FileControl::LabelCheck, static_cast<int>(k));
    }
    g.UserLabels = UserLabels;
    c.LabList.assign(UserLabels.begin(), UserLabels.end());
    c.LabListIndex = 0;
    PushControl(FileControl::LabList);
    g.ShowGraphValues = ShowGraphValues;
    if (ShowGraphValues) {
      c.DisplayParaCheck1 = 1;
      PushControl(FileControl::DisplayParaCheck1);
    }
    for (int k = 0; k < coloursRead; ++k) ColourSlot(8 + k) = colours[static_cast<size_t>(k)];
  }
};

// --- [calkit] ---
template <int Cols>
void WriteKitRows(TextWriter& w, const KitTable<Cols>& t) {
  for (int row = 0; row < kKitRows; ++row) {
    w.Write(static_cast<double>(t(row, 0)) / 1000000);
    for (int col = 1; col < Cols; ++col) w.Write(t(row, col));
    w.WriteLine();
  }
}

// Rows as Singles; the file holds MHz, memory Hz. The line each row starts
// on goes to rowLines when given.
// A table in use (its data flag set) also rises in frequency and holds
// passive values; one not in use is carried as written.
template <int Cols>
void ReadKitRows(In& in, KitTable<Cols>& t, const Rule& value, bool inUse,
                 std::array<int, kKitRows>* rowLines = nullptr) {
  std::array<int, kKitRows> lines{};
  for (int row = 0; row < kKitRows; ++row) {
    const double mhz = in.Double();
    const int line = in.ItemLine();
    lines[static_cast<size_t>(row)] = line;
    const double hz = mhz * 1000000;
    filevalues::NoteRule(kitvalues::TableFreq);
    if (const std::string why = kitvalues::TableFreqProblem(hz); !why.empty())
      in.Refuse(line, why, rt::CStr(mhz));
    t(row, 0) = in.ToSingle(hz, line);
    // Each row is one line of Cols values: a short or long one is named at
    // its own line, not at the next row's.
    for (int col = 1; col < Cols; ++col) {
      if (in.Line() != line) in.Refuse(line, kitvalues::RowShapeProblem(col, Cols));
      t(row, col) = in.F(value);
      if (in.ItemLine() != line) in.Refuse(line, kitvalues::RowShapeProblem(col, Cols));
    }
    if (in.Line() == line && !in.AtEnd()) in.Refuse(line, kitvalues::RowShapeProblem(Cols + 1, Cols));
  }
  if (rowLines) *rowLines = lines;
  int row = 0;
  if (!inUse) return;
  if (const std::string why = kitvalues::TableProblem(t, value, &row); !why.empty())
    in.Refuse(lines[static_cast<size_t>(row - 1)], why);
}


struct CalKitSection final : Section {
  Dialect dialect = Dialect::Tavrin;
  std::unique_ptr<CalKitState> kit = std::make_unique<CalKitState>();
  int16_t EnhancedIsolation = 0;
  bool thruRead = false;
  std::array<bool, 2> blockStarted{};  // a port's short/open block was begun
  bool endedAtEof = false;             // the file's "EOF" closed the section

  void Capture() {
    *kit = CalKit();
    EnhancedIsolation = Cal().EnhancedIsolation;
  }

  static void WritePort(TextWriter& w, CalKitState& k, int port, Dialect d) {
    const CalKitPortRefs p = CalKitPort(k, port);
    const bool link = d == Dialect::TavrinLink;
    auto offset = [&](double v) {
      if (link)
        w.Write(Sng(v));
      else
        w.Write(v);
    };
    TextLine(w, p.Name);
    FlagLine(w, p.Male);
    w.Write(p.Koff2);
    offset(p.ShortDelay);
    w.Write(p.Koff);
    offset(p.OpenDelay);
    w.Write(p.CF0).Write(p.CF1).Write(p.CF2).Write(p.CF3).WriteLine();
    w.Write(p.ShortL).WriteLine();
    offset(p.OffLoss2);
    offset(p.OffLoss1);
    w.WriteLine();
    FlagLine(w, p.LoadTableRead);
    FlagLine(w, p.LoadData);
    WriteKitRows(w, p.MData);
  }
  void Write(TextWriter& w, Dialect d) const {
    CalKitState& k = *kit;
    WritePort(w, k, 1, d);
    WritePort(w, k, 2, d);
    FlagLine(w, k.KitThruData);
    WriteKitRows(w, k.KitTData);
    w.Write(EnhancedIsolation).WriteLine();
    // A reader takes the first block after EnhancedIsolation as port 1's, so
    // port-2 data alone follow a "False" for port 1.
    if (k.Kit1ShortOpenData || k.Kit2ShortOpenData) {
      FlagLine(w, k.Kit1ShortOpenData);
      if (k.Kit1ShortOpenData) {
        WriteKitRows(w, k.Kit1ShortData);
        WriteKitRows(w, k.Kit1OpenData);
      }
    }
    if (k.Kit2ShortOpenData) {
      FlagLine(w, true);
      WriteKitRows(w, k.Kit2ShortData);
      WriteKitRows(w, k.Kit2OpenData);
    }
  }

  // Offset delays and losses: Doubles here, Singles in TavrinLink's build.
  static KitOffsetValue ReadOffset(In& in, const Rule& rule) {
    if constexpr (std::is_same_v<KitOffsetValue, float>)
      return in.F(rule);
    else
      return in.D(rule);
  }
  static void ReadPort(In& in, CalKitState& k, int port) {
    namespace kv = kitvalues;
    const CalKitPortRefs p = CalKitPort(k, port);
    const int nameLine = in.Line();
    p.Name = in.S(kv::Name);
    if (const std::string why = KitNameProblem(p.Name); !why.empty())
      in.Refuse(nameLine, why, p.Name);
    p.Male = in.B(kv::Male);
    const int modelLine = in.Line();
    p.Koff2 = in.F(kv::ShortOffset);
    p.ShortDelay = ReadOffset(in, kv::ShortDelay);
    p.Koff = in.F(kv::OpenOffset);
    p.OpenDelay = ReadOffset(in, kv::OpenDelay);
    p.CF0 = in.D(kv::CF0);
    p.CF1 = in.D(kv::CF1);
    p.CF2 = in.D(kv::CF2);
    p.CF3 = in.D(kv::CF3);
    p.ShortL = in.D(kv::ShortL);
    p.OffLoss2 = ReadOffset(in, kv::ShortLoss);
    p.OffLoss1 = ReadOffset(in, kv::OpenLoss);
    if (const std::string why = KitModelProblem(p.CF0, p.CF1, p.CF2, p.CF3, p.ShortL, p.ShortDelay,
                                                p.OpenDelay, p.OffLoss2, p.OffLoss1);
        !why.empty())
      in.Refuse(modelLine, why);
    p.LoadTableRead = in.B(cv::LoadTableRead);
    p.LoadData = in.B(kv::LoadData);
    ReadKitRows(in, p.MData, kv::Reflection, p.LoadData);
  }
  // One port's short/open block; false when the item was "EOF".
  bool ReadShortOpen(In& in, CalKitState& k, int port) {
    const CalKitPortRefs p = CalKitPort(k, port);
    p.ShortOpenData = false;
    p.ShortOpenFlag = false;
    blockStarted[static_cast<size_t>(port - 1)] = true;
    const int line = in.Line();
    const std::string item = in.Item();
    if (item == kEof) {
      in.Structure();
      return false;
    }
    filevalues::NoteRule(kitvalues::ShortOpenFlag);
    try {
      p.ShortOpenFlag = rt::CBool(item);
    } catch (const rt::Error&) {
      in.Fail(rt::ErrTypeMismatch, line, item);
    }
    if (!p.ShortOpenFlag) return true;
    std::array<int, kKitRows> shortLines{}, openLines{};
    ReadKitRows(in, p.ShortData, kitvalues::Reflection, true, &shortLines);
    ReadKitRows(in, p.OpenData, kitvalues::Reflection, true, &openLines);
    p.ShortOpenData = true;
    // The measured tables replace the models: offsets from the phase step of
    // their last two rows (TavrinLink takes the open's from points 100, 101).
    // A step that cannot be taken names the later of the two rows.
    auto offset = [&](const KitStandardTable& t, int point, const std::array<int, kKitRows>& lines) {
      try {
        return OffsetLengthFromTable(t, point);
      } catch (const rt::Error& e) {
        in.Fail(e.Number(), lines[static_cast<size_t>(point)],
                rt::CStr(static_cast<double>(t(point, 0)) / 1000000));
      }
    };
    p.Koff2 = offset(p.ShortData, 200, shortLines);
    p.OffLoss2 = 0;
    p.ShortL = 0;
    p.Koff = offset(p.OpenData, dialect == Dialect::TavrinLink ? 100 : 200, openLines);
    p.OffLoss1 = 0;
    p.CF0 = p.CF1 = p.CF2 = p.CF3 = 0;
    return true;
  }
  void Read(In& in, Context&) override {
    Capture();
    CalKitState& k = *kit;
    ReadPort(in, k, 1);
    ReadPort(in, k, 2);
    k.KitThruData = in.B(kitvalues::ThruData);
    thruRead = true;
    ReadKitRows(in, k.KitTData, kitvalues::Transmission, k.KitThruData);
    EnhancedIsolation = in.I(cv::EnhancedIsolation);
    // A file without a port's block leaves that port without tables, so
    // port 2 is cleared with port 1 before anything is looked at.
    k.Kit2ShortOpenData = false;
    k.Kit2ShortOpenFlag = false;
    blockStarted[1] = true;
    if (!ReadShortOpen(in, k, 1)) {
      endedAtEof = true;
      return;
    }
    endedAtEof = !ReadShortOpen(in, k, 2);
  }
  void Apply() const override {
    CalKit() = *kit;
    Cal().EnhancedIsolation = EnhancedIsolation;
    FileControlsState& c = FileControls();
    if (thruRead) {
      c.CalKitFormCheck3 = kit->KitThruData ? 1 : 0;
      PushControl(FileControl::CalKitFormCheck3);
    }
    auto box = [&](int16_t& store, FileControl control, bool started, bool flag) {
      if (!started) return;
      store = 0;
      PushControl(control);
      if (!flag) return;
      store = 1;
      PushControl(control);
    };
    box(c.CalKitFormCheck4, FileControl::CalKitFormCheck4, blockStarted[0], kit->Kit1ShortOpenFlag);
    box(c.CalKitFormCheck5, FileControl::CalKitFormCheck5, blockStarted[1], kit->Kit2ShortOpenFlag);
  }
};

// ---------------------------------------------------------------------------
// The reader.

struct PlanRefused {
  std::string description;
};

// The file's plan beyond the instrument: the plan is of another instrument.
PlanRefused PlanAboveTop(double topHz, const std::string& file, int line, double freqHz) {
  return {"Plan above the instrument's " + rt::CStr(topHz / 1e6) + " MHz (" + file + ", line " +
          std::to_string(line) + ": \"" + rt::CStr(freqHz) + "\")"};
}

// The sections each form is made of. The sections only the main program
// writes come all together or not at all (TavrinLink's files have none).
constexpr std::string_view kCalSections[] = {kSweepPlan,    kCalibration,     kEnhancement,
                                             kExtraSettling, kSystemImpedance, kTdr,
                                             kErrorTerms,   kInterpolation,   kCalKit};
constexpr std::string_view kWindowSections[] = {kEnhancedRefPlane, kDisplayData, kMarkers,
                                                kLimits, kDisplay};
constexpr std::string_view kStatusSections[] = {kEnhancement, kExtraSettling, kTdr,
                                                kDisplayData, kMarkers,       kLimits,
                                                kDisplay};
// Sections whose blocks run over the plan's points.
constexpr std::string_view kPerPointSections[] = {kEnhancedRefPlane, kSystemImpedance,
                                                  kErrorTerms, kDisplayData, kMemoryTraces};

template <size_t N>
bool Among(std::string_view word, const std::string_view (&words)[N]) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

// The whole file is read into section records before anything is put in
// force; a file that is cut, misspelled, incomplete or holds a value no
// instrument state can have is refused whole, and the state stays.
class Reader {
 public:
  Reader(TextReader& r, const ReadOptions& o) : in_(r), opt_(o) {}

  ReadOutcome Run() {
    ctx_ = LiveContext(opt_.dialect);
    in_.top = ctx_.freqMax;
    try {
      const std::string form = in_.Item();
      in_.Structure();
      const bool cal = form == kCalForm;
      const bool status =
          form == kStatusForm && opt_.dialect == Dialect::Tavrin && !opt_.calFormOnly;
      if (!cal && !status) return {ReadOutcome::InvalidHeader, form};
      ctx_.statusForm = status;
      while (!in_.AtEnd()) {
        const int line = in_.Line();
        const rt::InputField f = in_.Field();
        in_.Structure();  // a section word, "EOF" or a blank line; anything else is refused
        Dispatch(f, line);
      }
      CheckComplete();
      // What the refresh divides by refuses the file now, before anything
      // is in force; TavrinLink's steps after a load divide by the same.
      if (opt_.refresh || opt_.dialect == Dialect::TavrinLink) CheckRefreshDivisors();
      if (opt_.dialect == Dialect::TavrinLink && !memoryTracesRead_) KeepOwnMemoryFlag();
      CheckCalHasItsTerms();
      Commit();
      if (!opt_.checkOnly && opt_.refresh) RefreshStateAfterRead();
      return {ReadOutcome::Read, {}};
    } catch (const PlanRefused& e) {
      return {ReadOutcome::NotForInstrument, e.description};
    } catch (const std::bad_alloc&) {
      return Failed("Out of memory");
    } catch (const std::exception& e) {
      return Failed(e.what());
    }
  }

 private:
  ReadOutcome Failed(const std::string& description) {
    // Only the refresh runs after the commit: the file is in force then.
    return {committed_ ? ReadOutcome::RefreshError : ReadOutcome::FirstTreatmentError,
            description};
  }

  template <class S>
  S& Begin() {
    auto s = std::make_unique<S>();
    S& ref = *s;
    current_ = std::move(s);
    return ref;
  }
  // The section read is kept for the commit, or dropped (a section this
  // program's reader takes only to pass over).
  void Finish(bool keep = true) {
    if (keep && !opt_.checkOnly) pending_.push_back(std::move(current_));
    current_.reset();
  }
  template <class S>
  void ReadSection(bool keep = true) {
    Begin<S>().Read(in_, ctx_);
    Finish(keep);
  }
  void Commit() {
    if (!opt_.checkOnly)
      for (const auto& s : pending_) s->Apply();
    pending_.clear();
    committed_ = true;
  }

  void Dispatch(const rt::InputField& f, int line) {
    const std::string& word = f.text;
    const bool link = opt_.dialect == Dialect::TavrinLink;
    if (word.empty() && !f.quoted) return;  // a blank line
    if (word == kEof) {
      // A mid-file "EOF" is passed over; the file's last item must be one.
      endedAtEof_ = true;
      return;
    }
    const bool known = Among(word, kCalSections) || Among(word, kWindowSections) ||
                       word == kMemoryTraces;
    if (!known) {
      const bool looksLikeSection = word.size() > 2 && word.front() == '[' && word.back() == ']';
      in_.Refuse(line, looksLikeSection ? "Unknown section" : "Item outside any section", word);
    }
    endedAtEof_ = false;
    if (!seen_.insert(word).second) in_.Refuse(line, "Section read twice", word);
    if (ctx_.statusForm && !Among(word, kStatusSections))
      in_.Refuse(line, "Section of a calibration file in a status file", word);
    if (!ctx_.statusForm) {
      // The blocks run over the plan's points and the calibration's kind:
      // read before them, they would be taken out of step.
      if (Among(word, kPerPointSections) && !seen_.count(std::string(kSweepPlan)))
        in_.Refuse(line, "Section before [sweepplan]", word);
      if ((word == kErrorTerms || word == kInterpolation) &&
          !seen_.count(std::string(kCalibration)))
        in_.Refuse(line, "Section before [calibration]", word);
    }
    if (word == kSweepPlan) {
      PlanSection& s = Begin<PlanSection>();
      s.Read(in_, ctx_);
      const double freqMax = ctx_.freqMax;
      // A CW plan's start may lie up to the CW top (SetCWmode's); whether
      // the plan is CW, [enhancement] tells, so a swept plan's start is held
      // to FreqMax at the end of the file.
      const double startTop = std::max(freqMax, kCwTopHz);
      const bool stopAbove = s.FreqStop > StopTop(freqMax, s.NumPoints);
      if (stopAbove || s.FreqStart > startTop) {
        PlanRefused refused = PlanAboveTop(stopAbove ? freqMax : startTop, in_.Name(), s.line,
                                           stopAbove ? s.FreqStop : s.FreqStart);
        current_.reset();  // s with it
        throw refused;
      }
      s.Check(in_);
      plan_ = std::make_unique<PlanSection>(s);
      Finish();
    } else if (word == kCalibration) {
      CalibrationSection& s = Begin<CalibrationSection>();
      s.Read(in_, ctx_);
      calKindLine_ = s.CalOn || s.CalS11 || s.CalS21 || s.CalS11S21 || s.Cal12Term ? line : 0;
      Finish();
    } else if (word == kEnhancement) {
      EnhancementSection& s = Begin<EnhancementSection>();
      s.dialect = opt_.dialect;
      s.Read(in_, ctx_);
      cwMode_ = s.CWMode;
      Finish();
    } else if (word == kEnhancedRefPlane) {
      ReadSection<RefPlaneSection>(!link);
    } else if (word == kExtraSettling) {
      ReadSection<SettlingSection>();
    } else if (word == kSystemImpedance) {
      ReadSection<SysZoSection>();
    } else if (word == kTdr) {
      ReadSection<TdrSection>();
    } else if (word == kErrorTerms) {
      ReadSection<ErrorTermsSection>();
      termsRead_ = true;
      unknownThruTermsRead_ = ctx_.calUnknownThru;
    } else if (word == kDisplayData) {
      ReadSection<DisplayDataSection>();
    } else if (word == kMarkers) {
      ReadSection<MarkersSection>();
    } else if (word == kLimits) {
      ReadSection<LimitsSection>(!link);
    } else if (word == kDisplay) {
      ReadSection<DisplayHeadSection>();
      DisplayTailSection& tail = Begin<DisplayTailSection>();
      tail.dialect = opt_.dialect;
      tail.Read(in_, ctx_);
      const bool endedEarly = tail.endedEarly;
      Finish();
      // A [display] that ends after its labels stands before
      // "[interpolation]", whose values are then passed over.
      if (endedEarly) SkipInterpolation();
    } else if (word == kInterpolation) {
      ReadSection<InterpolationSection>();
    } else if (word == kMemoryTraces) {
      ReadSection<MemoryTracesSection>(link);
      memoryTracesRead_ = true;
    } else if (word == kCalKit) {
      CalKitSection& s = Begin<CalKitSection>();
      s.dialect = opt_.dialect;
      s.Read(in_, ctx_);
      endedAtEof_ = s.endedAtEof;
      Finish();
    }
  }

  // The [interpolation] values after a short [display]: read in full (so
  // that the file is checked and its end is found), not kept.
  void SkipInterpolation() {
    seen_.insert(std::string(kInterpolation));
    InterpolationSection s;
    s.Read(in_, ctx_);
  }

  void CheckComplete() const {
    const int end = in_.Line();
    auto missing = [&](std::string_view word) {
      in_.Refuse(end, "Section " + std::string(word) + " missing", "end of file");
    };
    if (ctx_.statusForm) {
      for (std::string_view w : kStatusSections)
        if (!seen_.count(std::string(w))) missing(w);
    } else {
      for (std::string_view w : kCalSections)
        if (!seen_.count(std::string(w))) missing(w);
      bool any = false;
      for (std::string_view w : kWindowSections) any = any || seen_.count(std::string(w));
      if (any)
        for (std::string_view w : kWindowSections)
          if (!seen_.count(std::string(w))) missing(w);
      if (plan_ && !cwMode_ && plan_->FreqStart > ctx_.freqMax)
        throw PlanAboveTop(ctx_.freqMax, in_.Name(), plan_->line, plan_->FreqStart);
      if (plan_ && !cwMode_) plan_->CheckSwept(in_);
    }
    if (ctx_.calLevelLine)
      CheckLevel(in_, ctx_.calLevelLine, cv::CalLevel, ctx_.calLevel, ctx_.freqStart, ctx_.freqStart);
    if (!endedAtEof_) in_.Refuse(end, "The file ends without \"EOF\" (cut short?)");
  }

  // Refused with the line of the values divided, as every other refusal.
  void CheckRefreshDivisors() const {
    const int end = in_.Line();
    try {
      TimeDomainSpanNs(ctx_.numPoints, ctx_.freqStart, ctx_.freqStop, cwMode_);
    } catch (const rt::Error& e) {
      in_.Fail(e.Number(), plan_ ? plan_->line : end, rt::CStr(ctx_.freqStop));
    }
    try {
      TimeStepNs(ctx_.numPoints, ctx_.timeStart, ctx_.timeStop);
    } catch (const rt::Error& e) {
      in_.Fail(e.Number(), ctx_.timeStopLine ? ctx_.timeStopLine : end, rt::CStr(ctx_.timeStop));
    }
  }

  // Sections the reader does not know refuse the file, so a kind whose
  // terms are missing comes from a file without [errorterms], or with the
  // unknown-thru terms left out.
  bool TermsComplete() const {
    return termsRead_ && (!ctx_.calUnknownThru || unknownThruTermsRead_);
  }
  void CheckCalHasItsTerms() const {
    if (!calKindLine_) return;
    const bool unknownThru = ctx_.calUnknownThru;
    if (TermsComplete()) return;
    in_.Refuse(calKindLine_,
               unknownThru && termsRead_ ? "Calibration without its unknown-thru terms"
                                         : "Calibration without error terms",
               kCalibration);
  }

  // A file without TavrinLink's memory traces (the main program's) can clear
  // the memory flag but not set it: the memory it names is not in the file,
  // and zeros would answer as data.
  void KeepOwnMemoryFlag() {
    for (const auto& s : pending_)
      if (auto* e = dynamic_cast<EnhancementSection*>(s.get()))
        e->MemoryFlag = e->MemoryFlag && RemoteShared().MemoryValid;
  }

  In in_;
  ReadOptions opt_;
  Context ctx_;
  std::set<std::string> seen_;
  bool endedAtEof_ = false;
  std::unique_ptr<PlanSection> plan_;  // the file's plan, for the checks at its end
  bool cwMode_ = false;
  bool memoryTracesRead_ = false;
  int calKindLine_ = 0;  // line of a [calibration] that sets a kind; 0: none
  bool termsRead_ = false, unknownThruTermsRead_ = false;
  std::vector<std::unique_ptr<Section>> pending_;
  std::unique_ptr<Section> current_;
  bool committed_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------

// The display data, markers, limits and display sections, which end both the
// calibration file and the status file.
static void WriteDisplaySections(TextWriter& w, const Context& ctx) {
  {
    Word(w, kDisplayData);
    DisplayDataSection s;
    s.Capture(ctx);
    s.Write(w);
  }
  {
    Word(w, kMarkers);
    if (const auto& copy = StateFileHost().CopyMarkerPoints) copy();
    MarkersSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kLimits);
    LimitsSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kDisplay);
    DisplayHeadSection head;
    head.Capture();
    head.Write(w);
    DisplayTailSection tail;
    tail.Capture();
    tail.Write(w);
  }
}

void EmitCalFile(TextWriter& w, Dialect d) {
  const Context ctx = LiveContext(d);
  CheckPointCount(ctx.numPoints, "NumPoints");
  const bool link = d == Dialect::TavrinLink;
  Word(w, kCalForm);
  {
    Word(w, kSweepPlan);
    PlanSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kCalibration);
    CalibrationSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kEnhancement);
    EnhancementSection s;
    s.dialect = d;
    s.Capture();
    s.Write(w);
  }
  if (!link) {
    Word(w, kEnhancedRefPlane);
    RefPlaneSection s;
    s.Capture(ctx);
    s.Write(w);
  }
  {
    Word(w, kExtraSettling);
    SettlingSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kSystemImpedance);
    SysZoSection s;
    s.Capture(ctx);
    s.Write(w);
  }
  {
    Word(w, kTdr);
    TdrSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kErrorTerms);
    ErrorTermsSection s;
    s.Capture(ctx);
    s.Write(w);
  }
  if (link && RemoteShared().MemoryValid) {
    Word(w, kMemoryTraces);
    MemoryTracesSection s;
    s.Capture(ctx);
    s.Write(w);
  }
  if (!link) {
    WriteDisplaySections(w, ctx);
  }
  {
    Word(w, kInterpolation);
    InterpolationSection s;
    s.Capture(ctx);
    s.Write(w);
  }
  {
    Word(w, kCalKit);
    CalKitSection s;
    s.Capture();
    s.Write(w, d);
  }
  Word(w, kEof);
}

void EmitStatusFile(TextWriter& w) {
  Context ctx = LiveContext(Dialect::Tavrin);
  ctx.statusForm = true;
  CheckPointCount(ctx.numPoints, "NumPoints");
  Word(w, kStatusForm);
  {
    Word(w, kEnhancement);
    EnhancementSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kExtraSettling);
    SettlingSection s;
    s.Capture();
    s.Write(w);
  }
  {
    Word(w, kTdr);
    TdrSection s;
    s.Capture();
    s.Write(w);
  }
  WriteDisplaySections(w, ctx);
  Word(w, kEof);
}

namespace {
bool ReportedWrite(TextWriter& out, void (*produce)(TextWriter&)) {
  try {
    produce(out);
    return true;
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "Save Cal");
  }
  return false;
}
void EmitCalFileOfBuild(TextWriter& w) { EmitCalFile(w, kBuildDialect); }
}  // namespace

bool WriteCalFile(TextWriter& out) { return ReportedWrite(out, EmitCalFileOfBuild); }
bool WriteStatusFile(TextWriter& out) { return ReportedWrite(out, EmitStatusFile); }

ReadOutcome ReadCalStatus(TextReader& in, const ReadOptions& options) {
  Reader reader(in, options);
  return reader.Run();
}

ReadMessage MessageFor(const ReadOutcome& o) {
  switch (o.kind) {
    case ReadOutcome::Read:
      return {};
    case ReadOutcome::InvalidHeader:
      return {"Not a Valid Cal File (invalid header)", "Load Cal", ui::vbExclamation};
    case ReadOutcome::NotForInstrument:
      return {"Cal file not for this instrument. No cal file will be read." +
                  (o.description.empty() ? std::string() : "\n\n" + o.description),
              "", ui::vbOKOnly};
    case ReadOutcome::FirstTreatmentError:
      return {"Not a Valid Cal File (" + o.description + ")", "Load Cal", ui::vbExclamation};
    case ReadOutcome::RefreshError:
      return {"The file is read and in force, but the windows could not show it (" +
                  o.description + ")",
              "Load Cal", ui::vbExclamation};
  }
  return {};
}

void ReadCalStatusFile(TextReader& in) {
  const ReadMessage m = MessageFor(ReadCalStatus(in));
  if (!m.text.empty()) ui::MsgBox(m.text, m.style, m.title);
}

}  // namespace statefile
