/*
 * Refers a parsed Touchstone table to 50 ohms, resamples the parameters that the displayed graphs
 * show onto the sweep plan, and stores them as memory traces or as corrected data. LoadIntoGraphs
 * drives the chain: RenormaliseTo50 gives a LoadedTable, ResampleParameter turns it into one
 * Resampled per parameter, and LoadParameterToGraph writes that out. The plan, graph settings and
 * corrected arrays are shared state reached through Plan(), Graphs() and CorrectedData().
 * Conversion and resampling can raise, so they finish before the first write.
 */
#include "measfiles/measload.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "platform/rterror.h"
#include "rfmath/cspline.h"
#include "rfmath/twoport.h"
#include "state/sweepstate.h"

namespace measfiles {

namespace {

// The index also gives the column pair in a table row (re at 2 * index, im after it) and the slot
// in the array lists of LoadParameterToGraph, so the three orders must stay the same.
int ParamIndex(std::string_view param) {
  if (param == "S11") return 0;
  if (param == "S21") return 1;
  if (param == "S12") return 2;
  if (param == "S22") return 3;
  rt::Raise(rt::ErrInvalidCall);
}

// A negative count would become a huge size in the resize calls of ResampleParameter. Zero passes
// and gives empty results.
int32_t PlanPoints() {
  const int32_t n = Plan().NumPoints;
  if (n < 0 || n > kMaxPoints) rt::Raise(rt::ErrSubscript);
  return n;
}

}  // namespace

LoadedTable RenormaliseTo50(const TouchstoneData& data) {
  LoadedTable t;
  t.FreqHz = data.FreqHz;
  t.S = data.S;
  t.ValuesPerRow = data.ValuesPerRow;
  const double z1 = data.Reference[0];
  // A one-port file has one meaningful reference, so it stands in for the second port too.
  const double z2 = data.Ports == 1 ? z1 : data.Reference[1];
  if (z1 == 50 && z2 == 50) return t;
  const int count = data.ValuesPerRow;
  for (std::array<double, 8>& s : t.S) {
    // Rows hold S11, S21, S12, S22; missing ones enter as 1e-6.
    double v[8];
    for (int k = 0; k < 8; ++k) v[k] = k < count ? s[static_cast<size_t>(k)] : (k % 2 ? 0 : 1e-6);
    double o[8];
    // The call takes S12 before S21 while the rows hold S21 first, hence v[4], v[5] ahead of v[2],
    // v[3], and the same for the outputs.
    RenormaliseZ0PerPort(z1, z2, 50, v[0], v[1], v[4], v[5], v[2], v[3], v[6], v[7], o[0], o[1],
                         o[4], o[5], o[2], o[3], o[6], o[7]);
    // Only parameters the file held are written back; the padded ones keep their 0.
    for (int k = 0; k < count; ++k) s[static_cast<size_t>(k)] = o[k];
  }
  return t;
}

Resampled ResampleParameter(const LoadedTable& table, std::string_view param) {
  const size_t col = static_cast<size_t>(ParamIndex(param)) * 2;
  CSplineObject re, im;
  for (size_t r = 0; r < table.FreqHz.size(); ++r) {
    re.XYAdd(table.FreqHz[r], table.S[r][col]);
    im.XYAdd(table.FreqHz[r], table.S[r][col + 1]);
  }
  re.DoCoeffs();
  im.DoCoeffs();
  const SweepPlanState& plan = Plan();
  const int32_t n = PlanPoints();
  Resampled out;
  out.Re.resize(static_cast<size_t>(n));
  out.Im.resize(static_cast<size_t>(n));
  // Beyond the file's rows the values of its ends are held: the end cubics
  // carried on diverge within a few of their own spans.
  const double first = table.FreqHz.empty() ? 0 : table.FreqHz.front();
  const double last = table.FreqHz.empty() ? 0 : table.FreqHz.back();
  out.FirstHz = first;
  out.LastHz = last;
  for (int32_t p = 1; p <= n; ++p) {
    // std::clamp needs first <= last, which the ascending rows guarantee. With rows from 1 to 10
    // MHz, a plan point at 12 MHz is evaluated at 10 MHz.
    const double f = std::clamp(plan.FreqStart + plan.FreqStep * (p - 1), first, last);
    const double a = re.GetY(f).value_or(0);
    const double b = im.GetY(f).value_or(0);
    if (!std::isfinite(a) || !std::isfinite(b)) rt::Raise(rt::ErrOverflow);
    out.Re[static_cast<size_t>(p - 1)] = a;
    out.Im[static_cast<size_t>(p - 1)] = b;
  }
  return out;
}

void LoadParameterToGraph(int16_t graph, std::string_view param, const Resampled& values,
                          bool toMemory) {
  GraphState& g = Graphs();
  GraphSettings& s = g.GraphSetup(graph);
  const size_t n = values.Re.size();
  if (toMemory) {
    for (size_t k = 0; k < n; ++k) {
      // Points and components count from 1 here: values.Re[0] goes to point 1, component 1.
      g.MemoryData(graph, static_cast<int>(k) + 1, 1) = values.Re[k];
      g.MemoryData(graph, static_cast<int>(k) + 1, 2) = values.Im[k];
    }
    s.MemoryValid = true;
    s.MemoryParameter = s.Parameter;
    s.MemoryFromHz = values.FirstHz;
    s.MemoryToHz = values.LastHz;
    g.MemoryHasData = true;
    return;
  }
  CorrectedDataState& d = CorrectedData();
  std::array<double, 10001>* re[4] = {&d.S11Re, &d.S21Re, &d.S12Re, &d.S22Re};
  std::array<double, 10001>* im[4] = {&d.S11Im, &d.S21Im, &d.S12Im, &d.S22Im};
  const int p = ParamIndex(param);
  // The fixed array size bounds the copy, and elements from n on are left as they were.
  for (size_t k = 0; k < n && k < re[p]->size(); ++k) {
    (*re[p])[k] = values.Re[k];
    (*im[p])[k] = values.Im[k];
  }
  d.PlanPoints = CorrectedDataState::kAllPoints;  // resampled onto the plan in force
}

LoadOutcome LoadIntoGraphs(const TouchstoneData& data, bool toMemory) {
  LoadOutcome out;
  const LoadedTable table = RenormaliseTo50(data);
  const std::string& layout = Graphs().DisplayLayout;
  std::vector<int16_t> graphs;
  if (layout == "one")
    graphs = {1};
  else if (layout == "one-two")
    graphs = {1, 2};
  else if (layout == "three-four")
    graphs = {3, 4};
  else if (layout == "all" || layout.empty())
    graphs = {1, 2, 3, 4};

  const int v = table.ValuesPerRow;
  // Six values a row still load only S11 and S21; S12 and S22 need all eight.
  const bool hasS21 = v == 4 || v == 6 || v == 8;
  const bool twoPort = v == 8;
  std::vector<std::pair<int16_t, std::string>> loads;
  for (int16_t g : graphs) {
    const std::string& p = Graphs().GraphSetup(g).Parameter;
    if (p == "S11" || (p == "S21" && hasS21) || ((p == "S12" || p == "S22") && twoPort))
      loads.emplace_back(g, p);
  }

  // Resample first: nothing is written unless every parameter resampled.
  std::map<std::string, Resampled, std::less<>> resampled;
  // Several graphs may show the same parameter, which is then resampled once and written to each.
  for (const auto& [g, p] : loads)
    if (!resampled.count(p)) resampled.emplace(p, ResampleParameter(table, p));
  for (const auto& [g, p] : loads) {
    LoadParameterToGraph(g, p, resampled.at(p), toMemory);
    ++out.Loads;
  }

  if (out.Loads > 0 && !table.FreqHz.empty()) {
    const SweepPlanState& plan = Plan();
    out.FirstHz = table.FreqHz.front();
    out.LastHz = table.FreqHz.back();
    for (int32_t p = 1; p <= plan.NumPoints && !out.OutsideRange; ++p) {
      const double f = plan.FreqStart + plan.FreqStep * (p - 1);
      out.OutsideRange = f < out.FirstHz || f > out.LastHz;
    }
  }
  return out;
}

}  // namespace measfiles
