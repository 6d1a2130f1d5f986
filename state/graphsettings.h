#pragma once
// What each of the up to four graphs shows, and the selectors of which graphs
// are drawn and how memory is shown. Records only: the drawing builds on them.
//
// Graph n of every layout is GraphSetup(n); the plot records and trace caches
// index the same graph as n - 1.
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/state.h"
#include "state/channelarray.h"

// The smallest scale a graph can draw with. The plot works in Singles: below
// the smallest normal Single a scale is 0 there, or a denormal whose product
// with the divisions is no number to divide by. The value table and every
// entry of a scale hold to it.
inline constexpr double kSmallestGraphScale = std::numeric_limits<float>::min();

// One graph's settings, fields in the order the state file keeps them.
// Fields marked "screen state" are rewritten by the caption and mark printers
// at every redraw and are never saved.
struct GraphSettings {
  // "ps", "ns", "us", "U", "mU", "dB", "deg". The formatting scales by it for
  // "mU" and the group-delay units; the others are labels.
  std::string Units = "dB";
  double RefValue = 0;            // value on the reference line, in Units
  std::string RefCaption;         // screen state
  int16_t RefPosition = 4;        // divisions below the top edge, 0..GraphYDivisions-1
  double Scale = 10;              // value per vertical division, in Units
  std::string ScaleCaption;       // screen state
  std::string Parameter = "S11";  // "S11", "S21", "S12", "S22"
  // "LogMag", "Phase", "Smith", "SWR", "Group Delay", "LinMag", "Real",
  // "Imag", "TD", "Polar linear"; compared exactly, case included.
  std::string Format = "LogMag";
  bool ActiveChannel = false;   // the marker legend and readout are drawn here
  bool MemoryValid = false;     // a memory trace is stored for the graph
  std::string MemoryParameter;  // S-parameter the memory trace was taken from
  // The frequencies (Hz) the memory trace's values stand for: a loaded
  // file's first and last row (beyond them the values are its ends held),
  // everything for a trace stored from a sweep.
  double MemoryFromHz = -std::numeric_limits<double>::infinity();
  double MemoryToHz = std::numeric_limits<double>::infinity();
  bool LimitsOn = false;        // limit lines shown and tested
  int16_t RefMarkerX = 0;       // screen state: reference mark, pixels
  int16_t RefMarkerY = 0;
  int16_t DivisionPixels = 0;  // screen state: one vertical division, pixels
  int16_t ScaleCaptionX = 0;   // screen state: pick point of the scale caption
  int16_t ScaleCaptionY = 0;
  int16_t ScaleCaptionLeft = 0;  // screen state: the scale caption's text box
  int16_t ScaleCaptionTop = 0;
  int16_t RefCaptionX = 0;  // screen state: pick point of the reference caption
  int16_t RefCaptionY = 0;
  int16_t RefCaptionLeft = 0;  // screen state: the reference caption's text box
  int16_t RefCaptionTop = 0;
};

struct GraphState {
  graph::IndexedFrom1<GraphSettings, graph::kChannels> GraphSetup;

  // "one", "one-two", "three-four", "all"; empty until a layout is chosen,
  // which the redraw reads as "all".
  std::string DisplayLayout;
  // "Data", "Data+" (data and memory), "Memory+" (memory math).
  std::string DisplayData = "Data";
  // "Plus", "Subtract" or "Divide", chosen in the memory dialog.
  std::string MemoryMathOp;
  // Vertical divisions of a rectangular graph: 12 in the "one" layout, else
  // 10; the redraw sets it at its start.
  int16_t GraphYDivisions = 10;
  bool DataTraceCacheValid = false;
  bool GraphsInitialised = false;

  // The stored memory trace of each channel: (channel, point, 1 real / 2
  // imaginary), written by the memory dialog's store and the measurement
  // loader.
  graph::ChannelArray<double> MemoryData;

  bool MemoryHasData = false;  // a memory trace is stored on some graph
  // The active channel 1..4, whose markers are read out; GraphSetup(n)
  // .ActiveChannel marks the same graph.
  int16_t DisplayOption = 1;
  // Per graph: the marker readout of a "LinMag", "Real" or "Imag" graph
  // shows the impedance or admittance of the point instead.
  graph::IndexedFrom1<bool, graph::kChannels> ConvertMarkerReadout;
  // "Display values on graph" (DisplayPara.Check1): grid-line values printed.
  bool ShowGraphValues = false;
  // The label window's last labels, most recent first.
  std::array<std::string, 5> UserLabels{" ", " ", " ", " ", " "};
};

GraphState& Graphs();
