#pragma once
// One graph of the redraw: its plot context, frame and grid, the texts round
// it and the marker legend (DrawGraphPanel), then its markers
// (PlaceGraphMarkers). Graphs are numbered 1..4 here, as GraphSetup is; the
// plot records and the marker table use graph - 1.
#include <array>
#include <string>

#include "state/graphsettings.h"

// Position code 0..6 as DrawGraphFrame takes it.
void DrawGraphPanel(int graph, int position);
// Displayed markers onto the graph: kept on their trace and point, or back
// onto the data trace at their set-up point.
void PlaceGraphMarkers(int graph, bool keepMarkers);

// The texts DrawGraphPanel prints for a graph's settings, from the sweep
// plan and the time-domain settings as they stand.
std::string ScaleCaptionText(const GraphSettings& s);  // "10.0 dB/DIV"
std::string RefCaptionText(const GraphSettings& s);    // "-20.0 dB"
std::string GraphTitleText(const GraphSettings& s);    // "S21 LogMag", "S11TD (KB 6)"
std::string StartLabelText(const GraphSettings& s);    // "300.0000 MHz"
std::string StopLabelText(const GraphSettings& s);     // "10.0 ms/pt" in CW mode
// The same texts into out (replacing what it held): the redraw keeps one
// buffer per text, which then needs no new memory once it has grown.
void ScaleCaptionText(const GraphSettings& s, std::string& out);
void RefCaptionText(const GraphSettings& s, std::string& out);
void GraphTitleText(const GraphSettings& s, std::string& out);
void StartLabelText(const GraphSettings& s, std::string& out);
void StopLabelText(const GraphSettings& s, std::string& out);

// The marker legend from the marker set-up: the lines the active channel
// prints, in the order printed.
struct MarkerLegend {
  struct Line {
    int line = 0;  // PrintMarkerLegendLine's line number
    std::string text;
  };
  std::array<Line, 16> lines{};
  int count = 0;
};
MarkerLegend MarkerLegendLines();
// Whether the legend gives block 0 to the delta (a reference marker is
// displayed): every marker's readout then goes one block down, also while
// the delta itself has nothing swept to show.
bool LegendHasDeltaBlock();
// The readout blocks the legend heads: the delta's, then one per marker up
// to the highest displayed (0 with none).
int ReadoutBlocksInUse();
