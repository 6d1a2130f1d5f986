#pragma once
// Trace formatting and smoothing: every corrected point, and every point of a
// stored memory trace the graphs redraw, is turned here into the display
// value of each channel that shows its parameter, stored in the display
// arrays (which markers, the limit test and the state files read) and handed
// to the plotting layer.
//
// Callers feed the points of a trace in ascending order from point 1: the
// group-delay format remembers the previous point's phase, smoothing writes
// the centre of a window ending at the newest point, and the "TD" format runs
// the transform at the last point.
//
// Memory math ("Memory+" display with a valid memory on the channel) works on
// a local copy of the point; the combined value is not handed back. The
// caller's data is never modified: re and im are taken by value (the sweep
// loops pass their corrected array elements). What was formatted is found in
// TraceData, and for a reflection shown as "LinMag", "Real" or "Imag" the
// combined complex value itself in TraceDataMem (real part 1, imaginary
// part 2).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/state.h"
#include "state/channelarray.h"

// The one way plotted values leave this module: the graph engine implements
// it and maps (point, value, second value) to a pixel of graph 0..3 in its
// trace caches; trace 0 is data, 1 memory, 2 and 3 the limit lines.
class PlotSink {
 public:
  virtual ~PlotSink() = default;
  virtual void StorePlotPoint(int point, int graph, int& trace, double value, double& second) = 0;
  // Points first .. first + count - 1 in order: point first + k has its value
  // at values[2 * k] and, with pairs, its second value at values[2 * k + 1]
  // (else 0), as the display rows hold them. The same as a StorePlotPoint per
  // point, which is what this default does; a sink overrides it to map a
  // block with one set-up.
  virtual void StorePlotBlock(int first, int count, int graph, int trace, const double* values,
                              bool pairs) {
    for (int k = 0; k < count; ++k) {
      int t = trace;
      double second = pairs ? values[2 * k + 1] : 0;
      StorePlotPoint(first + k, graph, t, values[2 * k], second);
    }
  }
};

// Used while no graph engine is installed.
class NullPlotSink final : public PlotSink {
 public:
  void StorePlotPoint(int, int, int&, double, double&) override {}
};

// What the formatting and the limit test need of the windows and the sweep
// engine above them. The main window sets these at start-up; unset ones read
// as "off" (no smoothing, no sweep running, IF bandwidth index 0, no status
// text, no beep).
struct TraceHostHooks {
  PlotSink* Plot = nullptr;            // StorePlotPoint of the main graph picture
  std::function<bool()> SmoothOn;      // Form1.SmoothOn is selected
  std::function<bool()> SweepRunning;  // a sweep loop is running
  std::function<int()> IFBWIndexSet;   // requested IF bandwidth index, 0..10
  std::function<std::string()> SweepStatusText;
  // Writes a status-bar panel (numbered from 1) and redraws the bar.
  std::function<void(int panel, const std::string& text)> SetStatusPanel;
  std::function<bool()> LimitAlarmTimerEnabled;  // Form1.Timer3 is running
  std::function<void()> EnableLimitAlarmTimer;   // Form1.Timer3 enabled
  std::function<void()> Beep;
  std::function<void()> ShowCalStatus;  // calibration status back into panel 3
};

TraceHostHooks& TraceHost();

// Trace index 0..3 as the plotting layer numbers them.
inline constexpr int kTraceCount = 4;

struct TraceState {
  // (channel 1..4, point 1..NumPoints, part): part 1 the display value in the
  // channel's format and unit; part 2 the second coordinate of "Smith" and
  // "Polar linear".
  graph::ChannelArray<double> TraceData;
  // Smoothed display values, same shape.
  graph::ChannelArray<float> TraceDataF;
  // Complex value of reflection points shown as "LinMag", "Real" or "Imag",
  // for the markers' impedance read-out.
  graph::ChannelArray<double> TraceDataMem;

  // Smoothing aperture in percent of the sweep's points, 0..10 (0 = off); set
  // by the enhancement dialog, which clamps it.
  int16_t SmoothPercent = 0;

  // Phase (degrees) of the point formatted last, per channel and trace, for
  // the group-delay format.
  std::array<std::array<float, kTraceCount>, graph::kChannels> GroupDelayPhase{};
  // The transform ran at the end of the previous sweep.
  bool TDComputedLast = false;
};

TraceState& Traces();

// Formats the point on every channel of the current layout that shows
// `parameter` ("S11", "S21", "S12", "S22").
void FormatTraces(double re, double im, int point, std::string_view parameter, int trace);
// The same for one channel (1..4), whatever the layout.
void FormatChannelTrace(double re, double im, int point, std::string_view parameter, int trace,
                        int channel);
// Converters of one point of a reflection (S11, S22) or transmission (S21,
// S12) parameter in the given format.
void FormatReflectionPoint(double re, double im, int point, int channel, std::string_view format,
                           int trace);
void FormatTransmissionPoint(double re, double im, int point, int channel, std::string_view format,
                             int trace);

// FormatTraces over points firstPoint .. firstPoint + count - 1 of one
// parameter, re[k] and im[k] being point firstPoint + k. The display arrays
// end as after the per-point calls; the plot calls come channel by channel.
void FormatTraceBlock(const double* re, const double* im, int firstPoint, int count,
                      std::string_view parameter, int trace);

// Smooths the newest formatted point of a channel into TraceDataF and plots
// the window's centre (and the edges at the first and last window).
void SmoothTrace(int channel, int point, int trace);
