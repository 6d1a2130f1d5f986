/*
 * Builds the Markers Set Up dialog and moves marker settings between its controls and the shared
 * marker state. Form_Load fills the controls from the state; Apply snaps the typed position to a
 * point and writes the controls back; Find scans the active channel's trace and moves markers to
 * the extreme and, if asked, to the band edges. Setting an option or a Ref box from code fires the
 * same handlers as a user's click, so the order of those calls matters. Selecting a marker already
 * updates its stored point, before Apply.
 */
#include "markers/MarkersSet.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "state/sweepplan.h"
#include "graph/displaycolours.h"
#include "state/graphsettings.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "markers/markers.h"
#include "state/markerstate.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "trace/trace.h"
#include "state/hooks.h"

using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;

namespace {

constexpr char kTitle[] = "Markers Set Up";
constexpr char kSearchTitle[] = "Marker Search";

// Check box numbers of markers 1..8.
constexpr int kDisplayBox[8] = {1, 2, 3, 4, 13, 14, 15, 16};
// Numbers 9 to 12 are absent from both tables because the band boxes of the search frames use
// them.
constexpr int kRefBox[8] = {5, 6, 7, 8, 17, 18, 19, 20};

QString Ordinal(int m) { return QString::number(m); }

}  // namespace

MarkersSetHostHooks& MarkersSetHost() { return platform::ModuleState<MarkersSetHostHooks>(); }

MarkersSet::MarkersSet(QWidget* parent) : QDialog(parent) {
  setObjectName("MarkersSet");
  setWindowTitle(kTitle);
  BuildControls();
  // Must come before Form_Load, which counts on the toggled signals: choosing an unchecked marker
  // option reaches MarkerOption_Click through its signal alone.
  Connect();
  // Lets code outside the dialog reload the controls after the marker state has changed.
  StateFileHost().MarkersSetFormLoad = [this] { Form_Load(); };
  Form_Load();
}

// The hook captured this dialog and would otherwise call into a destroyed object.
MarkersSet::~MarkersSet() { StateFileHost().MarkersSetFormLoad = nullptr; }

