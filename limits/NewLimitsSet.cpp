/*
 * Turns typed limit rows into per-point upper and lower limits, and rebuilds the rows from those
 * arrays after a state-file read. Apply fills Limits().LimitData for one channel. "Apply and
 * Close" first applies the channels whose fields differ from the applied_ snapshots, then sets the
 * drawing, active and alarm flags. LimitsReLoad goes the other way and sets the active and alarm
 * flags itself. Hooks installed by the constructor let the state file and the plan entry drive the
 * same boxes, so a box cleared from outside runs the same handler as a click.
 */
#include "limits/NewLimitsSet.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "calibration/planentry.h"
#include "graph/displaycolours.h"
#include "link/senders.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "program/layoutscale.h"
#include "state/filecontrols.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/statevalues.h"

using platform::controls::Make;
using platform::controls::BoxState;
using platform::controls::SetBoxState;
namespace ui = platform::ui;

namespace limits {

// Both sides must be open. A pair such as 1000 and -50 still counts as a limit, because its lower
// side is in use.
bool IsNoLimitPoint(float upper, float lower) {
  return upper >= kNoUpperLimit && lower <= kNoLowerLimit;
}

// With one pair at points 1 to 5, no limit at 6 to 8 and the same pair at 9 to 12, the result is
// one segment from 1 to 12. With pairs A, B, A at points 1, 2, 3 it is three segments: A from 1 to
// 3, B at 2 and A at 3. The scan ends once six segments are found.
ChannelSegments FindLimitSegments(const LimitLines& data, int channel, int numPoints) {
  ChannelSegments out;
  const float* row = data.Row(channel);
  // Point p sits at row[2 * p] and row[2 * p + 1], counted from 1, so the highest usable point is
  // kChannelPoints - 1. A negative count becomes 0 and yields no segments.
  const int n = std::clamp(numPoints, 0, graph::kChannelPoints - 1);
  for (int i = 1; i <= n && out.count < kSegments; ++i) {
    const float upper = row[2 * i], lower = row[2 * i + 1];
    if (IsNoLimitPoint(upper, lower)) continue;
    if (out.count > 0) {
      const LimitSegment& last = out.rows[static_cast<size_t>(out.count - 1)];
      // Only the newest segment is compared, so a pair that returns after a different one opens a
      // segment again.
      if (upper == last.upper && lower == last.lower) continue;
    }
    // The segment reaches to the last point with its pair, wherever it is.
    int stop = i;
    for (int j = i; j <= n; ++j)
      if (row[2 * j] == upper && row[2 * j + 1] == lower) stop = j;
    out.rows[static_cast<size_t>(out.count)] = {static_cast<int16_t>(i), static_cast<int16_t>(stop),
                                                upper, lower};
    ++out.count;
  }
  return out;
}

// The 70 taken off is the 40 margin at the left or top plus 30 at the far edge. A control of 6000
// by 4000 with a strip of 300 gives left 40, top 340, width 5930 and height 3630, which ends at
// 5970 and 3970.
TwipRect TabPageRect(float widthTwips, float heightTwips, float stripTwips) {
  const auto whole = [](float v) { return static_cast<int>(std::lround(v)); };
  return {40, whole(stripTwips + 40.0f), whole(widthTwips - 70.0f),
          whole(heightTwips - stripTwips - 70.0f)};
}

}  // namespace limits

namespace {

constexpr const char* kFieldLabels[4] = {"Start Freq (MHz)", "Stop Freq (MHz)", "Upper Limit",
                                         "Lower Limit"};
// A start of 0 marks the row as empty for ApplyChannelLimits. LimitsReLoad writes these same texts
// into the rows it has no segment for.
constexpr const char* kFieldTexts[4] = {"0", "0", "1000", "-1000"};
// Each channel uses 24 consecutive numbers, but the channels start 32 apart, so 25 to 32, 57 to 64
// and 89 to 96 belong to no field.
constexpr int kFirstText[4] = {1, 33, 65, 97};  // each channel's first text field

}  // namespace

NewLimitsSetHostHooks& NewLimitsSetHost() { return platform::ModuleState<NewLimitsSetHostHooks>(); }

