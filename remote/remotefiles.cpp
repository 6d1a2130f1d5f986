/*
 * Saves and loads the calibration file and resamples network files onto the sweep plan for
 * de-embedding. A load runs in a fixed order: the windows are touched, the reader fills the shared
 * records, the derived tables are marked stale, then AfterLoad brings dependent settings and
 * window boxes in line. The network path parses into a private copy of the tables, converts to
 * real and imaginary, and splines every row at the plan's frequencies. Only after that does it
 * write the port's arrays and the shared tables, so a refusal costs nothing already in force.
 */
#include "remote/remotefiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "link/cwtiming.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "measfiles/touchstone.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "remote/commands.h"
#include "remote/remotestate.h"
#include "rfmath/cspline.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/calstatusfile.h"
#include "statefile/staterefresh.h"
#include "sweep/deembed.h"

namespace ui = platform::ui;

namespace {

// A failed save answers with this text too, so a caller cannot tell the two directions apart by
// it.
constexpr char kReadError[] = "Error reading data";

// Skips a hook that is not installed, so the steps after a load also run where a window was never
// created.
template <class F, class... A>
void Call(const F& hook, A&&... args) {
  if (hook) hook(std::forward<A>(args)...);
}

// Shows one port's kit in both windows and derives its delays. CalKitPort hands back references,
// so the assignments at the end change the shared kit itself.
void ShowPortKit(int port) {
  const StateRefreshHooks& h = StateRefreshHost();
  CalKitState& kit = CalKit();
  const CalKitPortRefs p = CalKitPort(kit, port);
  Call(h.CalKitForm.ShowKitName, port, p.Name);
  Call(h.Calibration.ShowKitName, port, p.Name);
  // Done once, with port 2. The factory correction is interpolated to the loaded plan, so Plan()
  // must already hold the file's frequencies and point count.
  if (port == 2 && Cal().CalUnknownThru) {
    Call(h.Calibration.SelectUnknownThruKind);
    const SweepPlanState& plan = Plan();
    InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
  }
  Call(h.CalKitForm.ShowKitValues, port);
  // The delays are derived from the offsets again here: metres over the speed of light give
  // seconds, so 0.003 m comes to about 10 ps. Koff2 belongs to the short and Koff to the open.
  p.ShortDelay = static_cast<KitOffsetValue>(p.Koff2 / kKitLightSpeed);
  p.OpenDelay = static_cast<KitOffsetValue>(p.Koff / kKitLightSpeed);
}

// The steps after a complete read, in their order.
void AfterLoad() {
  const StateRefreshHooks& h = StateRefreshHost();
  CalibrationState& cal = Cal();
  SweepPlanState& plan = Plan();
  SweepState& sweep = Sweep();
  EnhancementSettings& enh = Enhancement();

  if (cal.EnhancedIsolation == 1) Call(h.Calibration.ShowEnhancedIsolation, true);
  // Deduced from the calibration kind: those three kinds include a transmission measurement, S11
  // alone does not. With CalOn false the flag keeps its value.
  if (cal.CalOn) cal.ThruMeasured = cal.CalS21 || cal.Cal12Term || cal.CalS11S21;
  ShowPortKit(1);
  ShowPortKit(2);

  Senders().IFBWIndexSet = plan.IFBWIndex;
  RemSetBandwidth(plan.IFBWIndex);
  Call(h.Calibration.ShowTestLevel, rt::Format(plan.TestLevel, "#0.0"));

  // SetAverageFlags takes no argument, so the loaded average count has to be in the sweep state
  // before it is called.
  sweep.AveragesSetting = sweep.NumAverages;
  sweep.AverOffPending = true;
  SetAverageFlags();

  // The window selects by position in this list. A plan whose count is not in it leaves the
  // selection as it was.
  for (size_t i = 0; i < sweepplan::kPointCounts.size(); ++i)
    if (sweepplan::kPointCounts[i].count == plan.NumPoints)
      Call(h.Calibration.SelectPointCount, static_cast<int>(i));

  // The unit is matched exactly: kHz plans show one decimal, MHz plans four, so 300000 Hz appears
  // as 0.3000. With any other unit the boxes keep their text.
  if (plan.FreqUnit == 1000) {
    Call(h.Calibration.ShowPlanFrequencies, rt::Format(plan.FreqStart / plan.FreqUnit, "#######.0"),
         rt::Format(plan.FreqStop / plan.FreqUnit, "#######.0"),
         rt::Format(plan.FreqStep / plan.FreqUnit, "#######0.0"));
  } else if (plan.FreqUnit == 1e6) {
    Call(h.Calibration.ShowPlanFrequencies, rt::Format(plan.FreqStart / plan.FreqUnit, "###0.0000"),
         rt::Format(plan.FreqStop / plan.FreqUnit, "###0.0000"),
         rt::Format(plan.FreqStep / plan.FreqUnit, "###0.0000"));
  }

  // The span and the step depend on the point count, the frequencies and the time limits, so they
  // are computed again once all of these are loaded.
  plan.TDSpan =
      statefile::TimeDomainSpanNs(plan.NumPoints, plan.FreqStart, plan.FreqStop, plan.CWMode);
  plan.TimeStep = statefile::TimeStepNs(plan.NumPoints, plan.TimeStart, plan.TimeStop);

  // Both branches are needed: the state before the load may have been in CW mode, and a swept file
  // has to switch that off.
  if (plan.CWMode) {
    SetCwTimePerPoint(true, plan.CWTimePerPoint);
    Call(h.Calibration.ShowCwMode, true);
  } else {
    SetCwTimePerPoint(false, 10);
    Call(h.Calibration.ShowCwMode, false);
  }

  // Whole numbers from 10 to 200 pass; 75.5 and 0 fall back to 50. A NaN differs from its own
  // floor and so becomes 50 too. The conversion flag is derived from the result and must follow
  // it.
  if (enh.SysZo < 10 || enh.SysZo > 200 || enh.SysZo != std::floor(enh.SysZo)) enh.SysZo = 50;
  enh.ConvertToSysZo = enh.SysZo != 50;

  // With 300 kHz to 6 GHz the span is 5.9997 GHz and the centre 3.00015 GHz, the values
  // InitRemoteDefaults sets.
  plan.FreqSpan = plan.FreqStop - plan.FreqStart;
  plan.FreqCentre = plan.FreqStart + plan.FreqSpan / 2;
}

// The file was refused and the state is as it was: the box says which file,
// where and why (the defaults are not what is in force).
std::string ReadFailed(const std::string& text) {
  ui::MsgBox(text, ui::vbExclamation, "Load Cal");
  Remote().ErrFlag = true;
  return kReadError;
}

}  // namespace