void MarkersSet::BuildControls() {
  auto* top = new QGridLayout(this);

  Frame6 = MakeFrame(this, "Frame6", "Current active channel");
  Label2 = Make<QLabel>(Frame6, "Label2", "Ch 1, measuring S11");
  (new QVBoxLayout(Frame6))->addWidget(Label2);
  top->addWidget(Frame6, 0, 0, 1, 2);

  Label1 = Make<QLabel>(this, "Label1", "Active channel search");
  top->addWidget(Label1, 1, 0, 1, 2);

  Frame3 = MakeFrame(this, "Frame3", "Peak search");
  Command3 = Make<QPushButton>(Frame3, "Command3", "Find", "Click to place marker at peak");
  Check9 = Make<QCheckBox>(Frame3, "Check9", "add -3 dB band",
                           "Check to place MKs 2 & 3 on -3 dB bandwidth");
  Check10 = Make<QCheckBox>(Frame3, "Check10", "add -6 dB band",
                            "Check to place MKs 2 & 3 on -6 dB bandwidth");
  auto* peak = new QVBoxLayout(Frame3);
  peak->addWidget(Command3);
  peak->addWidget(Check9);
  peak->addWidget(Check10);
  top->addWidget(Frame3, 2, 0);

  Frame5 = MakeFrame(this, "Frame5", "Min search");
  Command4 = Make<QPushButton>(Frame5, "Command4", "Find", "Click to place marker at minimum");
  Check11 = Make<QCheckBox>(Frame5, "Check11", "add +3 dB band",
                            "Check to place MKs 2 & 3 on +3 dB bandwidth");
  Check12 = Make<QCheckBox>(Frame5, "Check12", "add +6 dB band",
                            "Check to place MKs 2 & 3 on +6 dB bandwidth");
  auto* min = new QVBoxLayout(Frame5);
  min->addWidget(Command4);
  min->addWidget(Check11);
  min->addWidget(Check12);
  top->addWidget(Frame5, 2, 1);

  Frame4 = MakeFrame(this, "Frame4", "Place Active Marker");
  Text1 = Make<QLineEdit>(Frame4, "Text1", {},
                          "Enter freq (or time) where active marker will be placed");
  // The two units exclude each other as radio buttons of one frame, so Apply needs to look at
  // Option13 alone.
  Option13 = Make<QRadioButton>(Frame4, "Option13", "MHz");
  Option14 = Make<QRadioButton>(Frame4, "Option14", "ns");
  auto* place = new QHBoxLayout(Frame4);
  place->addWidget(Text1);
  place->addWidget(Option13);
  place->addWidget(Option14);
  top->addWidget(Frame4, 3, 0, 1, 2);

  ActiveMarker = MakeFrame(this, "ActiveMarker", "Active Marker");
  auto* active = new QVBoxLayout(ActiveMarker);
  for (int m = 1; m <= 8; ++m) {
    const QString tip =
        m <= 4 ? "Check to make marker " + Ordinal(m) + " the active marker" : QString();
    // Marker 1 is Option3 and marker 8 is Option10, since Option1 and Option2 are the On/Off pair.
    auto* o = Make<QRadioButton>(ActiveMarker, QStringLiteral("Option%1").arg(m + 2),
                                 "Marker " + Ordinal(m), tip);
    Option3to10[static_cast<size_t>(m - 1)] = o;
    active->addWidget(o);
  }
  top->addWidget(ActiveMarker, 0, 2, 4, 1);

  Frame2 = MakeFrame(this, "Frame2", "Display Markers");
  Option1 = Make<QRadioButton>(Frame2, "Option1", "On");
  Option2 = Make<QRadioButton>(Frame2, "Option2", "Off");
  auto* onOff = new QHBoxLayout(Frame2);
  onOff->addWidget(Option1);
  onOff->addWidget(Option2);
  top->addWidget(Frame2, 4, 0, 1, 2);

  DisplayMarkers = MakeFrame(this, "DisplayMarkers", "Markers");
  auto* boxes = new QGridLayout(DisplayMarkers);
  for (int m = 1; m <= 8; ++m) {
    const size_t k = static_cast<size_t>(m - 1);
    const bool tipped = m <= 4;
    Display[k] = Make<QCheckBox>(DisplayMarkers, QStringLiteral("Check%1").arg(kDisplayBox[k]),
                                 "Marker " + Ordinal(m),
                                 tipped ? QStringLiteral("Check to display marker") : QString());
    Ref[k] = Make<QCheckBox>(DisplayMarkers, QStringLiteral("Check%1").arg(kRefBox[k]), "Ref",
                             tipped ? "Check to make marker " + Ordinal(m) +
                                          " the reference marker and enable delta marker"
                                    : QString());
    // Two blocks of four rows, each with a marker column and a Ref column: marker 6 lands in row
    // 1, columns 2 and 3.
    boxes->addWidget(Display[k], (m - 1) % 4, (m - 1) / 4 * 2);
    boxes->addWidget(Ref[k], (m - 1) % 4, (m - 1) / 4 * 2 + 1);
  }
  top->addWidget(DisplayMarkers, 5, 0, 1, 3);

  Command2 = Make<QPushButton>(this, "Command2", "Apply");
  Command1 = Make<QPushButton>(this, "Command1", "Close");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command2);
  buttons->addWidget(Command1);
  top->addLayout(buttons, 6, 0, 1, 3);
}

void MarkersSet::Connect() {
  // Copies the handler into the returned lambda, so it outlives this function, and runs it under
  // Guarded with the window's title.
  auto guarded = [](auto f) { return [f] { Guarded(kTitle, f); }; };
  connect(Command2, &QPushButton::clicked, this, guarded([this] { Command2_Click(); }));
  connect(Command1, &QPushButton::clicked, this, guarded([this] { Command1_Click(); }));
  connect(Command3, &QPushButton::clicked, this, guarded([this] { Command3_Click(); }));
  connect(Command4, &QPushButton::clicked, this, guarded([this] { Command4_Click(); }));
  for (int m = 1; m <= 8; ++m) {
    // toggled also fires for the button that loses the selection; the test on `on` leaves one
    // handler call per change.
    connect(MarkerOption(m), &QRadioButton::toggled, this, [this, m](bool on) {
      if (on) Guarded(kTitle, [this, m] { MarkerOption_Click(m); });
    });
    connect(RefBox(m), &QCheckBox::toggled, this,
            [this, m](bool) { Guarded(kTitle, [this, m] { RefBox_Click(m); }); });
  }
  // Each search frame has at most one band box ticked.
  auto exclusive = [this](QCheckBox* a, QCheckBox* b) {
    // Unticking the other box fires its signal with false, which does nothing, so the pair cannot
    // loop. Both may be unticked.
    connect(a, &QCheckBox::toggled, this, [b](bool on) {
      if (on) b->setChecked(false);
    });
    connect(b, &QCheckBox::toggled, this, [a](bool on) {
      if (on) a->setChecked(false);
    });
  };
  exclusive(Check9, Check10);
  exclusive(Check11, Check12);
}