NewLimitsSet::NewLimitsSet(QWidget* parent) : QDialog(parent) {
  setObjectName("NewLimitsSet");
  setWindowTitle("Limit Lines Set Up");
  BuildControls();
  // The controls must exist by now: the connections take their pointers, and the hooks use them
  // whenever they are called.
  ConnectControls();
  InstallHooks();
  // The untouched default rows count as applied, so "Apply and Close" does not process channels
  // nobody has edited.
  for (int c = 1; c <= 4; ++c) applied_[static_cast<size_t>(c - 1)] = ChannelShown(c);
}

// Gives 25 strings, the box state and then 24 field texts. They are compared as text, so "10"
// changed to "10.0" counts as an edit.
QStringList NewLimitsSet::ChannelShown(int channel) const {
  QStringList shown{QString::number(BoxState(ShowLimits(channel)))};
  for (int s = 1; s <= limits::kSegments; ++s)
    for (int f = 0; f < 4; ++f) shown << SegmentText(channel, s, f)->text();
  return shown;
}

// The hooks capture this window, so they must be gone before it is.
NewLimitsSet::~NewLimitsSet() { RemoveHooks(); }

void NewLimitsSet::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  Check38 = Make<QCheckBox>(this, "Check38", "Alarm");
  Check37 = Make<QCheckBox>(this, "Check37", "Enable Limits");
  Command1 = Make<QPushButton>(this, "Command1", "Apply and Close");
  bar->addWidget(Check38);
  bar->addWidget(Check37);
  bar->addWidget(Command1);
  top->addLayout(bar);

  SSTab1 = Make<QTabWidget>(this, "SSTab1");
  top->addWidget(SSTab1);
  const char* showNames[4] = {"Check1", "Check3", "Check11", "Check28"};
  const char* applyNames[4] = {"Command2", "Command3", "Command6", "Command8"};
  // Pointers to the members let one loop create each channel's box and button and store them under
  // their own names.
  QCheckBox** show[4] = {&Check1, &Check3, &Check11, &Check28};
  QPushButton** apply[4] = {&Command2, &Command3, &Command6, &Command8};
  for (int c = 0; c < 4; ++c) {
    auto* page = new QWidget(SSTab1);
    auto* pageLayout = new QVBoxLayout(page);
    auto* head = new QHBoxLayout;
    head->addStretch();
    *show[c] = Make<QCheckBox>(page, showNames[c], "Show Limits");
    *apply[c] = Make<QPushButton>(page, applyNames[c], "Apply");
    head->addWidget(*show[c]);
    head->addWidget(*apply[c]);
    pageLayout->addLayout(head);
    auto* grid = new QGridLayout;
    for (int s = 0; s < limits::kSegments; ++s) {
      auto* frame = new QGroupBox("Segment " + QString::number(s + 1), page);
      auto* fields = new QGridLayout(frame);
      for (int f = 0; f < 4; ++f) {
        // For channel 2, segment 3, lower limit, c is 1, s is 2 and f is 3: 33 + 8 + 3 gives
        // Text44, stored at index 11 of that channel.
        const int number = kFirstText[c] + 4 * s + f;
        QLineEdit* box = Make<QLineEdit>(frame, QStringLiteral("Text%1").arg(number), kFieldTexts[f]);
        texts_[static_cast<size_t>(c)][static_cast<size_t>(4 * s + f)] = box;
        fields->addWidget(new QLabel(kFieldLabels[f], frame), f, 0);
        fields->addWidget(box, f, 1);
      }
      grid->addWidget(frame, s / 3, s % 3);  // segments 1-3 above, 4-6 below
    }
    pageLayout->addLayout(grid);
    SSTab1->addTab(page, "Channel " + QString::number(c + 1));
  }
}

// Tries each channel's range in turn. Number 44 is 43 past channel 1's first field, beyond its 24,
// and 11 past channel 2's, so it is found there. Number 25 fits no range and gives null.
QLineEdit* NewLimitsSet::Text(int number) const {
  for (int c = 0; c < 4; ++c) {
    const int k = number - kFirstText[c];
    if (k >= 0 && k < 4 * limits::kSegments)
      return texts_[static_cast<size_t>(c)][static_cast<size_t>(k)];
  }
  return nullptr;
}

// Channel and segment count from 1 but field counts from 0. The result is null outside those
// ranges, and callers here use it unchecked because their loops stay within them.
QLineEdit* NewLimitsSet::SegmentText(int channel, int segment, int field) const {
  if (channel < 1 || channel > 4 || segment < 1 || segment > limits::kSegments || field < 0 ||
      field > 3)
    return nullptr;
  return texts_[static_cast<size_t>(channel - 1)][static_cast<size_t>(4 * (segment - 1) + field)];
}

