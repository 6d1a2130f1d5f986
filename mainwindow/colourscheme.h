#pragma once
// The colour scheme on the program's windows: each window, its frames,
// labels, option buttons and check boxes take BackgroundColour, its command
// buttons ButtonColour, and nothing else is touched, with the departures
// that some windows make (START and STOP by the sweep state, the prompts'
// two buttons only, the notices' window and frame only, ...). It neither
// redraws nor changes a slot; a failure passes to the caller.
#include <QWidget>
#include <string_view>

namespace windows {
class Registry;
}

// Paints one window by the rule and its own departures.
void PaintSchemeOn(std::string_view name, QWidget& window);

// Every window of the registry that takes the scheme, in the registry's
// order, each created hidden when it does not exist yet.
void ApplyColourScheme(const windows::Registry& registry);
