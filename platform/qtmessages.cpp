/*
 * Sits in Qt's message handling and drops two kinds of message: window hint warnings, matched by
 * their whole text, and platform plugin messages, matched by category while a
 * QuietPlatformFallback lives. Filter passes the rest to the handler it replaced, or writes them
 * to stderr when there is none. The quiet objects only change a counter, so they have no effect
 * until FilterQtWindowHintWarnings has run.
 */
#include "platform/qtmessages.h"

#include <QMessageLogContext>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// QPlatformWindow's defaults for what a plugin leaves out, and Wayland's
// refusal to activate a window on request.
constexpr const char* kHintWarnings[] = {
    "This plugin does not support propagateSizeHints()",
    "This plugin does not support raise()",
    "This plugin does not support lower()",
    "This plugin does not support setting window opacity",
    "This plugin does not support setting window masks",
    "This plugin does not support grabbing the keyboard",
    "This plugin does not support grabbing the mouse",
    "This plugin does not support setParent!",
    "Wayland does not support QWindow::requestActivate()",
};

// Null until the install has returned and stored it; Filter prints a message from another thread
// in between by itself.
std::atomic<QtMessageHandler> previous{nullptr};
// A count, not a flag: with two objects alive, the end of one leaves 1 and the quiet holds.
std::atomic<int> quietFallbacks{0};

bool PlatformFallbackWarning(QtMsgType type, const QMessageLogContext& context) {
  if (quietFallbacks.load() == 0 || (type != QtWarningMsg && type != QtInfoMsg)) return false;
  const char* category = context.category ? context.category : "";
  // The seventh character is the dot, so "qt.qpa.xcb" matches and a bare "qt.qpa" does not.
  return std::strncmp(category, "qt.qpa.", 7) == 0;
}

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsQtWindowHintWarning(type, message) || PlatformFallbackWarning(type, context)) return;
  if (const QtMessageHandler before = previous.load()) {
    before(type, context, message);
    return;
  }
  // Qt's own default, as it writes to stderr.
  const QString line = qFormatLogMessage(type, context, message);
  if (!line.isEmpty()) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

}  // namespace

std::span<const char* const> QtWindowHintWarnings() { return kHintWarnings; }

bool IsQtWindowHintWarning(QtMsgType type, const QString& message) {
  if (type != QtWarningMsg) return false;
  for (const char* text : kHintWarnings)
    if (message == QLatin1String(text)) return true;
  return false;
}

void FilterQtWindowHintWarnings() {
  static std::once_flag once;
  // A second install would get Filter back as the previous handler, and Filter would then call
  // itself without end.
  std::call_once(once, [] { previous.store(qInstallMessageHandler(Filter)); });
}

QuietPlatformFallback::QuietPlatformFallback() { ++quietFallbacks; }
QuietPlatformFallback::~QuietPlatformFallback() { --quietFallbacks; }

}  // namespace platform