// Markers count from 1 to 8 here and in the two accessors below; any other number makes at() throw
// std::out_of_range.
QCheckBox* MarkersSet::DisplayBox(int marker) const {
  return Display.at(static_cast<size_t>(marker - 1));
}
QCheckBox* MarkersSet::RefBox(int marker) const { return Ref.at(static_cast<size_t>(marker - 1)); }
QRadioButton* MarkersSet::MarkerOption(int marker) const {
  return Option3to10.at(static_cast<size_t>(marker - 1));
}

void MarkersSet::SelectMarkerOption(int marker) {
  QRadioButton* o = MarkerOption(marker);
  // setChecked emits nothing when the button is already checked, so the handler is called directly
  // in that case. Either way it runs once.
  if (o->isChecked())
    MarkerOption_Click(marker);
  else
    o->setChecked(true);
}

void MarkersSet::ShowPosition(int point, bool time) {
  // A marker never placed (point 0) shows the plan's first point, where
  // Apply would put it, not a frequency below the plan.
  Text1->setText(Q(MarkerPositionText(std::max(point, 1), time)));
  // Remembers which plan the text was worked out for; showEvent compares it with the plan then in
  // force.
  shownPlan_ = PlanInForce();
  // Leaves just the unit that fits the channel selectable, so a time cannot be entered for a
  // frequency axis or the reverse.
  Option13->setEnabled(!time);
  Option14->setEnabled(time);
  (time ? Option14 : Option13)->setChecked(true);
}

MarkersSet::ShownPlan MarkersSet::PlanInForce() {
  const SweepPlanState& p = Plan();
  // These values together decide which position a point number stands for, so a change in any one
  // makes the shown text stale.
  return {p.FreqStart, p.FreqStep, p.TimeStart, p.TimeStep, p.NumPoints};
}

void MarkersSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // With an unchanged plan the text is left alone, so an entry typed but not applied survives
  // hiding and showing the window.
  if (FormLoading || shownPlan_ == PlanInForce()) return;
  for (int m = 1; m <= 8; ++m)
    if (MarkerOption(m)->isChecked()) {
      // Repeating the selection fetches the marker's point again and rewrites the text for the new
      // plan.
      Guarded(kTitle, [this, m] { MarkerOption_Click(m); });
      return;
    }
  // No marker is selected, so the first point of the plan is shown.
  Guarded(kTitle, [this] { ShowPosition(1, ActiveChannelIsTime()); });
}

void MarkersSet::MarkerOption_Click(int marker) {
  MarkerSettings& s = Markers().MarkerSetup(marker);
  // DisplayOption and marker count from 1, GetMarkerPoint from 0. The point is stored in the
  // set-up at once, while the Active flag waits for Apply.
  s.Point = static_cast<int16_t>(GetMarkerPoint(Graphs().DisplayOption - 1, marker - 1));
  ShowPosition(s.Point, ActiveChannelIsTime());
  UpdateRefMkCheckBoxes();
}

void MarkersSet::UpdateRefMkCheckBoxes() {
  // Enabling all boxes first releases the one locked by the previous selection. The selected
  // marker's own box is then disabled, as a marker cannot be its own reference.
  for (int m = 1; m <= 8; ++m) RefBox(m)->setEnabled(true);
  for (int m = 1; m <= 8; ++m)
    if (MarkerOption(m)->isChecked()) RefBox(m)->setEnabled(false);
}

void MarkersSet::RefBox_Click(int marker) {
  // During a load the boxes follow the stored settings one by one, so they must not clear each
  // other. The unchecked case also ends the chain started below, where each box cleared calls this
  // handler again.
  if (FormLoading || !RefBox(marker)->isChecked()) return;
  for (int m = 1; m <= 8; ++m)
    if (m != marker) RefBox(m)->setChecked(false);
}

