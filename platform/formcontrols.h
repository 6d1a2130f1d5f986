#pragma once
// Small helpers the windows share to create their named controls, to read
// and set check boxes the way the program's files store them, and to set
// captions bold and clear option groups as the program does.
//
// Every control carries the name the program's procedures use as its
// objectName, so tests and the state files find it.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "platform/rterror.h"
#include "platform/ui.h"

namespace platform::controls {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A control of type W named `name`; `text` becomes its caption where the
// control has one (an empty text leaves the caption alone), `tip` its tool tip.
template <class W>
W* Make(QWidget* parent, const QString& name, const QString& text = {}, const QString& tip = {}) {
  auto* w = new W(parent);
  w->setObjectName(name);
  if constexpr (requires { w->setText(text); })
    if (!text.isEmpty()) w->setText(text);
  if (!tip.isEmpty()) w->setToolTip(tip);
  return w;
}

// A frame ("Frame1", ...) with its caption; `bold` sets the caption in bold
// over plain contents.
inline QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption,
                            bool bold = false) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  if (bold) frame->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
  return frame;
}

// Check-box states as the files keep them: 0 clear, 1 ticked, 2 grey (any
// other value clears the box).
inline int16_t BoxState(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}
inline void SetBoxState(QCheckBox* box, int state) {
  box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// A button's caption in bold or plain (the generator's running Stop
// buttons); the font says which, for whoever reads it back.
inline void SetBold(QAbstractButton* button, bool on) {
  QFont f = button->font();
  f.setBold(on);
  button->setFont(f);
}

// Leaves none of the options selected and runs none of their handlers: an
// exclusive group would otherwise keep one checked, and a change from code
// would fire its toggled signal.
inline void ClearOptions(std::initializer_list<QRadioButton*> options) {
  for (QRadioButton* o : options) {
    if (!o->isChecked()) continue;
    const QSignalBlocker block(o);
    QButtonGroup* group = o->group();
    const QSignalBlocker blockGroup(group);
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = o->autoExclusive();
    if (group) group->setExclusive(false);
    o->setAutoExclusive(false);
    o->setChecked(false);
    o->setAutoExclusive(autoExclusive);
    if (group) group->setExclusive(groupExclusive);
  }
}

// Runs a window's handler so that no error escapes into the event loop: a
// failure shows its description, titled `title`, with the critical icon.
template <class F>
void Guarded(const char* title, F&& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbCritical, title);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbCritical, title);
  }
}

}  // namespace platform::controls