std::string RemSaveCalFile(const std::string& path) {
  // Nothing is lost without a word: the box names the file and why.
  std::string why;
  // The writer takes no path until Commit, so an exception while the text is being built leaves
  // the disk untouched. Emit fails by exception and Commit by returning false with a reason; both
  // end in the same box.
  try {
    rt::TextWriter out;
    statefile::EmitCalFile(out, statefile::Dialect::TavrinLink);
    if (out.Commit(platform::paths::OnDriveC(path), &why)) return "OK";
  } catch (const std::exception& e) {
    why = e.what();
  }
  ui::MsgBox(why, ui::vbExclamation, "Save Cal");
  return kReadError;
}

std::string RemLoadCalFile(const std::string& path) {
  // Has to come before AfterLoad, whose window calls are skipped for hooks not yet installed.
  if (const auto& touch = RemoteWindows().TouchCalWindows) touch();
  // Held by pointer so that the try block covers the opening alone while the reader lives on for
  // the steps below.
  std::unique_ptr<rt::TextReader> in;
  try {
    in = std::make_unique<rt::TextReader>(rt::TextReader::Open(platform::paths::OnDriveC(path)));
  } catch (const std::exception& e) {
    return ReadFailed(e.what());
  }
  // The reader is asked not to refresh because AfterLoad runs the follow-up steps for this path.
  statefile::ReadOptions o;
  o.dialect = statefile::Dialect::TavrinLink;
  o.calFormOnly = true;
  o.refresh = false;
  const statefile::ReadOutcome r = statefile::ReadCalStatus(*in, o);
  // The field as the answer may quote it: a binary file's bytes are no text.
  if (r.kind == statefile::ReadOutcome::InvalidHeader) return "Error (type)" + rt::Excerpt(r.description);
  if (r.kind != statefile::ReadOutcome::Read) return ReadFailed(statefile::MessageFor(r).text);
  // The file's traces, plan and time-domain settings are in force now.
  MarkAllDerivedStale();
  // An exception here does not undo the read. The stale flags are already set, so the derived
  // tables are rebuilt from the new traces either way.
  try {
    AfterLoad();
  } catch (const std::exception& e) {
    return ReadFailed(std::string("The file is read and in force, but its settings could not all "
                                  "be applied (") + e.what() + ")");
  }
  return "OK";
}

// ---------------------------------------------------------------------------
// Network files.

