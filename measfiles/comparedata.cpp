/*
 * Judges a corrected two-port sweep against a reference held in four memory traces and turns the
 * result into text for paging and for a file. Uncertainty tables go in through InstallUncert,
 * CompareRefusal has to come back empty, and RunComparison then fills the row vectors and the
 * verdict in CompareState. The page methods walk those rows with PageRow, which RunComparison does
 * not reset. Paging and the results file read the point count from the sweep plan anew, so the
 * plan must still be the one the rows were built with.
 */
#include "measfiles/comparedata.h"

#include <algorithm>
#include <cmath>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "rfmath/complex.h"
#include "state/calstate.h"
#include "state/graphsettings.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace measfiles {

bool GetUncert_Refl(const CompareState& s, double f, double re, double im, float& mag, float& ph) {
  return LookupUncert(s.InstReflU, s.InstReflCount, f, re, im, mag, ph);
}
bool GetUncert_Trans(const CompareState& s, double f, double re, double im, float& mag,
                     float& ph) {
  return LookupUncert(s.InstTransU, s.InstTransCount, f, re, im, mag, ph);
}
bool GetRefUncert_Refl(const CompareState& s, double f, double re, double im, float& mag,
                       float& ph) {
  return LookupUncert(s.RefReflU, s.RefReflCount, f, re, im, mag, ph);
}
bool GetRefUncert_Trans(const CompareState& s, double f, double re, double im, float& mag,
                        float& ph) {
  return LookupUncert(s.RefTransU, s.RefTransCount, f, re, im, mag, ph);
}

// Tables and counts are replaced together, so a lookup can't pair a new table with an old count.
// UncertLoaded is not touched here, although CompareRefusal depends on it.
void InstallUncert(CompareState& s, bool instrument, const UncertFile& file) {
  if (instrument) {
    s.InstReflU = file.Refl;
    s.InstReflCount = file.ReflCount;
    s.InstTransU = file.Trans;
    s.InstTransCount = file.TransCount;
  } else {
    s.RefReflU = file.Refl;
    s.RefReflCount = file.ReflCount;
    s.RefTransU = file.Trans;
    s.RefTransCount = file.TransCount;
  }
}

namespace {

constexpr const char* kParams[4] = {"S11", "S21", "S12", "S22"};  // graphs 1..4, screen order
constexpr const char* kCrLf = "\r\n";

std::vector<std::string>& RowsOf(CompareState& s, int p) {
  switch (p) {
    case 0:
      return s.S11Rows;
    case 1:
      return s.S21Rows;
    case 2:
      return s.S12Rows;
    default:
      return s.S22Rows;
  }
}
// The cast only lets both forms share one switch: the other overload picks a member and writes
// nothing.
const std::vector<std::string>& RowsOf(const CompareState& s, int p) {
  return RowsOf(const_cast<CompareState&>(s), p);
}

std::string Field(double v, const char* pattern, int tabs) {
  return rt::Format(v, pattern) + std::string(tabs, '\t');
}

}  // namespace

std::string CompareRefusal(const CompareState& s) {
  const CalibrationState& cal = Cal();
  if (!cal.Cal12Term && !cal.CalUnknownThru) return kNoFullCal;
  if (!s.UncertLoaded) return kNoUncert;
  // Which graph's memory is not what the comparison reads, so the user knows
  // what to set up.
  std::string detail;
  for (int g = 1; g <= 4; ++g) {
    const GraphSettings& gs = Graphs().GraphSetup(static_cast<int16_t>(g));
    const std::string graph = "Graph " + std::to_string(g);
    // RunComparison reads parameter p from graph p + 1 without checking what is there, so this
    // test is what ties graph 3 to S12. The loop goes on after a mismatch so that the message
    // names them all.
    const std::string expected = kParams[g - 1];
    std::string wrong;
    if (!gs.MemoryValid)
      wrong = graph + " holds no memory; it must hold " + expected + ".";
    else if (gs.MemoryParameter != expected)
      wrong = graph + "'s memory holds " + (gs.MemoryParameter.empty() ? "no parameter" : gs.MemoryParameter) +
              ", not " + expected + ".";
    if (!wrong.empty()) detail = rt::WithDetail(detail, wrong);
  }
  if (detail.empty()) return {};
  return rt::WithDetail(kNoReference, detail);
}

