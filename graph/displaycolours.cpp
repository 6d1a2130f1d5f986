/*
 * Holds the ten display colours in one shared state and reaches them by slot number, so that
 * setting defaults and swapping for a print are plain loops.
 */
#include "graph/displaycolours.h"

#include "platform/rterror.h"

DisplayColourState& DisplayColours() { return platform::ModuleState<DisplayColourState>(); }

OleColor& ColourSlot(int slot) {
  DisplayColourState& c = DisplayColours();
  switch (slot) {
    case 1: return c.GraphBackColour;
    case 2: return c.GridColour;
    case 3: return c.DataTraceColour;
    case 4: return c.MemoryTraceColour;
    case 5: return c.GraphTextColour;
    case 6: return c.OutlineColour;
    case 7: return c.LimitLineColour;
    case 8: return c.BackgroundColour;
    case 9: return c.ButtonColour;
    case 10: return c.ButtonActiveColour;
    default: rt::Raise(rt::ErrSubscript, "ColourSlot");
  }
}

void SetDefaultColours() {
  for (int slot = 1; slot <= 10; ++slot) ColourSlot(slot) = kDefaultColours[slot - 1];
}

// Saves and restores must alternate: a second mode 1 in a row would save the defaults over the
// user's colours.
void SwapPrintColours(int mode) {
  DisplayColourState& c = DisplayColours();
  if (mode == 1) {
    for (int slot = 1; slot <= 10; ++slot) c.SavedPrintColours[slot - 1] = ColourSlot(slot);
    c.PrintColoursSaved = true;
    SetDefaultColours();
    return;
  }
  // A restore without a save would paint everything in zeros (black).
  if (!c.PrintColoursSaved) return;
  for (int slot = 1; slot <= 10; ++slot) ColourSlot(slot) = c.SavedPrintColours[slot - 1];
  // Clearing the flag makes a repeated restore do nothing, so colours picked since then survive.
  c.PrintColoursSaved = false;
}
