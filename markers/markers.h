#pragma once
// The marker records' procedures: the points of graph 1 back into the set-up,
// a marker's point and state on a graph, and the placement of a marker on a
// trace point of the graph caches. InstallMarkerRecords puts them where the
// graph redraw and the state-file writers call them; the program calls it
// once at start-up.
#include <string>

// For markers 1..8, MarkerSetup(m).Point := the point of marker m on graph 1.
void CopyMarkerPoints();
// Point of the table entry; a negative graph index reads graph index 0.
int GetMarkerPoint(int graphIndex, int slot);
// State of marker 1..9 on graph 1..4 (marker 9 is never placed: 0).
int GetMarkerState(int graph, int marker);
// Puts the record (graph 0..3, slot 0..8) on a trace point: trace -1 keeps
// the record's trace, point -1 its point (0 or beyond NumPoints: the middle
// point); a point of 0 is placed on the middle point. Values and pixel come
// from the trace caches.
void PlaceMarkerOnTrace(int graph, int trace, int point, int state, int slot);

// The position Text1 of the marker dialog shows for point p: frequency
// "###0.0000" (MHz), or time "##0.000" (ns).
std::string MarkerPositionText(int point, bool time);
// Some graph flagged as the active channel shows "TD": positions are times.
bool ActiveChannelIsTime();
// The point an entry (MHz, or ns with time) snaps to, 1..NumPoints; a zero
// step (CW plan, zero time step) gives point 1.
int SnapMarkerPoint(double entry, bool time);

// GraphHooks().PlaceMarkerOnTrace / GetMarkerState and
// StateFileHost().CopyMarkerPoints.
void InstallMarkerRecords();
void RemoveMarkerRecords();
