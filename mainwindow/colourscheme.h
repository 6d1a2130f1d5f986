#pragma once
// The colour scheme on the program's windows: each window, its frames,
// labels, option buttons and check boxes take BackgroundColour, its command
// buttons ButtonColour, and nothing else is touched, with the departures
// that some windows make (START and STOP by the sweep state, the prompts'
// two buttons only, the notices' window and frame only, ...). It neither
// redraws nor changes a slot; a failure passes to the caller.
#include <QWidget>
#include <array>
#include <functional>
#include <string_view>

// The windows in the order the scheme visits them.
extern const std::array<const char*, 43> kSchemeWindows;

// The window of that name, created hidden when it does not exist yet; null
// for a window the program does not have yet (skipped).
using SchemeWindowLookup = std::function<QWidget*(std::string_view name)>;

// The windows the main window creates, by name.
QWidget* BuiltSchemeWindow(std::string_view name);

// Paints one window by the rule and its own departures.
void PaintSchemeOn(std::string_view name, QWidget& window);

// Every window the lookup gives, in the order above.
void ApplyColourScheme(const SchemeWindowLookup& window);