void RunComparison(CompareState& s, bool ignoreReference) {
  const SweepPlanState& plan = Plan();
  const CorrectedDataState& d = CorrectedData();
  GraphState& g = Graphs();
  // The upper bound is the length of the measurement arrays and row vectors, which keeps the
  // indexes below inside them.
  const int n = std::clamp<int>(plan.NumPoints, 0, 10001);
  const std::array<double, 10001>* measRe[4] = {&d.S11Re, &d.S21Re, &d.S12Re, &d.S22Re};
  const std::array<double, 10001>* measIm[4] = {&d.S11Im, &d.S21Im, &d.S12Im, &d.S22Im};

  // The reference copied out of the memory traces before the point loop.
  std::array<std::vector<double>, 4> refRe, refIm;
  for (int p = 0; p < 4; ++p) {
    refRe[p].resize(n);
    refIm[p].resize(n);
    for (int k = 1; k <= n; ++k) {
      refRe[p][k - 1] = g.MemoryData(p + 1, k, 1);
      refIm[p][k - 1] = g.MemoryData(p + 1, k, 2);
    }
  }

  // Rows are built aside, so a comparison that fails part-way keeps the last.
  std::array<std::vector<std::string>, 4> rows;
  for (auto& r : rows) r.resize(n);
  bool allPassed = true;
  for (int k = 1; k <= n; ++k) {
    const double f = plan.FreqStart + plan.FreqStep * (k - 1);
    // Rows in the order S11, S22, S21, S12, as the comparison builds them.
    for (int p : {0, 3, 1, 2}) {
      const bool refl = p == 0 || p == 3;
      const double mre = (*measRe[p])[k - 1], mim = (*measIm[p])[k - 1];
      const double rre = refRe[p][k - 1], rim = refIm[p][k - 1];
      // A value no budget entry covers has no uncertainty to be judged by:
      // its row shows the lookups' 200 dB and 360 degrees and is not judged.
      float um = 0, up = 0, urm = 0, urp = 0;
      // Beyond a loaded reference's rows its values are only its ends held.
      const GraphSettings& ref = g.GraphSetup(static_cast<int16_t>(p + 1));
      const bool covered = f >= ref.MemoryFromHz && f <= ref.MemoryToHz;
      bool budgeted = refl ? GetUncert_Refl(s, f, mre, mim, um, up)
                           : GetUncert_Trans(s, f, mre, mim, um, up);
      // The reference lookup stands before `&& budgeted` so that it runs even when the
      // instrument's found nothing; the other way round, urm and urp would stay 0 in that row.
      // With the reference ignored they do stay 0, and the totals equal the instrument's figures.
      if (!ignoreReference)
        budgeted = (refl ? GetRefUncert_Refl(s, f, rre, rim, urm, urp)
                         : GetRefUncert_Trans(s, f, rre, rim, urm, urp)) &&
                   budgeted;
      const double mm = CdB(mre, mim), mr = CdB(rre, rim);
      const float pm = PhaseDeg(mre, mim), pr = PhaseDeg(rre, rim);
      const float dm = static_cast<float>(mm - mr);
      // The difference is taken the short way round: 170 against -175 gives 345, then -15. One
      // turn is enough as long as both phases lie within 180 degrees of zero.
      float dp = pm - pr;
      if (dp < -180)
        dp += 360;
      else if (dp > 180)
        dp -= 360;
      // The two uncertainties combine as the root of the sum of their squares: 3 and 4 degrees
      // allow 5. The test below is strict, so a difference of exactly 5 fails.
      const double tm = std::sqrt(static_cast<double>(um) * um + static_cast<double>(urm) * urm);
      const double tp = std::sqrt(static_cast<double>(up) * up + static_cast<double>(urp) * urp);
      const bool pass = std::abs(dm) < static_cast<float>(tm) &&
                        std::abs(dp) < static_cast<float>(tp);
      if (!pass || !budgeted || !covered) allPassed = false;

      std::string row;
      // The field order has to match the captions in SectionHeader and ResultsFile, which are
      // separate literals.
      row += Field(f / 1e6, "#0.00", 2);
      row += Field(mm, "#0.00", 1);
      row += Field(pm, "#0.00", 1);
      row += Field(mr, "#0.00", 2);
      row += Field(pr, "#0.00", 2);
      row += Field(dm, "#0.00", 1);
      row += Field(dp, "#0.00", 1);
      row += Field(um, "#0.00", 1);
      row += Field(up, "#0.0", 2);
      row += Field(urm, "#0.00", 1);
      row += Field(urp, p == 3 ? "#0.00" : "#0.0", 2);
      row += Field(tm, "#0.00", 2);
      row += Field(tp, "#0.0", 1);
      // Coverage is tested first, so a point that is both outside the reference and without a
      // budget reads kOutsideReference.
      row += !covered ? kOutsideReference : !budgeted ? kNotJudged : pass ? "Pass" : "Fail";
      row += kCrLf;
      rows[p][k - 1] = std::move(row);
    }
  }
  // Only the first n rows are replaced. Text from a longer earlier comparison stays beyond them,
  // which is why readers stop at the point count.
  for (int p = 0; p < 4; ++p) std::move(rows[p].begin(), rows[p].end(), RowsOf(s, p).begin());
  s.AllPassed = allPassed;
}