QCheckBox* NewLimitsSet::ShowLimits(int channel) const {
  switch (channel) {
    case 1:
      return Check1;
    case 2:
      return Check3;
    case 3:
      return Check11;
    case 4:
      return Check28;
    default:
      return nullptr;
  }
}

// The position in this list is the index used by the Push and Pull hooks. Changing the order would
// put saved states into the wrong boxes.
QCheckBox* NewLimitsSet::FileBox(int index) const {
  QCheckBox* const boxes[] = {Check1, Check3, Check11, Check28, Check38, Check37};
  return index >= 0 && index < 6 ? boxes[index] : nullptr;
}

// Reads the boxes but does not set them, so they must already hold the states the flags are to be
// derived from.
void NewLimitsSet::LimitsReLoad() {
  const SweepPlanState& plan = Plan();
  LimitState& lim = Limits();
  // Point 1 lies at FreqStart. With a start of 1000000 Hz and a step of 500000 Hz, point 3 shows
  // as "2.0000".
  auto mhz = [&](int point) {
    return QString::fromStdString(
        rt::Format(((point - 1) * plan.FreqStep + plan.FreqStart) / 1000000, "###0.0000"));
  };
  for (int c = 1; c <= 4; ++c) {
    const limits::ChannelSegments found =
        limits::FindLimitSegments(lim.LimitData, c, plan.NumPoints);
    for (int s = 1; s <= found.count; ++s) {
      const limits::LimitSegment& seg = found.rows[static_cast<size_t>(s - 1)];
      SegmentText(c, s, 0)->setText(mhz(seg.start));
      SegmentText(c, s, 1)->setText(mhz(seg.stop));
      SegmentText(c, s, 2)->setText(QString::fromStdString(rt::CStr(seg.upper)));
      SegmentText(c, s, 3)->setText(QString::fromStdString(rt::CStr(seg.lower)));
    }
    // A row left from earlier edits would be filled again by the channel's
    // next Apply, on top of what the file holds: the rest start empty.
    for (int s = found.count + 1; s <= limits::kSegments; ++s)
      for (int f = 0; f < 4; ++f) SegmentText(c, s, f)->setText(kFieldTexts[f]);
    LimitsApplied[static_cast<size_t>(c - 1)] = found.count > 0;
    // Taken after all rows are written, so "Apply and Close" sees the reloaded channel as already
    // applied.
    applied_[static_cast<size_t>(c - 1)] = ChannelShown(c);
  }

  // Any state of "Enable Limits" but clear enables; a channel needs its box ticked.
  lim.LimitsActive = false;
  if (BoxState(Check37) != 0)
    for (int c = 1; c <= 4; ++c)
      if (BoxState(ShowLimits(c)) == 1 && LimitsApplied[static_cast<size_t>(c - 1)])
        lim.LimitsActive = true;
  lim.LimitAlarm = BoxState(Check37) == 1 && BoxState(Check38) == 1;

  const NewLimitsSetHostHooks& host = NewLimitsSetHost();
  if (host.SetLimiLinesButtonColour) host.SetLimiLinesButtonColour(DisplayColours().ButtonColour);
  hide();
  // Comes last, so the redraw finds the arrays and flags already settled.
  if (host.RedrawGraphs) host.RedrawGraphs(true);
}

void NewLimitsSet::ConnectControls() {
  using platform::controls::Guarded;
  QPushButton* const applies[4] = {Command2, Command3, Command6, Command8};
  for (int c = 1; c <= 4; ++c) {
    connect(applies[c - 1], &QPushButton::clicked, this, [this, c] {
      Guarded("Limit Lines Set", [&] {
        ApplyChannelLimits(c);
        applied_[static_cast<size_t>(c - 1)] = ChannelShown(c);
      });
    });
    // Also when the file reader clears the box: the channel goes at once.
    connect(ShowLimits(c), &QCheckBox::stateChanged, this, [this, c](int state) {
      if (state == Qt::Unchecked) Guarded("Limit Lines Set", [&] { ClearChannelLimits(c); });
    });
  }
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded("Limit Lines Set", [&] { ApplyAndClose(); }); });
}

