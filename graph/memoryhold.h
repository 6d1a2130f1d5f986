#pragma once
// Max and min hold of a memory trace: whether corrected point `point`
// (1..NumPoints) of `parameter` should replace the memory point, compared in
// the graph's display format. Max hold when the memory dialog's Holdmax is
// selected, min hold otherwise; equal values replace the memory in both.
// False for formats without a comparable value ("Group Delay", "TD", "Polar
// linear", others), for "Smith"/"SWR" on a transmission, for an unknown
// parameter and for a point outside 1..10001.
#include <string_view>

bool TestMemoryHold(int point, std::string_view parameter, std::string_view format, double memoryRe,
                    double memoryIm);
