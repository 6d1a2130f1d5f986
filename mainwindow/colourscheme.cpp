#include "mainwindow/colourscheme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <initializer_list>
#include <string>

#include "graph/Colours.h"
#include "graph/displaycolours.h"
#include "limits/NewLimitsSet.h"
#include "mainwindow/windowregistry.h"
#include "platform/formcontrols.h"
#include "platform/picturebox_qt.h"
#include "state/sweepstate.h"

using platform::controls::PaintBackColour;

namespace {

struct Colours3 {
  OleColor background;
  OleColor button;
};

// Controls the rule leaves alone, with what lies inside them.
bool LeftAlone(const QWidget& w) {
  return qobject_cast<const QStatusBar*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
         qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
         qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QProgressBar*>(&w) ||
         qobject_cast<const QMenuBar*>(&w) || qobject_cast<const QTabBar*>(&w) ||
         qobject_cast<const QAbstractSlider*>(&w) ||
         dynamic_cast<const platform::PictureBoxWidget*>(&w);
}

bool Kept(const QWidget& w, std::initializer_list<const char*> keep) {
  const QString name = w.objectName();
  return std::any_of(keep.begin(), keep.end(), [&](const char* k) { return name == k; });
}

// A control the scheme leaves alone keeps the colours it has without the
// scheme. A child takes the palette of the window or frame it sits on, and a
// status bar draws no background of its own, so both would show the
// window's new background: it is given its own palette, every role set
// (unless the program set one), and fills its background with it.
void KeepOwnColours(QWidget& w) {
  if (w.testAttribute(Qt::WA_SetPalette)) return;
  w.setAutoFillBackground(true);
  QPalette own = QApplication::palette(&w);
  for (int group = 0; group < QPalette::NColorGroups; ++group)
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      own.setBrush(g, r, own.brush(g, r));
    }
  w.setPalette(own);
}

// The rule over the controls inside `parent` (not the window itself).
void PaintControls(QWidget& parent, const Colours3& c, std::initializer_list<const char*> keep) {
  for (QObject* child : parent.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    if (LeftAlone(*w)) {
      // The graph picture paints its whole area itself.
      if (!dynamic_cast<platform::PictureBoxWidget*>(w)) KeepOwnColours(*w);
      continue;
    }
    const bool kept = Kept(*w, keep);
    if (qobject_cast<QPushButton*>(w)) {
      if (!kept) PaintBackColour(*w, c.button);
      else KeepOwnColours(*w);
      continue;
    }
    if (qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) ||
        qobject_cast<QCheckBox*>(w)) {
      if (!kept) {
        PaintBackColour(*w, c.background);
      } else {
        KeepOwnColours(*w);
      }
      continue;
    }
    if (qobject_cast<QGroupBox*>(w) && !kept) PaintBackColour(*w, c.background);
    // Frames and plain containers (a tab control's pages among them) hold
    // controls of the window.
    PaintControls(*w, c, keep);
  }
}

void PaintByName(QWidget& window, const char* name, OleColor colour) {
  if (auto* w = window.findChild<QWidget*>(name)) PaintBackColour(*w, colour);
}

}  // namespace

void PaintSchemeOn(std::string_view name, QWidget& window) {
  const DisplayColourState& scheme = DisplayColours();
  const Colours3 c{scheme.BackgroundColour, scheme.ButtonColour};
  if (name == "ShortCal" || name == "MatchCal") {
    PaintByName(window, "Command1", c.button);
    PaintByName(window, "Command2", c.button);
    return;
  }
  if (name == "ShuttingDown" || name == "SweepStopping" || name == "Updating" ||
      name == "Updating2" || name == "Updating3") {
    PaintBackColour(window, c.background);
    PaintByName(window, "Frame1", c.background);
    return;
  }
  PaintBackColour(window, c.background);
  if (name == "NewLimitsSet") {
    if (auto* tabs = window.findChild<QTabWidget*>("SSTab1")) {
      PaintBackColour(*tabs, c.background);
      // The pages' free area shows the colour too, beneath their controls.
      if (auto* editor = dynamic_cast<NewLimitsSet*>(&window)) {
        OleColor colour = c.background;
        editor->SetSSTabBackColor(*tabs, colour);
      }
    }
  }
  if (name == "EnhancePara") PaintControls(window, c, {"Check5"});
  // The fourth demonstration's option.
  else if (name == "DemoSelect") PaintControls(window, c, {"Option1_4"});
  else if (name == "SelectInstrument") PaintControls(window, c, {"Label1", "Label2"});
  else if (name == "IFCable_Loss") PaintControls(window, c, {"Label3"});
  else if (name == "MixerForm2") PaintControls(window, c, {"Command5", "Command8"});
  else if (name == "MixerForm3") PaintControls(window, c, {"Command5"});
  else PaintControls(window, c, {});

  if (name == "Form1") {
    const bool running = Sweep().SweepRunning;
    PaintByName(window, "StartMeasurement", running ? scheme.ButtonActiveColour : c.button);
    PaintByName(window, "StopMeasurement", running ? c.button : scheme.ButtonActiveColour);
  } else if (name == "Colours") {
    if (auto* colours = dynamic_cast<Colours*>(&window)) colours->ColourFormUpdate();
  } else if (name == "NewCalKit") {
    // The chart's background stands for the colour property the original
    // chart control had.
    if (auto* chart = window.findChild<QChartView*>("NTGraph1")) {
      PaintBackColour(*chart, c.background);
      if (chart->chart()) chart->chart()->setBackgroundBrush(platform::controls::ScreenColour(c.background));
    }
  } else if (name == "NewLimitsSet") {
    if (auto* tabs = window.findChild<QTabWidget*>("SSTab1")) PaintBackColour(*tabs, c.background);
  }
}

void ApplyColourScheme(const windows::Registry& registry) {
  registry.ForEachWindow(
      [](const windows::Window& w, QWidget& window) { PaintSchemeOn(w.name, window); },
      [](const windows::Window& w) { return w.schemeColours; });
}