// Resets the channel's own data only. LimitsActive and LimitAlarm keep their values until
// LimitsReLoad or ApplyAndClose works them out again.
void NewLimitsSet::ClearChannelLimits(int channel) {
  Graphs().GraphSetup(channel).LimitsOn = false;
  float* row = Limits().LimitData.Row(channel);
  const int n = std::clamp(Plan().NumPoints, 0, graph::kChannelPoints - 1);
  for (int p = 1; p <= n; ++p) {
    row[2 * p] = kNoUpperLimit;
    row[2 * p + 1] = kNoLowerLimit;
  }
  LimitsApplied[static_cast<size_t>(channel - 1)] = false;
}

// Both ends are included. Rows are applied in order from 1 to 6, so where two segments overlap the
// later one's limits stand.
void NewLimitsSet::FillLimitSegment(int channel, int16_t first, int16_t last, float upper,
                                    float lower) {
  float* row = Limits().LimitData.Row(channel);
  for (int p = first; p <= last; ++p) {
    row[2 * p] = upper;
    row[2 * p + 1] = lower;
  }
}

// Clearing first removes points that the rows no longer cover. Rows accepted before a refused one
// stay in the arrays. This leaves LimitsOn false; ApplyAndClose turns drawing on.
void NewLimitsSet::ApplyChannelLimits(int channel) {
  ClearChannelLimits(channel);
  if (BoxState(ShowLimits(channel)) == 0) return;

  const SweepPlanState& plan = Plan();
  // Reset only past the early return above. ApplyAndClose calls this method with the box set, so
  // the flag it reads afterwards is always from that call.
  applyRefused_ = false;
  const auto refuse = [this](int segment, const char* what) {
    applyRefused_ = true;
    ui::MsgBox("Seg " + std::to_string(segment) + ": " + what, ui::vbExclamation,
               "Limit Lines Set");
  };
  // A number no Single holds is no frequency of the plan: it is refused as
  // one outside it, not raised as an overflow.
  const auto hz = [](const QLineEdit* field) {
    const double v = rt::Val(field->text().toStdString()) * 1000000;
    return std::fabs(v) <= std::numeric_limits<float>::max() ? rt::CSng(v)
                                                              : std::numeric_limits<float>::infinity();
  };
  const auto mhz = [&](int point) {
    const float f = rt::CSng(((point - 1) * plan.FreqStep + plan.FreqStart) / 1000000);
    return QString::fromStdString(rt::Format(f, "###0.0000"));
  };
  // The plan's edges are rounded to single precision just as the typed values are, so a typed edge
  // compares equal. For example, 1234567890 Hz becomes 1234567936 on both sides.
  const float sweepStart = rt::CSng(plan.FreqStart), sweepStop = rt::CSng(plan.FreqStop);
  // The points the readers use, within the arrays.
  const int lastPoint = std::clamp(plan.NumPoints, 1, graph::kChannelPoints - 1);

  for (int n = 1; n <= limits::kSegments; ++n) {
    QLineEdit* startField = SegmentText(channel, n, 0);
    QLineEdit* stopField = SegmentText(channel, n, 1);
    const float stop = hz(stopField);
    const float start = hz(startField);
    // Only the start decides; the row's other fields are not checked.
    if (start <= 0) continue;  // an empty row
    if (start > stop) return refuse(n, "Stop Freq must be > Start Freq");
    if (start < sweepStart || start > sweepStop) return refuse(n, "Invalid Start Freq");
    if (stop < sweepStart || stop > sweepStop) return refuse(n, "Invalid StopFreq");
    // Every point of a CW plan lies at one frequency: there is no point range.
    if (plan.FreqStep == 0)
      return refuse(n, "Limit segments need a frequency sweep (CW mode is on)");

    // Offsets count steps from the plan's start, and point numbers are one higher. With a plan
    // start of 1 MHz and a step of 0.5 MHz, a stop of 3.8 MHz has offset 5.6 and becomes point 6,
    // at 3.5 MHz. A start of 2.3 MHz has offset 2.6: segment 1 takes point 4, at 2.5 MHz, and the
    // other segments take point 3, at 2 MHz.
    const double offsetStop = (stop - plan.FreqStart) / plan.FreqStep;
    const double offsetStart = (start - plan.FreqStart) / plan.FreqStep;
    // Stop: the point at or below it. Start: segment 1 the nearest point,
    // the others the point at or below. An edge that single precision put
    // just outside the plan takes the plan's first or last point.
    const int last =
        static_cast<int>(std::clamp(std::floor(offsetStop) + 1, 1.0, double(lastPoint)));
    const int first = static_cast<int>(
        std::clamp(n == 1 ? std::floor(offsetStart + 0.5) + 1 : std::floor(offsetStart) + 1, 1.0,
                   double(lastPoint)));
    // The fields now show the frequencies of the chosen points. This happens before the limit
    // values are checked, so a row refused below has still had its frequencies rewritten.
    stopField->setText(mhz(last));
    startField->setText(mhz(first));

    const QString upperText = SegmentText(channel, n, 2)->text();
    const QString lowerText = SegmentText(channel, n, 3)->text();
    if (upperText.isEmpty() || lowerText.isEmpty()) return refuse(n, "Invalid Limit Value(s)");
    // Limits the state file cannot hold would not load back.
    const double upperValue = rt::Val(upperText.toStdString());
    const double lowerValue = rt::Val(lowerText.toStdString());
    for (double v : {upperValue, lowerValue})
      if (!filevalues::NumberProblem(statefile::values::LimitData, v).empty())
        return refuse(n, "Invalid Limit Values(s)");
    const float upper = rt::CSng(upperValue);
    const float lower = rt::CSng(lowerValue);
    // Compared after rounding to single precision, so two values that become equal there are
    // refused too. The negated form also refuses a value that is not a number.
    if (!(lower < upper)) return refuse(n, "Invalid Limit Values(s)");

    FillLimitSegment(channel, static_cast<int16_t>(first), static_cast<int16_t>(last), upper,
                     lower);
    LimitsApplied[static_cast<size_t>(channel - 1)] = true;
  }
}

