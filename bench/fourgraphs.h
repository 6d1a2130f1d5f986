#pragma once
// The display the redraw and sweep benchmarks measure: all four graphs, one
// per parameter, in four different formats, graph 1 active.
#include "state/graphsettings.h"

inline void ShowFourGraphs() {
  GraphState& graphs = Graphs();
  graphs.DisplayLayout = "all";
  const char* parameter[] = {"S11", "S21", "S22", "S12"};
  const char* format[] = {"LogMag", "Phase", "Smith", "Polar linear"};
  const double scale[] = {10, 45, 1, 0.2};
  for (int g = 1; g <= 4; ++g) {
    GraphSettings& s = graphs.GraphSetup(g);
    s.Parameter = parameter[g - 1];
    s.Format = format[g - 1];
    s.Scale = scale[g - 1];
    s.RefPosition = 5;
    s.ActiveChannel = g == 1;
  }
}
