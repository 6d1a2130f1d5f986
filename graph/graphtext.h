#pragma once
// The texts round each graph on the graph picture: the reference marks and
// grid-line values left of a rectangular graph, the scale and reference
// captions above it, the title, the start and stop stimulus below, and in
// the right-hand margin the marker legend and the active marker's readout.
//
// The caption printers record in the graph's GraphSettings where each
// caption stands and a pick point inside it, for the on-graph scale editor
// and the marker subsystem's mouse picking. Graphs are 0..3 (GraphSetup(g +
// 1)). Texts are printed in GraphTextColour with a solid pen, their top-left
// corner at the computed point.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/picturebox.h"

// Reference legend arrow above the top-left corner, reference pointer left of
// the frame at RefPosition, and with ShowGraphValues the value of each inner
// horizontal grid line. Records RefMarkerX/Y and DivisionPixels.
void DrawReferenceMarks(platform::PictureBox& d, int graph, int refPosition, double scale,
                        double refValue);
// The "/DIV" caption right-aligned on the top edge; records ScaleCaption and
// its box and pick point.
void PrintDivCaption(int graph, std::string_view text);
// The reference caption on the line above the top edge, two characters in;
// records RefCaption and its box and pick point.
void PrintRefCaption(int graph, std::string_view text);
// The title two lines above the graph. A polar title is printed as its label
// and its value part (after the last "r" and two more characters), the value
// part recorded as the scale caption.
void PrintGraphTitle(int graph, bool isSmith, bool isPolar, std::string_view text);
// Start stimulus below the left end, stop stimulus right-aligned below the
// right end; a chart's ends are a tenth of the width outside its circle.
void PrintStartCaption(int graph, bool isSmith, bool isPolar, std::string_view text);
void PrintStopCaption(int graph, bool isSmith, bool isPolar, std::string_view text);
// The readout column in the MARKERS box: block b's line j (1 the legend
// label, 2 the stimulus, 3 the value) starts at top + lineHeight x (j +
// pitch x b), each line centred between left and right. The pitch is 3.6
// lines, and the font Int(8 x WinScaleY), wherever the blocks in use end
// above the box's foot; where they would not, the blocks close up (down to
// 3 lines, no gap), then the font steps down, so the last line stays inside.
struct ReadoutColumn {
  double left = 0, right = 0;  // inside the box's outline, 4 pixels clear of it
  double top = 0;              // 0.15 of the picture's height down
  double bottom = 0;           // above the box's foot, clear of it
  double fontSize = 8;
  double lineHeight = 0;
  double pitch = 3.6;
};
// For `blocks` blocks (0..blocks - 1) on the picture.
ReadoutColumn ReadoutColumnFor(platform::PictureBox& d, int blocks);
// The column for the blocks the marker set-up puts in it (ReadoutBlocksInUse).
ReadoutColumn ReadoutColumnInUse(platform::PictureBox& d);
// The largest font, no larger than the column's and down to 6 points, in
// which every one of texts fits between the column's edges: the one font of
// the readout lines printed together.
double ReadoutLinesFontSize(platform::PictureBox& d, const ReadoutColumn& c,
                            std::span<const std::string_view> texts);
// Prints line j of block b in the column's font (bold for the label), in
// the picture's fore colour. A text wider than the column gets a smaller
// font, down to 6 points, and stays centred on its line.
void PrintReadoutColumnLine(platform::PictureBox& d, const ReadoutColumn& c, int block, int line,
                            std::string_view text, bool bold = false);
// Prints text centred between the column's edges with its top at y, in a
// font no larger than size that fits between them (down to 6 points).
void PrintInReadoutColumn(platform::PictureBox& d, const ReadoutColumn& c, double y, double size,
                          std::string_view text);

// Legend line k (0 = first, line 1 of block k) in bold in the readout
// column; font size and colour are restored.
void PrintMarkerLegendLine(int line, std::string_view text);
// The two-line readout (bold title; value & " " & unit) at the top of the
// margin band; fore colour and font size are restored.
void PrintColouredText(std::string_view title, std::string_view value, std::string_view unit);

// The grid-line values DrawReferenceMarks prints: lines 1..count (9 with 10
// divisions, 11 with 12), the one at refPosition left out; `widest` is the
// measured text that sets their right edge.
struct GridValueTexts {
  struct Line {
    int index = 0;          // grid line from the top, 1..count
    std::string text;       // as printed
    bool negative = false;  // starts a further tenth of the widest width left
  };
  std::array<Line, 11> lines{};
  int count = 0;  // entries used in lines
  std::string widest;
};
GridValueTexts GridValues(int refPosition, double scale, double refValue, int yDivisions);
