/*
 * Builds the limit lines dialog, with four segments of four text fields and four channel boxes,
 * and connects it to the rest of the program through hooks. Push copies one stored value into its
 * control, while Pull reads the stored controls back into the state. The controls are built before
 * the hooks are installed, because the hooks use them, and the destructor takes the hooks out
 * again. LimitsSetWindow creates the single shared window on first use.
 */
#include "limits/LimitsSet.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdlib>

#include "calibration/planentry.h"
#include "platform/formcontrols.h"
#include "state/filecontrols.h"

using platform::controls::BoxState;
using platform::controls::Make;
using platform::controls::Q;
using platform::controls::SetBoxState;

namespace {

constexpr const char* kSegmentFieldLabels[4] = {"Start Freq (MHz)", "Stop Freq (MHz)", "Upper Limit",
                                         "Lower Limit"};
// The numbers skip 5, which is Show Limits, and 10 and 15, which have no box. Segment 3, channel 2
// is box 11 + 1 = 12.
constexpr int kFirstCheck[4] = {1, 6, 11, 16};  // each segment's channel-1 box
constexpr int kFirstStoredText = 3;             // Text1 and Text2 are not kept

}  // namespace

LimitsSet::LimitsSet(QWidget* parent) : QDialog(parent) {
  setObjectName("LimitsSet");
  setWindowTitle("Limit Lines Set Up");
  BuildControls();
  InstallHooks();
}

LimitsSet::~LimitsSet() { RemoveHooks(); }

void LimitsSet::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  Check5 = Make<QCheckBox>(this, "Check5", "Show Limits");
  checks_[4] = Check5;
  Command5 = Make<QPushButton>(this, "Command5", "Apply");
  bar->addStretch();
  bar->addWidget(Check5);
  bar->addWidget(Command5);
  top->addLayout(bar);

  auto* grid = new QGridLayout;
  for (int s = 0; s < 4; ++s) {
    auto* frame = new QGroupBox("Segment " + QString::number(s + 1), this);
    auto* fields = new QGridLayout(frame);
    for (int f = 0; f < 4; ++f) {
      // Fields are numbered from 1 across the segments: s = 2, f = 1 gives Text10, the stop
      // frequency of segment 3.
      const int number = 4 * s + f + 1;
      // A field's initial text is its own name, which reads as 0.
      const QString name = QStringLiteral("Text%1").arg(number);
      texts_[static_cast<size_t>(number - 1)] = Make<QLineEdit>(frame, name, name);
      fields->addWidget(new QLabel(kSegmentFieldLabels[f], frame), f, 0);
      fields->addWidget(texts_[static_cast<size_t>(number - 1)], f, 1);
    }
    auto* channels = new QGroupBox(this);
    auto* boxes = new QVBoxLayout(channels);
    for (int c = 0; c < 4; ++c) {
      const int number = kFirstCheck[s] + c;
      checks_[static_cast<size_t>(number - 1)] = Make<QCheckBox>(
          channels, QStringLiteral("Check%1").arg(number), "Channel " + QString::number(c + 1));
      boxes->addWidget(checks_[static_cast<size_t>(number - 1)]);
    }
    grid->addWidget(frame, s, 0);
    grid->addWidget(channels, s, 1);
  }
  top->addLayout(grid);
}

QLineEdit* LimitsSet::Text(int number) const {
  return number >= 1 && number <= 16 ? texts_[static_cast<size_t>(number - 1)] : nullptr;
}

QCheckBox* LimitsSet::Check(int number) const {
  return number >= 1 && number <= 19 ? checks_[static_cast<size_t>(number - 1)] : nullptr;
}

namespace {

// The stored box of index k in the file's order ("Check7" is box 7).
QCheckBox* StoredBox(const LimitsSet& w, int k) {
  if (k < 0 || k >= static_cast<int>(kLimitsSetCheckNames.size())) return nullptr;
  // Adding 5 skips the letters of "Check", so every name in the table must begin with that prefix.
  return w.Check(std::atoi(kLimitsSetCheckNames[static_cast<size_t>(k)] + 5));
}

}  // namespace

void LimitsSet::InstallHooks() {
  FileControlHooks& files = FileControlHost()[FileControlWindow::LimitsSet];
  files.Push = [this](FileControl control, int index) {
    const FileControlsState& s = FileControls();
    if (control == FileControl::LimitsSetText) {
      if (index < 0 || index >= static_cast<int>(s.LimitsSetText.size())) return;
      Text(kFirstStoredText + index)->setText(Q(s.LimitsSetText[static_cast<size_t>(index)]));
    } else if (control == FileControl::LimitsSetCheck) {
      if (QCheckBox* box = StoredBox(*this, index))
        SetBoxState(box, s.LimitsSetCheck[static_cast<size_t>(index)]);
    }
  };
  files.Pull = [this](FileControlsState& s) {
    for (size_t k = 0; k < s.LimitsSetText.size(); ++k)
      s.LimitsSetText[k] = Text(kFirstStoredText + static_cast<int>(k))->text().toStdString();
    for (size_t k = 0; k < s.LimitsSetCheck.size(); ++k)
      s.LimitsSetCheck[k] = BoxState(StoredBox(*this, static_cast<int>(k)));
  };
  PlanEntryHost().ClearShowLimits = [this] { Check5->setChecked(false); };
}

// The hooks capture this window's pointer, so they must be gone before it is destroyed.
void LimitsSet::RemoveHooks() {
  FileControlHost()[FileControlWindow::LimitsSet] = {};
  PlanEntryHost().ClearShowLimits = nullptr;
}

LimitsSet& LimitsSetWindow() {
  // QPointer turns null when the window is deleted, so the next call builds a new one. The pointer
  // object itself is never freed, which keeps it usable during static destruction.
  static QPointer<LimitsSet>& window = *new QPointer<LimitsSet>;
  if (!window) window = new LimitsSet;
  return *window;
}
