#pragma once
// Every kind of result chart the mixer and amplifier windows draw, with the
// window that draws it and its axis captions. A window starts each chart it
// draws from its kind (`StartChart`): cleared, with both captions of that
// kind, so no caption of the chart drawn before stays. The tests walk this
// table: a kind added here has no test until one fills it.
#include <array>
#include <cstddef>

#include "platform/resultchart.h"

namespace mixamp_charts {

enum class ChartKind {
  ConvLossAtLoad,     // MixerForm1's upper chart before a run
  ReturnLossAtLoad,   // its lower chart before a run
  LevelCal,           // either chart during the test-level calibration
  ConvLossRf,         // the run's upper chart on an RF axis (mode "Sweep")
  ConvLossIf,         // on an IF axis (the two other modes)
  ReturnLossRf,       // the run's lower chart, RF port on an RF axis
  ReturnLossIf,       // IF port on an IF axis
  IsolationThru,      // MixerForm2's through calibrations
  Isolation,          // its measurement runs
  CompressionThru,    // MixerForm3's through calibration
  Compression,        // its measurement
  P1dBLevels,         // P1dBForm at one frequency
  P1dBPlan,           // P1dBForm over the sweep plan
  AmPm,               // AMtoPM, at load and after a measurement
};

struct ChartKindInfo {
  ChartKind kind;
  const char* name;
  const char* window;  // the window's object name
  const char* xCaption;
  const char* yCaption;
};

inline constexpr std::array<ChartKindInfo, 14> kChartKinds = {{
    {ChartKind::ConvLossAtLoad, "ConvLossAtLoad", "MixerForm1", "Freq (MHz)", "Con loss (dB)"},
    {ChartKind::ReturnLossAtLoad, "ReturnLossAtLoad", "MixerForm1", "Freq (MHz)", "Return loss (dB)"},
    {ChartKind::LevelCal, "LevelCal", "MixerForm1", "Freq (MHz)", "Meas pwr (dBm)"},
    {ChartKind::ConvLossRf, "ConvLossRf", "MixerForm1", "RF Freq (MHz)", "Conv loss (dB)"},
    {ChartKind::ConvLossIf, "ConvLossIf", "MixerForm1", "IF Freq (MHz)", "Conv loss (dB)"},
    {ChartKind::ReturnLossRf, "ReturnLossRf", "MixerForm1", "RF Freq (MHz)", "RF Return loss (dB)"},
    {ChartKind::ReturnLossIf, "ReturnLossIf", "MixerForm1", "IF Freq (MHz)", "IF Return loss (dB)"},
    {ChartKind::IsolationThru, "IsolationThru", "MixerForm2", "Freq (MHz)", "Det level (dBv)"},
    {ChartKind::Isolation, "Isolation", "MixerForm2", "Freq (MHz)", "Loss (dB)"},
    {ChartKind::CompressionThru, "CompressionThru", "MixerForm3", "Port 1 setting (dBm)", "Meas pwr (dBm)"},
    {ChartKind::Compression, "Compression", "MixerForm3", "RF level (dBm)", "C/Loss compression (dB)"},
    {ChartKind::P1dBLevels, "P1dBLevels", "P1dBForm", "Pin (dBm)", "(dB/dBm)"},
    {ChartKind::P1dBPlan, "P1dBPlan", "P1dBForm", "Freq (MHz)", "(dB/dBm)"},
    {ChartKind::AmPm, "AmPm", "AMtoPM", "Pin (dBm)", "(deg/dB)"},
}};

constexpr bool KindsInOrder() {
  for (std::size_t i = 0; i < kChartKinds.size(); ++i)
    if (static_cast<std::size_t>(kChartKinds[i].kind) != i) return false;
  return true;
}
static_assert(KindsInOrder(), "a kind's row is at its own number");

inline constexpr const ChartKindInfo& Info(ChartKind kind) {
  return kChartKinds[static_cast<std::size_t>(kind)];
}

// Clears the chart and gives it the captions of `kind`.
inline void StartChart(platform::ResultChart& chart, ChartKind kind) {
  const ChartKindInfo& k = Info(kind);
  chart.ClearGraph();
  chart.SetXLabel(k.xCaption);
  chart.SetYLabel(k.yCaption);
}

}  // namespace mixamp_charts