// The selected marker's boxes are corrected before the last loop copies all boxes into the
// settings; in the other order the active marker could be stored as hidden or as the reference.
// The text is rewritten from the snapped point, so it shows where the marker really goes.
void MarkersSet::Command2_Click() {
  MarkerState& st = Markers();
  // 1.
  st.MarkersOn = Option1->isChecked();
  if (!st.MarkersOn)
    for (int m = 1; m <= 8; ++m) st.MarkerSetup(m).Displayed = false;
  // 2.
  const bool time = !Option13->isChecked();
  // 3.
  int a = 0;
  for (int m = 1; m <= 8; ++m)
    if (MarkerOption(m)->isChecked()) a = m;
  // With no marker selected, a stays 0: none becomes active and the typed position moves nothing.
  if (a > 0) {
    DisplayBox(a)->setChecked(true);
    RefBox(a)->setChecked(false);
  }
  // 4.
  for (int m = 1; m <= 8; ++m) st.MarkerSetup(m).Active = false;
  // 5.-7.: entries reach the plan's last point.
  const int p = SnapMarkerPoint(rt::Val(Text1->text().toStdString()), time);
  // 8.
  Text1->setText(Q(MarkerPositionText(p, time)));
  // 9.
  if (a > 0) {
    st.MarkerSetup(a).Active = true;
    st.MarkerSetup(a).Point = static_cast<int16_t>(p);
  }
  // 10., 11.
  for (int m = 1; m <= 8; ++m) {
    MarkerSettings& s = st.MarkerSetup(m);
    s.Reference = RefBox(m)->isChecked();
    // With markers off the box keeps its tick while the setting becomes false, so switching On and
    // applying again brings the same markers back.
    s.Displayed = DisplayBox(m)->isChecked() && st.MarkersOn;
  }
  // 12., 13.
  RedrawGraphs(false);
  CopyMarkerPoints();
}

void MarkersSet::Form_Load() {
  // Holds off RefBox_Click's clearing of the other boxes and showEvent's refresh until the
  // controls are complete.
  FormLoading = true;
  const MarkerState& st = Markers();
  for (QCheckBox* b : {Check9, Check10, Check11, Check12}) b->setChecked(false);
  Option13->setChecked(true);
  // A starting selection, which the loop below replaces if a marker is stored as active. Should
  // several be active, the highest number stays selected.
  SelectMarkerOption(1);
  for (int m = 1; m <= 8; ++m) RefBox(m)->setChecked(false);
  (st.MarkersOn ? Option1 : Option2)->setChecked(true);
  const bool time = ActiveChannelIsTime();
  // Stays 0 when no marker is active; ShowPosition then falls back to the first point.
  int shown = 0;
  for (int m = 1; m <= 8; ++m) {
    MarkerSettings& s = Markers().MarkerSetup(m);
    if (s.Active) {
      SelectMarkerOption(m);
      s.Point = static_cast<int16_t>(GetMarkerPoint(Graphs().DisplayOption - 1, m - 1));
      shown = s.Point;
    }
    if (s.Displayed) DisplayBox(m)->setChecked(true);
    if (s.Reference) RefBox(m)->setChecked(true);
  }
  ShowPosition(shown, time);
  FormLoading = false;
  repaint();
}

void MarkersSet::ShowActiveChannel() {
  const int n = Graphs().DisplayOption;
  // A number outside the channels gives an empty name instead of an access to a channel that does
  // not exist.
  const std::string parameter =
      n >= 1 && n <= graph::kChannels ? Graphs().GraphSetup(n).Parameter : std::string();
  Label2->setText(Q("Ch" + rt::Str(n) + ", measuring " + parameter));
}

void MarkersSet::HideWindow() {
  const MarkersSetHostHooks& host = MarkersSetHost();
  // The hooks are optional: without them the window is simply hidden.
  if (host.SetCursorsButtonColour) host.SetCursorsButtonColour(DisplayColours().ButtonColour);
  hide();
  if (host.EnableTimer1) host.EnableTimer1();
}

void MarkersSet::Command1_Click() { HideWindow(); }

void MarkersSet::closeEvent(QCloseEvent* event) {
  // The dialog is kept for reuse, so the close request is refused and HideWindow does the work, as
  // for the Close button.
  event->ignore();
  Guarded(kTitle, [this] { HideWindow(); });
}

void MarkersSet::Command3_Click() { Find(markers::SearchKind::Peak); }
void MarkersSet::Command4_Click() { Find(markers::SearchKind::Min); }