void DbDegToReIm(double dB, double a, float& re, float& im) {
  // Folds the angle towards the first quadrant and puts the signs back afterwards: 0 dB at 120
  // degrees is computed from 60 and gives -0.5 and 0.866, at -120 degrees -0.5 and -0.866. Angles
  // beyond 180 need no wrapping, since 270 still gives 0 and -1.
  constexpr double pi = 3.14159265;
  // Amplitude decibels: -20 dB gives 0.1.
  const double m = std::pow(10.0, dB / 20);
  double r = 0, i = 0;
  if (a > 90) {
    r = -m * std::cos(pi * (180 - a) / 180);
    i = m * std::sin(pi * (180 - a) / 180);
  } else if (a >= 0) {
    r = m * std::cos(pi * a / 180);
    i = m * std::sin(pi * a / 180);
  } else if (a < -90) {
    r = -m * std::cos(pi * (180 + a) / 180);
    i = -m * std::sin(pi * (180 + a) / 180);
  } else {
    r = m * std::cos(-pi * a / 180);
    i = -m * std::sin(-pi * a / 180);
  }
  re = rt::CSng(r);
  im = rt::CSng(i);
}

namespace {

// Carries no reason. It is not a std::exception, so LoadNetworkFile needs its catch-all to turn it
// into "Error".
struct NetworkFileError {};
[[noreturn]] void Refuse() { throw NetworkFileError{}; }

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The negated test refuses NaN along with infinity and anything beyond float's range, before a
// cast whose result would be undefined.
float Single(double v) {
  if (!(std::abs(v) <= std::numeric_limits<float>::max())) Refuse();
  return static_cast<float>(v);
}

// Hertz per unit of the file, and the value format in upper case. The format is not checked here:
// LoadNetworkFile converts "MA" and "DB" and takes the pairs of any other as real and imaginary.
struct OptionLine {
  double unit = 1;
  std::string format;
};

// The first comma-separated field, leading blanks dropped, that starts with "#".
bool FindOptionField(const std::string& line, std::string& field) {
  size_t from = 0;
  // When no comma is left, end is the line's length and from steps past it, which ends the loop. A
  // line without commas is one field.
  while (from <= line.size()) {
    size_t end = line.find(',', from);
    if (end == std::string::npos) end = line.size();
    size_t b = from;
    while (b < end && line[b] == ' ') ++b;
    if (b < end && line[b] == '#') {
      field = line.substr(b, end - b);
      return true;
    }
    from = end + 1;
  }
  return false;
}

// Expects a field starting with "#". For "# GHz S MA R 50" the unit is GHZ, the first S behind it
// marks the parameter, and the next word, MA, is the format.
OptionLine ParseOption(const std::string& f) {
  OptionLine o;
  size_t i = 1;
  while (i < f.size() && f[i] == ' ') ++i;
  size_t e = i;
  while (e < f.size() && f[e] != ' ') ++e;
  if (e >= f.size()) Refuse();  // the field ends right after the unit
  const std::string unit = rt::UCase(f.substr(i, e - i));
  // Any other word, HZ included, counts as hertz.
  o.unit = unit == "GHZ" ? 1e9 : unit == "MHZ" ? 1e6 : unit == "KHZ" ? 1e3 : 1;
  const size_t s = f.find_first_of("Ss", e);
  if (s == std::string::npos) Refuse();
  i = s + 1;
  while (i < f.size() && f[i] == ' ') ++i;
  e = i;
  while (e < f.size() && f[e] != ' ') ++e;
  o.format = rt::UCase(f.substr(i, e - i));
  // The reference impedance after "R" is not used.
  return o;
}

// A data line's fields: split at runs of blanks and tabs, "!" starts a comment.
std::vector<std::string_view> Fields(std::string_view line) {
  // The views point into the caller's line, which must outlive them.
  std::vector<std::string_view> out;
  if (const size_t bang = line.find('!'); bang != std::string_view::npos)
    line = line.substr(0, bang);
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    const size_t b = i;
    while (i < line.size() && !Blank(line[i])) ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

// The work area of one load, dropped whole when the file is refused.
struct NetworkRead {
  NetworkFileState table;
  int n = 0;  // points
  int c = 0;  // values of the last data line
  std::string format;
};

void ReadNetwork(const std::string& filename, NetworkRead& r) {
  rt::TextReader in = rt::TextReader::Open(platform::paths::OnDriveC(filename));
  std::string field;
  bool found = false;
  while (!in.Eof() && !found) found = FindOptionField(in.LineInput(), field);
  if (!found) Refuse();
  const OptionLine o = ParseOption(field);
  r.format = o.format;
  auto& t = r.table.NetFileTable;
  int k = 0;
  while (!in.Eof()) {
    const std::string line = in.LineInput();
    // A line counts as data only if its first column holds something other than a blank or "!".
    if (line.empty() || Blank(line.front()) || line.front() == '!') continue;
    const std::vector<std::string_view> f = Fields(line);
    if (f.empty()) continue;
    // Tested before the store: 1001 points fill indexes 0 to 1000, and a further data line refuses
    // the file.
    if (k > kNetFilePoints - 1) Refuse();
    const float freq = Single(rt::Val(f[0]) * o.unit);
    // Only a falling frequency ends the data. Equal neighbours pass here and are refused by
    // LoadNetworkFile before the spline.
    if (k > 0 && freq < t[0][static_cast<size_t>(k - 1)]) break;  // a following block
    t[0][static_cast<size_t>(k)] = freq;
    // One frequency and eight values are what the nine rows hold.
    if (f.size() > 9) Refuse();
    for (size_t v = 1; v < f.size(); ++v) t[v][static_cast<size_t>(k)] = Single(rt::Val(f[v]));
    r.c = static_cast<int>(f.size()) - 1;
    ++k;
  }
  r.n = k;
}

}  // namespace

std::string LoadNetworkFile(int16_t port, const std::string& filename) {
  DeembedState& fixture = Deembedding();
  const bool port1 = port == 0;
  try {
    auto r = std::make_unique<NetworkRead>();
    // Starts from the shared tables, so that cells this file does not write keep their values when
    // the copy is stored back.
    r->table = NetworkFiles();
    ReadNetwork(filename, *r);
    auto& t = r->table.NetFileTable;
    const int n = r->n, c = r->c;
    // Eight values a line fill all four parameters, four or six values the first two, any other
    // count just the first. The fixture rows beyond that stay as they were.
    const int kindRows = c == 8 ? 8 : (c == 4 || c == 6) ? 4 : 2;
    // Takes the rows in pairs 1 and 2, 3 and 4 and so on. The last pair starts at row 7, so row +
    // 1 stays inside the nine rows. The conversion overwrites each pair in place.
    for (int row = 1; row <= 7 && row <= c; row += 2) {
      for (int k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(k);
        const double a = t[static_cast<size_t>(row)][i], b = t[static_cast<size_t>(row + 1)][i];
        float re = 0, im = 0;
        if (r->format == "MA") {
          double reD = 0;
          measfiles::MagDegToReIm(a, b, reD, im);
          re = Single(reD);
        } else if (r->format == "DB") {
          DbDegToReIm(a, b, re, im);
        } else {
          continue;
        }
        t[static_cast<size_t>(row)][i] = re;
        t[static_cast<size_t>(row + 1)][i] = im;
      }
    }
    // A file without data is refused here without a box; a single point gets the spline message
    // below.
    if (n < 1) Refuse();
    // Equal frequencies would divide by a zero interval in the spline.
    bool zeroInterval = n < 2;
    for (int k = 1; k < n; ++k)
      if (t[0][static_cast<size_t>(k)] == t[0][static_cast<size_t>(k - 1)]) zeroInterval = true;
    if (zeroInterval) {
      ui::MsgBox("Cubic Spline data error", ui::vbExclamation, "Load Measurements");
      Refuse();
    }

    const SweepPlanState& plan = Plan();
    // The count sizes the resampled rows, which are later copied into FixtureNet, so it is checked
    // before any of that work.
    if (plan.NumPoints < 1 || plan.NumPoints > kMaxPoints) Refuse();
    auto spline = std::make_unique<NetworkSpline>(kNetFilePoints);
    std::array<std::vector<double>, 8> resampled;
    for (int row = 1; row <= kindRows; ++row) {
      for (int k = 0; k < n; ++k) {
        // The spline's arrays count from 1, the table's from 0.
        spline->SplineX[static_cast<size_t>(k + 1)] = t[0][static_cast<size_t>(k)];
        spline->SplineY[static_cast<size_t>(k + 1)] = t[static_cast<size_t>(row)][static_cast<size_t>(k)];
      }
      // Prepares the spline for the row just loaded, so it has to run again for each row before
      // splint2 is asked.
      spline->spline2(static_cast<int16_t>(n));
      std::vector<double>& out = resampled[static_cast<size_t>(row - 1)];
      out.resize(static_cast<size_t>(plan.NumPoints));
      // Point 1 sits at FreqStart. With 300 kHz and a step of 59.997 MHz, point 101 lies at 6 GHz.
      for (int m = 1; m <= plan.NumPoints; ++m)
        out[static_cast<size_t>(m - 1)] =
            spline->splint2(plan.FreqStart + (m - 1) * plan.FreqStep, static_cast<int16_t>(n));
    }
    // Every check and every spline has passed by now, so the port's arrays are not left with a mix
    // of old and new rows by a refusal.
    const int first = port1 ? fixture::kPort1 : fixture::kPort2;
    for (int row = 0; row < kindRows; ++row) {
      DeembedArray& to = fixture.FixtureNet[static_cast<size_t>(first + row)];
      const std::vector<double>& from = resampled[static_cast<size_t>(row)];
      std::copy(from.begin(), from.end(), to.begin());
    }
    NetworkFiles() = r->table;
  } catch (...) {
    (port1 ? fixture.DeembedPort1 : fixture.DeembedPort2) = false;
    return "Error";
  }
  return "OK";
}
