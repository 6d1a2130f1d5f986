/*
 * Lets tests run the trace code without its windows: the code under test calls out through
 * TraceHost(), and the hooks installed there record into plain fields that a test reads or sets.
 * TraceTest ties this together by resetting the module states, installing the hooks and setting a
 * default sweep, which a test may then change.
 */
#pragma once
// Fresh module state for each test, a plotting sink that records what it is
// given, and a status bar / alarm host that records what it is asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rterror.h"
#include "platform/state.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

struct PlottedPoint {
  int point, graph, trace;
  double value, second;
};

class RecordingPlotSink : public PlotSink {
 public:
  // Stores copies in call order and leaves both reference arguments unchanged.
  void StorePlotPoint(int point, int graph, int& trace, double value, double& second) override {
    points.push_back({point, graph, trace, value, second});
  }
  std::vector<PlottedPoint> ForGraph(int graph) const {
    std::vector<PlottedPoint> out;
    for (const auto& p : points)
      if (p.graph == graph) out.push_back(p);
    return out;
  }
  std::vector<PlottedPoint> points;
};

struct RecordingHost {
  bool smoothOn = false;
  bool sweepRunning = false;
  int ifbwIndexSet = 0;
  bool timer3 = false;
  int beeps = 0;
  int calStatusShown = 0;
  std::vector<std::pair<int, std::string>> panels;

  // The hooks capture this and the host keeps a bare sink pointer, so both objects must outlive
  // the hooks. Fields are read at call time, so a test can change them midway.
  void Install(PlotSink* sink) {
    TraceHostHooks& h = TraceHost();
    h.Plot = sink;
    h.SmoothOn = [this] { return smoothOn; };
    h.SweepRunning = [this] { return sweepRunning; };
    h.IFBWIndexSet = [this] { return ifbwIndexSet; };
    h.SweepStatusText = [] { return std::string("SWEEP ON"); };
    h.SetStatusPanel = [this](int n, const std::string& t) { panels.emplace_back(n, t); };
    h.LimitAlarmTimerEnabled = [this] { return timer3; };
    h.EnableLimitAlarmTimer = [this] { timer3 = true; };
    h.Beep = [this] { ++beeps; };
    // Also clears the timer flag, so a later LimitAlarmTimerEnabled call answers false.
    h.ShowCalStatus = [this] {
      ++calStatusShown;
      timer3 = false;
    };
  }
};

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<TraceState>();
    platform::ResetModuleState<TraceHostHooks>();
    platform::ResetModuleState<TimeDomainState>();
    // Must come after the resets, which would otherwise wipe the hooks.
    host.Install(&sink);
    Plan().NumPoints = 201;
    Plan().FreqStart = 1e6;
    Plan().FreqStep = 1e6;
    Graphs().DisplayLayout = "all";
  }
  // Drops the hooks before sink and host are destroyed.
  void TearDown() override { platform::ResetModuleState<TraceHostHooks>(); }

  static GraphSettings& Setup(int c) { return Graphs().GraphSetup(c); }
  static double Data(int c, int p, int part = 1) { return Traces().TraceData(c, p, part); }

  RecordingPlotSink sink;
  RecordingHost host;
};

// Returns 0 when nothing is raised; exceptions other than rt::Error pass through to the test.
inline int RaisedNumber(const std::function<void()>& call) {
  try {
    call();
  } catch (const rt::Error& e) {
    return e.Number();
  }
  return 0;
}
