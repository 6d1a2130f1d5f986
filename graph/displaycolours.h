#pragma once
// The ten colour slots of the display: seven for the graph picture, three for
// every window's background and buttons, and the "Print using default
// colours" flag. Colours are OLE colours (0x00BBGGRR, or 0x80000000 plus a
// system colour index).
#include <array>
#include <cstdint>

#include "platform/picturebox.h"
#include "platform/state.h"

using OleColor = platform::OleColor;

// Slot defaults, in slot order 1..10.
inline constexpr std::array<OleColor, 10> kDefaultColours = {
    0xFFFFFF,                          // 1 GraphBackColour: white
    0x808080,                          // 2 GridColour: grey
    0x800000,                          // 3 DataTraceColour: dark blue
    0x008080,                          // 4 MemoryTraceColour: dark yellow
    0x000000,                          // 5 GraphTextColour: black
    0x000000,                          // 6 OutlineColour: black
    0x000080,                          // 7 LimitLineColour: dark red
    static_cast<OleColor>(0x80000005), // 8 BackgroundColour: system window colour
    0xDFDFDF,                          // 9 ButtonColour: light grey
    0xAFAFAF,                          // 10 ButtonActiveColour: grey
};

struct DisplayColourState {
  OleColor GraphBackColour = kDefaultColours[0];
  OleColor GridColour = kDefaultColours[1];
  OleColor DataTraceColour = kDefaultColours[2];
  OleColor MemoryTraceColour = kDefaultColours[3];
  OleColor GraphTextColour = kDefaultColours[4];  // every text on the graphs
  OleColor OutlineColour = kDefaultColours[5];
  OleColor LimitLineColour = kDefaultColours[6];
  OleColor BackgroundColour = kDefaultColours[7];  // windows, frames, labels
  OleColor ButtonColour = kDefaultColours[8];       // buttons, steps not yet done
  OleColor ButtonActiveColour = kDefaultColours[9]; // open dialog's button, steps done
  // Print with the defaults instead of the current colours. Not kept in any
  // file; true at every start.
  bool PrintWithDefaultColours = true;
  // The colour of the last colour pick, -1 when it was cancelled or failed;
  // 0 before the first.
  OleColor ColourPickIndex = 0;

  // The user's colours while a print runs with the defaults.
  std::array<OleColor, 10> SavedPrintColours{};
  bool PrintColoursSaved = false;
};

DisplayColourState& DisplayColours();

// Slot 1..10 in the order of kDefaultColours; error 9 outside.
OleColor& ColourSlot(int slot);
// All ten slots to their defaults (PrintWithDefaultColours is left as it is).
void SetDefaultColours();
// Mode 1 saves the ten slots and sets the defaults; any other mode puts each
// saved colour back into its own slot (nothing happens when none are saved).
// It does not redraw.
void SwapPrintColours(int mode);