void MarkersSet::Find(markers::SearchKind kind) {
  using markers::SearchKind;
  MarkerState& st = Markers();
  const bool peak = kind == SearchKind::Peak;
  QCheckBox* box3 = peak ? Check9 : Check11;
  QCheckBox* box6 = peak ? Check10 : Check12;
  const bool band = box3->isChecked() || box6->isChecked();
  // Negative for a peak, positive for a minimum: the -3 dB box gives -3, the +6 dB box gives 6.
  // With neither box ticked the value is not used.
  const double depth = (box3->isChecked() ? 3.0 : 6.0) * (peak ? -1 : 1);
  // 1., 2.
  Option1->setChecked(true);
  // Written straight into the state, because Find takes effect without Apply.
  st.MarkersOn = true;
  if (!peak || band) {
    DisplayBox(1)->setChecked(true);
    st.MarkerSetup(1).Displayed = true;
  }
  // 3., 4.
  int a = 0;
  // Goes by the stored Active flag, not by the option selected in the window, so a marker chosen
  // but not yet applied is not the one moved.
  for (int m = 1; m <= 8; ++m)
    if (st.MarkerSetup(m).Active) a = m;
  int g = 0;
  for (int n = 1; n <= graph::kChannels; ++n)
    if (Graphs().GraphSetup(n).ActiveChannel) g = n;
  const std::string format = g > 0 ? Graphs().GraphSetup(g).Format : std::string();
  // Band edges are looked for in these two formats; in the others a band search places marker 1 at
  // the extreme and goes no further.
  const bool bandFormat = format == "LogMag" || format == "LinMag";
  // 5.
  if (band && bandFormat) {
    RefBox(1)->setChecked(false);
    DisplayBox(2)->setChecked(true);
    // Ticking this box runs RefBox_Click, which unticks the Ref boxes of the other markers, 5 to 8
    // included.
    RefBox(2)->setChecked(true);
    DisplayBox(3)->setChecked(true);
    RefBox(3)->setChecked(false);
    RefBox(4)->setChecked(false);
    // Selected before the flags are set, as the handler touches the point and the Ref boxes but
    // not Active or Reference. Marker 1 is meant for the extreme, while the reference (2) and the
    // active marker (3) take the two edges.
    SelectMarkerOption(3);
    for (int m = 1; m <= 8; ++m) st.MarkerSetup(m).Active = st.MarkerSetup(m).Reference = false;
    for (int m = 1; m <= 3; ++m) st.MarkerSetup(m).Displayed = true;
    st.MarkerSetup(3).Active = true;
    st.MarkerSetup(2).Reference = true;
  }
  // 6.
  for (int m = 1; m <= 8; ++m)
    st.MarkerSetup(m).Point = static_cast<int16_t>(GetMarkerPoint(g - 1, m - 1));
  // 7.: without an active channel there is no trace to scan; the scan
  // covers the points the trace shows of the plan in force (the rest hold
  // another plan's data, or none, until the sweep reaches them).
  if (g == 0) return;
  // Capped at the last index of a channel's row, so the scan stays inside the trace data.
  const int n = std::min(DataPointsShown(g - 1, Plan().NumPoints), graph::kChannelPoints - 1);
  if (n < 1) return;
  const double* row = Traces().TraceData.Row(g);
  const int best = markers::FindExtremePoint(row, n, format == "Smith", kind);
  // 8.
  if (band)
    st.MarkerSetup(1).Point = static_cast<int16_t>(best);
  else if (a == 0)
    return;  // nothing to move
  else
    st.MarkerSetup(a).Point = static_cast<int16_t>(best);
  // 9.
  if (band) {
    if (!bandFormat) {
      // The boxes are unticked because no band was placed, so the window does not claim one.
      box3->setChecked(false);
      box6->setChecked(false);
    } else if (format == "LinMag" && row[2 * best] == 0) {
      // A linear value of 0 stays 0 after any change in dB, so there is no edge level to look for.
      // Markers 2 and 3 keep the points read in step 6.
      platform::ui::MsgBox("No band edges: the extreme of the trace is 0", platform::ui::vbOKOnly,
                           kSearchTitle);
    } else {
      const markers::BandEdges e =
          markers::FindBandEdges(row, n, format == "LinMag", kind, depth, best);
      // Marker 2 takes the lower edge and marker 3 the upper one, matching the roles given in step
      // 5.
      st.MarkerSetup(2).Point = static_cast<int16_t>(e.Lower);
      st.MarkerSetup(3).Point = static_cast<int16_t>(e.Upper);
    }
  }
  // 10.
  const int shown = band && bandFormat ? 3 : a;
  if (shown == 0) return;
  ShowPosition(st.MarkerSetup(shown).Point, format == "TD");
  // 11.
  RedrawGraphs(false);
}

MarkersSet& MarkersSetWindow() {
  // Kept on the heap and never deleted, so nothing is destroyed at program exit. If the dialog has
  // been deleted, the pointer is null and a new one is built, which loads its controls from the
  // marker state.
  static QPointer<MarkersSet>& window = *new QPointer<MarkersSet>;
  if (!window) window = new MarkersSet;
  return *window;
}
