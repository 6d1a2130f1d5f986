#pragma once
// The one full refresh of the graph picture. Frames, grids, captions, memory
// traces and limit lines are drawn and fixed as the picture's background
// (ClearGraphPicture(-1)); the data traces are re-formatted from the
// corrected data into the trace caches, and the data traces and markers are
// drawn on top by the marker drawing (GraphHooks().DrawMarkers), which every
// later Cls-and-repaint of the sweep repeats over the same background.
//
// keepMarkers true leaves every marker on its trace and point; false puts
// each displayed marker back on the data trace at its set-up point (after a
// file load, the marker dialog's Apply and its searches).
//
// A DisplayLayout other than "one", "one-two", "three-four" and "all" (the
// empty one included) is drawn and stored as "all".
void RedrawGraphs(bool keepMarkers);
