#pragma once
// The walk over every kind of result chart the mixer and amplifier windows
// draw (mixamp/chartkinds.h): each window's test file has a table of rows,
// each row one way to bring its window to draw one kind, with the ranges a
// user can bring about (a one-frequency plan, a one-step plan, sweeps
// running down, scales the other way round, all-equal results, values past
// any plan). Every row's chart is shown and read as a reader sees it
// (tests/result_chart_checks.h). The rows record the kinds they draw, and a
// test of each executable fails for a kind of its windows no row draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mixamp/chartkinds.h"
#include "platform/resultchart.h"
#include "tests/result_chart_checks.h"

namespace chart_rows {

using mixamp_charts::ChartKind;
using mixamp_charts::kChartKinds;

// The windows each test executable walks; together they are every window
// with a result chart.
inline const std::vector<std::string> kMixerWindows = {"MixerForm1", "MixerForm2", "MixerForm3"};
inline const std::vector<std::string> kAmplifierWindows = {"P1dBForm", "AMtoPM"};

template <class Fixture>
struct Row {
  const char* name;
  ChartKind kind;
  // Brings the fixture's window to draw the chart; returns it.
  std::function<platform::ResultChart*(Fixture&)> fill;
  // The window plots nothing beyond the range it sets (false where it
  // plots on purpose beyond it: the range is the plan's levels, the points
  // the levels measured).
  bool pointsInside = true;
};

inline std::set<ChartKind>& Walked() {
  static std::set<ChartKind> kinds;
  return kinds;
}

template <class Fixture>
const std::vector<Row<Fixture>>& Walks(const std::vector<Row<Fixture>>& rows) {
  for (const Row<Fixture>& r : rows) Walked().insert(r.kind);
  return rows;
}

template <class Fixture>
std::string Name(const Row<Fixture>& row) {
  std::string name = std::string(mixamp_charts::Info(row.kind).name) + "_" + row.name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
template <class Fixture>
std::string RowName(const testing::TestParamInfo<Row<Fixture>>& info) {
  return Name(info.param);
}
template <class Fixture>
void PrintTo(const Row<Fixture>& row, std::ostream* os) {
  *os << Name(row);
}

// What a row's chart must show: the captions of its kind and no other
// kind's, distinct ordered labels on axes with a span, its points inside
// the plot in their colours. With KX_CHART_SHOTS set, the window's picture
// goes into that folder, named by the row.
template <class Fixture>
void ExpectShowsItsKind(QWidget& window, platform::ResultChart& chart, const Row<Fixture>& row) {
  const ChartKind kind = row.kind;
  const bool pointsInside = row.pointsInside;
  const mixamp_charts::ChartKindInfo& k = mixamp_charts::Info(kind);
  EXPECT_EQ(chart.XLabel(), k.xCaption);
  EXPECT_EQ(chart.YLabel(), k.yCaption);
  window.show();
  QApplication::processEvents();
  kxtest::ChartExpectations want;
  want.pointsInside = pointsInside;
  for (const mixamp_charts::ChartKindInfo& other : kChartKinds) {
    want.foreignCaptions.push_back(other.xCaption);
    want.foreignCaptions.push_back(other.yCaption);
  }
  for (const std::string& f : kxtest::ChartFaults(chart, want)) ADD_FAILURE() << f;
  if (const char* dir = std::getenv("KX_CHART_SHOTS"))
    window.grab().save(QString::fromStdString(std::string(dir) + "/" + Name(row) + ".png"));
  window.hide();
}

// Every kind of these windows is drawn by a row, and every kind belongs to
// a window one of the executables walks.
inline void ExpectEveryKindWalked(const std::vector<std::string>& windows) {
  for (const mixamp_charts::ChartKindInfo& k : kChartKinds) {
    const bool walkedHere = std::find(windows.begin(), windows.end(), k.window) != windows.end();
    const bool walkedSomewhere =
        walkedHere || std::find(kMixerWindows.begin(), kMixerWindows.end(), k.window) != kMixerWindows.end() ||
        std::find(kAmplifierWindows.begin(), kAmplifierWindows.end(), k.window) != kAmplifierWindows.end();
    EXPECT_TRUE(walkedSomewhere) << k.name << ": no test walks the charts of " << k.window;
    if (walkedHere) EXPECT_TRUE(Walked().count(k.kind)) << k.name << " of " << k.window << ": no row draws it";
  }
}

}  // namespace chart_rows