void NewLimitsSet::ApplyAndClose() {
  // A channel showing rows (or a "Show Limits" tick) that its Apply has not
  // turned into limits gets them now, as the button says; a row it refuses
  // keeps the window open with its message.
  for (int c = 1; c <= 4; ++c) {
    const auto k = static_cast<size_t>(c - 1);
    // Skips channels whose fields still match their snapshot, which leaves their limits in the
    // arrays untouched.
    if (ChannelShown(c) == applied_[k]) continue;
    // A channel with a clear box has nothing to apply, since unticking it already cleared its
    // limits. Only its snapshot is renewed.
    if (BoxState(ShowLimits(c)) != 0) {
      ApplyChannelLimits(c);
      if (applyRefused_) {
        // Brings the refused channel's tab to the front. Its snapshot is left as it was, and the
        // flags below are not reached.
        SSTab1->setCurrentIndex(c - 1);
        return;
      }
    }
    applied_[k] = ChannelShown(c);
  }
  LimitState& lim = Limits();
  // Stays false when "Enable Limits" is not ticked, because the loop below then skips every
  // channel. Otherwise one channel with applied limits and a ticked box is enough.
  lim.LimitsActive = false;
  bool anyOn = false;
  const bool enabled = BoxState(Check37) == 1;
  lim.LimitAlarm = enabled && BoxState(Check38) == 1;
  for (int c = 1; c <= 4; ++c) {
    if (!enabled) continue;
    if (LimitsApplied[static_cast<size_t>(c - 1)] && BoxState(ShowLimits(c)) == 1) {
      Graphs().GraphSetup(c).LimitsOn = true;
      anyOn = true;
    }
    lim.LimitsActive = anyOn;
  }
  ShowCalStatus();
  const NewLimitsSetHostHooks& host = NewLimitsSetHost();
  if (host.SetLimiLinesButtonColour) host.SetLimiLinesButtonColour(DisplayColours().ButtonColour);
  hide();
  if (host.RedrawGraphs) host.RedrawGraphs(true);
}

// Shared by the close box and reject(). It applies nothing, so rows edited since the last Apply
// remain as unapplied edits.
void NewLimitsSet::HideFromCloseBox() {
  const NewLimitsSetHostHooks& host = NewLimitsSetHost();
  if (host.SetLimiLinesButtonColour) host.SetLimiLinesButtonColour(DisplayColours().ButtonColour);
  hide();
}

void NewLimitsSet::closeEvent(QCloseEvent* event) {
  HideFromCloseBox();
  event->ignore();  // stays loaded, its fields as typed
}

// Escape in a QDialog ends here. The base method is not called, so no rejected signal is sent.
void NewLimitsSet::reject() { HideFromCloseBox(); }

