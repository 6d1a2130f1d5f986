#pragma once
// The on-graph scale editor: a right-button press near the scale or the
// reference caption of a graph (within 9 pixels of the pick point its
// printer recorded) edits the caption in place, with a blinking caret, and
// stores the typed number as the graph's Scale or RefValue.
//
// The edit runs a nested event loop on the user-interface thread: whatever
// was running when the press arrived resumes when the edit ends. It ends on
// Enter, on a press on the picture (the main window's press handler calls
// EndCaptionEdit before anything else), or when anything clears
// CaptionEditActive (the loop notices at the next caret tick). The main window's key handlers of the graph picture
// hand their keys in through EditKeyAscii and EditKeyCode.
//
// The caret blinks on the main window's Timer5 (handed in with UseTimer5; a
// timer of the editor's own stands in until then), whose tick handler is
// Timer5Tick. The editor sets it to 300 ms and runs it only while an edit is
// open.
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/state.h"

struct CaptionEditState {
  bool CaptionEditActive = false;  // an edit is open; clearing it ends the edit
  int16_t LastKeyAscii = 0;        // character code of the last key typed on the picture
  int16_t LastKeyCode = 0;         // key code of the last key pressed on the picture
  int32_t BlinkToggle = 0;         // 0, 1, 0, ...: flipped by every Timer5 tick

  QPointer<QTimer> Timer5;             // the timer in use
  std::unique_ptr<QTimer> OwnTimer5;   // created by the first edit without one
  QMetaObject::Connection Timer5Connection;  // its timeout to Timer5Tick
};

CaptionEditState& CaptionEditor();

// The key-press handler of the graph picture: the typed character's code.
void EditKeyAscii(int keyAscii);
// The key-down handler of the graph picture: the key code (Delete 46, Left
// 37, Right 39).
void EditKeyCode(int keyCode);
// Ends an open edit at once, as Enter would (a press on the picture);
// nothing when none is open.
void EndCaptionEdit();
// Timer5's tick handler.
void Timer5Tick();
// The main window's Timer5 becomes the caret timer; its timeout is connected
// to Timer5Tick. nullptr lets go of it (the window is closing).
void UseTimer5(QTimer* timer);

// The right-button press at picture coordinates (x, y), when the marker
// subsystem does not take it. Every graph not in "Smith" format is tested in
// turn; the scale pick point wins over the reference one. A negative scale
// is stored as 0.001; a scale of 0 (or no number) is refused and the scale
// stays. Each edit is followed by a redraw with the markers kept.
void EditScaleOnGraph(float x, float y);

// Edits `caption` of graph 1..4 where its printer put it (kind "Sensitivity":
// the scale caption's place, else the reference caption's) and returns the
// number part of the result, at most six characters.
std::string EditCaptionInPlace(int graph, std::string_view caption, std::string_view kind);