namespace {

// Gives exactly four lines, the number BuildPage adds to its count. pageUp changes the spacing of
// some captions, not their order.
std::string SectionHeader(int p, bool pageUp) {
  const std::string name = kParams[p];
  std::string h = name + " Measurement" + kCrLf + std::string(29, '-') + kCrLf;
  const bool wideTotals = pageUp && (p == 2 || p == 3);
  h += "Freq (MHz)\t" + name + " Mg\t" + name + " ph\tRef " + name + " Mg\tRef " + name +
       " ph\tDelta Mg\tDelta ph\tU(Mg)\tU(ph)\t         Ref U(Mg)";
  h += pageUp && p == 3 ? "\t\t" : "\t";
  h += "Ref U(ph)\t";
  h += wideTotals ? "            Total U(Mg)\t       Total U(ph)"
                  : "          Total U(Mg)\t         Total U(ph)";
  h += "\t Pass/Fail";
  h += kCrLf;
  h += std::string(322, '-') + kCrLf;
  return h;
}

// Steps 2 and 3 of a page: the heading, then section headers, separators and
// rows from PageRow on, 27 lines' worth.
void BuildPage(CompareState& s, const std::string& heading, bool pageUp, std::string& page) {
  const int n = std::clamp<int>(Plan().NumPoints, 0, 10001);
  page = heading + (s.AllPassed ? " [Test passed]" : " [Test failed]") + kCrLf + kCrLf;
  bool shown[4] = {};
  for (int line = 1; line <= 27; ++line) {
    const int r = s.PageRow;
    // The four parameters form one list numbered from 1. With n = 201, row 202 gives section 201 /
    // 201 = 1 and index 202 - 201 - 1 = 0, the first S21 row. The range test also keeps n = 0 away
    // from the division.
    const int section = r >= 1 && r <= 4 * n ? (r - 1) / n : -1;
    if (section >= 0 && !shown[section]) {
      if (section > 0 && shown[section - 1]) {
        page += kCrLf;
        page += kCrLf;
        line += 2;
      }
      page += SectionHeader(section, pageUp);
      line += 4;
      shown[section] = true;
    }
    // A header may use up the last lines. Its row is then held back and PageRow stays, so the next
    // page repeats the header and starts with that row.
    if (section >= 0 && line < 27) {
      page += RowsOf(s, section)[r - section * n - 1];
      ++s.PageRow;
    }
  }
}

}  // namespace

void ShowNextPage(CompareState& s, const std::string& heading, std::string& page) {
  const int n = std::clamp<int>(Plan().NumPoints, 0, 10001);
  if (s.PageRow > 4 * n) return;
  const int start = s.PageRow;
  BuildPage(s, heading, false, page);
  s.PageRowsShown = s.PageRow - start - 1;
}

void ShowPrevPage(CompareState& s, const std::string& heading, std::string& page) {
  const int n = std::clamp<int>(Plan().NumPoints, 0, 10001);
  // PageRow points past the shown page, so going back takes two page lengths. After rows 23 to 44,
  // PageRow is 45 and PageRowsShown 21, and the page starts at 45 - 42 = 3.
  int row = s.PageRow < 2 * s.PageRowsShown ? 1 : s.PageRow - 2 * s.PageRowsShown;
  // A last page of a single row stores a count of 0, which would put the start past the end; the
  // cap brings it to 4n - 6, leaving seven rows. For small n the floor of 1 wins.
  row = std::max(1, std::min(row, 4 * n - 6));
  s.PageRow = row;
  BuildPage(s, heading, true, page);
  s.PageRowsShown = std::max(1, s.PageRow - row - 1);
}

rt::TextWriter ResultsFile(const CompareState& s, const std::string& heading) {
  rt::TextWriter w;
  w.LinePrint(heading);
  w.LinePrint(std::string(s.AllPassed ? "Test passed. " : "Test failed. ") + rt::DateTimeText());
  w.LinePrint(" ");
  w.LinePrint(
      "Freq (MHz), Measured Mag & phase, Reference Mag & phase, Delta Mag & phase, Instrument "
      "Mag & phase uncty, Reference Mag & phase uncty, Combined Mag & phase uncty Test result");
  const int n = std::clamp<int>(Plan().NumPoints, 0, 10001);
  for (int p : {0, 3, 1, 2}) {
    w.LinePrint(" ");
    w.LinePrint(std::string(kParams[p]) + " Results");
    w.LinePrint(
        "                Measurement      ----- Reference ---        ----- Delta  ------  "
        "Uncertainty             Uncertainty            ----- Uncertainy ----");
    w.LinePrint(
        "(MHz)           Mag dB   Ph      Mag dB           Ph        delta dB  delta Ph  Un dB   "
        "Un Ph           Un dB   Un Ph           Un dB           Un Ph   Result");
    w.LinePrint(std::string(158, '-'));
    const std::vector<std::string>& rows = RowsOf(s, p);
    // The rows already end in CR LF, so they are printed without a further line end.
    for (int k = 0; k < n; ++k) w.Print(rows[k]);
  }
  return w;
}

}  // namespace measfiles