// The control is hidden while pages are switched and labels placed, which keeps the switching off
// the screen. It is shown at the end whatever its state was before.
void NewLimitsSet::SetSSTabBackColor(QTabWidget& SSTbCntrl, platform::OleColor& lColor) {
  SSTbCntrl.hide();
  const auto twips = [](int pixels) { return static_cast<float>(pixels * layout::kTwipsPerPixel); };
  const limits::TwipRect r = limits::TabPageRect(
      twips(SSTbCntrl.width()), twips(SSTbCntrl.height()), twips(SSTbCntrl.tabBar()->height()));
  const auto px = [](int t) { return layout::ToPixels(t); };
  const QRect inTab(px(r.left), px(r.top), px(r.width), px(r.height));
  const auto colour = [&](QLabel& label) {
    // The page's origin lies below the strip; the rectangle is the tab control's.
    QWidget* page = label.parentWidget();
    // With the page's origin at (2, 25) in the tab control, a rectangle starting at (3, 27) is
    // placed at (1, 2) on the page.
    const QPoint origin = page ? page->mapTo(&SSTbCntrl, QPoint(0, 0)) : QPoint();
    label.setGeometry(inTab.translated(-origin));
    label.setText(QString());
    label.setProperty("BackColor", static_cast<int>(lColor));
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(platform::OleToRgb(lColor)));
    label.setPalette(palette);
    // Without this the label would not paint its Window colour.
    label.setAutoFillBackground(true);
  };
  const int n = SSTbCntrl.count();
  for (int k = 0; k < n; ++k) {
    const QString name = QStringLiteral("SSBCCntrl%1").arg(k);
    QLabel* found = nullptr;
    // The search covers all descendants, so it finds labels after they have moved from this window
    // to their page.
    for (QLabel* l : findChildren<QLabel*>(name)) found = l;  // the last of its name
    if (found) {
      colour(*found);
      continue;
    }
    auto* label = new QLabel(this);
    label->setObjectName(name);
    SSTbCntrl.setCurrentIndex(k);
    // Must come before colour(), which takes the page's origin from the label's parent. Changing
    // the parent also hides a widget, hence the setVisible below.
    label->setParent(SSTbCntrl.widget(k));
    label->lower();  // beneath the page's own controls
    label->setVisible(true);
    colour(*label);
  }
  SSTbCntrl.setCurrentIndex(0);
  SSTbCntrl.show();
}

// Each hook set here has to be dropped again in RemoveHooks, as all of them capture this window.
void NewLimitsSet::InstallHooks() {
  StateRefreshHost().NewLimitsSet.ReloadLimits = [this] { LimitsReLoad(); };
  FileControlHooks& files = FileControlHost()[FileControlWindow::NewLimitsSet];
  files.Push = [this](FileControl control, int index) {
    if (control != FileControl::NewLimitsSetCheck) return;
    QCheckBox* box = FileBox(index);
    if (!box || index < 0 || index >= static_cast<int>(kNewLimitsSetCheckNames.size())) return;
    // The state is read from FileControls() at the time of the call, so the caller must have
    // stored it there first. Clearing a "Show Limits" box that was set also clears that channel's
    // limits through its stateChanged handler.
    const int16_t state = FileControls().NewLimitsSetCheck[static_cast<size_t>(index)];
    SetBoxState(box, state);
  };
  files.Pull = [this](FileControlsState& s) {
    for (size_t k = 0; k < s.NewLimitsSetCheck.size(); ++k)
      s.NewLimitsSetCheck[k] = BoxState(FileBox(static_cast<int>(k)));
  };
  // A new plan: the applied segments were points of the plan before. The
  // rows keep what the user typed, for an Apply on the new plan.
  PlanEntryHost().ClearEnableLimits = [this] { Check37->setChecked(false); };
  PlanEntryHost().ClearLimitLines = [this] {
    for (int c = 1; c <= 4; ++c) {
      ShowLimits(c)->setChecked(false);
      ClearChannelLimits(c);  // also when the box was clear already
    }
  };
}

void NewLimitsSet::RemoveHooks() {
  StateRefreshHost().NewLimitsSet = {};
  FileControlHost()[FileControlWindow::NewLimitsSet] = {};
  PlanEntryHost().ClearLimitLines = nullptr;
  PlanEntryHost().ClearEnableLimits = nullptr;
}

NewLimitsSet& NewLimitsSetWindow() {
  // The pointer is allocated and never freed, so nothing is destroyed at exit after the
  // QApplication has gone. It turns null if the window is deleted, and the next call then creates
  // a new one.
  static QPointer<NewLimitsSet>& window = *new QPointer<NewLimitsSet>;
  if (!window) window = new NewLimitsSet;
  return *window;
}
