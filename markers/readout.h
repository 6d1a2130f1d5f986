#pragma once
// The texts of the marker readouts: the stimulus and value lines of a marker
// in the active graph's readout column, the delta line pair (active minus
// reference), and the short list entry each shown graph prints per marker.
//
// The texts are pure functions of the marker's values and the settings
// (ReadoutContext); a number that a line takes from an earlier text (the
// stimulus for its distance, t1 for the time-domain reflection, t2 for the
// reactance) is the value rounded as that text shows it. Numbers are written
// with "." as the decimal point, as in the program's files.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "graph/graphtext.h"
#include "platform/picturebox.h"

namespace markers {

// What the readouts read of one graph and of the settings.
struct ReadoutContext {
  bool Smith = false, Polar = false, TimeDomain = false;
  double AxisStart = 0, AxisStep = 0;  // Hz; ns on a time-domain graph
  std::string Units, Format, Parameter;
  bool ConvertReadout = false;  // ConvertMarkerReadout of the graph
  bool CWMode = false;
  float CWTimePerPoint = 0;  // ms
  float SysZo = 50;
  float RefPlaneEr = 1;
};

// One marker as the readouts see it; Gamma is the graph's complex value at
// the marker's point (for the alternative readout).
struct MarkerReading {
  int Point = 0;
  double Value1 = 0, Value2 = 0;
  double GammaRe = 0, GammaIm = 0;
};

// A number as a text shows it, and the value that text stands for.
struct Shown {
  std::string Text;
  double Value = 0;
};
// Format(x, pattern) with its value rounded to `decimals` as the pattern shows.
Shown ShowNumber(double x, std::string_view pattern, int decimals);

// Stimulus of point p before its unit: MHz, CW time in ms, or ns.
Shown StimulusText(const ReadoutContext& c, int point);
// The completed stimulus line (unit, distance, seconds). A frequency line
// sets markerFreqMHz to its frequency.
std::string StimulusLine(const ReadoutContext& c, const Shown& stimulus, double& markerFreqMHz);

// The marker's two numbers after the value rules (alternative readout,
// Smith impedance, polar magnitude and phase).
struct MarkerValues {
  double V = 0, W = 0;
  bool Alternative = false;
};
MarkerValues ConvertMarkerValues(const ReadoutContext& c, const MarkerReading& m);

// The value line from its two texts. noExtras (the delta line) leaves out the
// time-domain impedance and the capacitance or inductance; the latter is at
// markerFreqMHz, floored (and stored back) at 0.3 MHz.
std::string ValueLine(const ReadoutContext& c, const Shown& t1, const Shown& t2, bool noExtras,
                      bool alternative, double& markerFreqMHz);

struct ReadoutLines {
  std::string Stimulus;  // line 2 of the block
  std::string Value;     // line 3
};
ReadoutLines MarkerReadoutLines(const ReadoutContext& c, const MarkerReading& m,
                                double& markerFreqMHz);
ReadoutLines DeltaReadoutLines(const ReadoutContext& c, const MarkerReading& reference,
                               const MarkerReading& active, double& markerFreqMHz);

// The list entry of marker slot m at list index n: its entry ("n: value")
// and second value text; none for slots 6 and 7 of a Smith or polar chart
// (markers 7 and 8 of a chart read in the MARKERS box only).
struct ListEntry {
  std::string Entry, Second;
};
std::optional<ListEntry> MarkerListEntry(const ReadoutContext& c, const MarkerReading& m, int slot,
                                         int listIndex);
// The final text of a list entry.
std::string JoinMarkerListEntry(const ListEntry& e, std::string_view units, bool smith, bool polar);
// A value as a list shows it: " 1.2k", "-0.01", " 0".
std::string ShortListValue(double v);

// The readout context of graph 0..3 from the program's state.
ReadoutContext ReadoutContextOf(int graph);
// The record of (graph, slot) with the graph's complex value at its point.
MarkerReading ReadingOf(int graph, int slot);

// Prints a readout line (2 stimulus, 3 value) of block b in the readout
// column at the right of the picture, in its current fore colour.
void PrintReadoutLine(platform::PictureBox& pic, int block, int line, std::string_view text);

// The readout lines of (graph, slot) and of the delta (active minus
// reference) of graph 0..3; the latter's capacitance or inductance is at the
// marker frequency they read and store back (MarkerFreqMHz).
ReadoutLines MarkerReadoutOf(int graph, int slot);
ReadoutLines DeltaReadoutOf(int graph, int referenceSlot, int activeSlot);
// Block b's stimulus and value lines in the column c, in its font.
void PrintReadoutLines(platform::PictureBox& pic, const ReadoutColumn& c, int block,
                       const ReadoutLines& lines);

// The two lines of (graph, slot) in block b, in one font.
void ShowMarkerReadout(platform::PictureBox& pic, int graph, int slot, int block);
// Active minus reference, block 0.
void ShowDeltaReadout(platform::PictureBox& pic, int graph, int referenceSlot, int activeSlot);
// Hands the list entry of (graph, slot) at list index n to the list placement.
void ShowMarkerListEntry(platform::PictureBox& pic, int graph, int slot, int listIndex);

// Where list entries are placed on the picture: the marker drawing installs
// it (PrintMarkerListEntry); unset, entries are composed but not printed.
struct MarkerListPlacementHooks {
  std::function<void(platform::PictureBox& pic, int graph, int listIndex, const ListEntry& entry,
                     const std::string& units, bool smith, bool polar)>
      PrintMarkerListEntry;
};
MarkerListPlacementHooks& MarkerListPlacement();

}  // namespace markers
