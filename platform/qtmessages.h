#pragma once
// Qt's warnings that a platform plugin cannot do something to a window
// (size hints, raise, opacity: the offscreen plugin a library falls back to
// without a display does none of them) tell a user nothing they could
// change, and stood beside every window a library opened. The filter drops
// exactly those and passes every other message to the handler that was
// there before (the host's own, or Qt's default output).
#include <QString>
#include <QtGlobal>
#include <span>

namespace platform {

// Installs the filter once a process; later calls do nothing.
void FilterQtWindowHintWarnings();

// The warnings' texts, as Qt words them.
std::span<const char* const> QtWindowHintWarnings();

// True for a message the filter drops: a warning whose text is one of those.
bool IsQtWindowHintWarning(QtMsgType type, const QString& message);

// While one lives, the filter also drops the platform plugins' warnings of
// a display that does not answer (qt.qpa.*: "could not connect to display",
// "Could not load the Qt platform plugin ..."): a library that falls back to
// no display says so itself, in one line that names the display.
class QuietPlatformFallback {
 public:
  QuietPlatformFallback();
  ~QuietPlatformFallback();
  QuietPlatformFallback(const QuietPlatformFallback&) = delete;
  QuietPlatformFallback& operator=(const QuietPlatformFallback&) = delete;
};

}  // namespace platform
