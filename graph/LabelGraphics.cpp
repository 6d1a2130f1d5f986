/*
 * Runs the label dialog around three holders of its data: the controls, the shared five-entry
 * UserLabels array and the FileControls record. "Add" reorders UserLabels, refills the combo box
 * from it and composes Text1; the Push and Pull hooks copy between the controls and the record.
 * The constructor must build the controls first, since the connections, the start values and the
 * hooks all use their pointers. The destructor takes the hooks away again, because they hold this
 * window's address.
 */
#include "graph/LabelGraphics.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <QCloseEvent>

#include "platform/runtime.h"
#include "platform/formcontrols.h"
#include "state/filecontrols.h"
#include "state/graphsettings.h"

using platform::controls::BoxState;
using platform::controls::Make;
using platform::controls::Q;
using platform::controls::SetBoxState;

LabelGraphics::LabelGraphics(QWidget* parent) : QDialog(parent) {
  setObjectName("LabelGraphics");
  setWindowTitle("Add Label");
  BuildControls();
  connect(Command1, &QPushButton::clicked, this,
          [this] { platform::controls::Guarded("Add Label", [this] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  LoadSteps();
  InstallHooks();
}

// Building the window overwrites whatever UserLabels held with five one-space entries, so the list
// starts with five blank rows rather than none. Text1 is left empty until "Add" or a push fills
// it.
void LabelGraphics::LoadSteps() {
  for (QCheckBox* box : {Check1, Check2, Check3}) box->setChecked(false);
  Graphs().UserLabels.fill(" ");
  ListUserLabels();
}

// addItem appends, so the box is cleared first. Selecting entry 0 also puts the newest label back
// in the edit line.
void LabelGraphics::ListUserLabels() {
  LabList->clear();
  for (const std::string& label : Graphs().UserLabels) LabList->addItem(Q(label));
  LabList->setCurrentIndex(0);
}

// With labels A B C D E, typing C finds p = 2 and gives C A B D E; typing F matches nothing, p
// stays 4 and the result is F A B C D.
void LabelGraphics::Command1_Click() {
  std::array<std::string, 5>& labels = Graphs().UserLabels;
  const std::string typed = LabList->currentText().toStdString();
  // The highest matching entry moves to the top; a new label drops the last.
  size_t p = labels.size() - 1;
  // The test comes before the decrement, so the body sees 4 down to 0 and the unsigned index never
  // wraps inside it.
  for (size_t i = labels.size(); i-- > 0;)
    if (labels[i] == typed) {
      p = i;
      break;
    }
  // Runs from p downwards so that each entry is copied on before it is overwritten. When p is 0
  // the label is already on top and nothing moves.
  for (size_t i = p; i >= 1; --i) labels[i] = labels[i - 1];
  labels[0] = typed;
  ListUserLabels();
  LabList->repaint();

  // The first option ticked opens the bracket and the last line closes it. "Amp" becomes "Amp  (p3
  // p4  p5  date)" with both options, "Amp  (date)" with the date alone, and stays "Amp" with
  // neither.
  std::string text = labels[0];
  const bool status = Check2->isChecked();
  const bool date = Check1->isChecked();
  if (status) {
    const auto& panel = LabelGraphicsHost().PanelText;
    // Without a host hook the panel texts are empty, but the separators are still added.
    auto panelText = [&](int n) { return panel ? panel(n) : std::string(); };
    text += "  (" + panelText(3) + "  " + panelText(4) + "  " + panelText(5);
  }
  if (date) text += (status ? "  " : "  (") + rt::DateText();
  if (status || date) text += ")";
  Text1->setText(Q(text));
}

void LabelGraphics::Command2_Click() { hide(); }

// Ignoring the event keeps Qt from closing the dialog itself. The controls keep their contents,
// and the hooks go on working while it is hidden.
void LabelGraphics::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

// The hooks must go here, before the base class destructor deletes the child controls they reach.
LabelGraphics::~LabelGraphics() { RemoveHooks(); }

void LabelGraphics::BuildControls() {
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("Enter measurement label below", this));
  LabList = Make<QComboBox>(this, "LabList", {}, "Label for printing & saving graphics");
  LabList->setEditable(true);
  // "Add" files a typed label among the recent ones; Enter alone does not.
  LabList->setInsertPolicy(QComboBox::NoInsert);
  top->addWidget(LabList);

  auto* options = new QGroupBox(this);
  auto* optionRow = new QHBoxLayout(options);
  optionRow->addWidget(new QLabel("Label options", options));
  Check1 = Make<QCheckBox>(options, "Check1", "Date", "Add today's date");
  Check2 = Make<QCheckBox>(options, "Check2", "Status", "Add instrument status");
  Check3 = Make<QCheckBox>(options, "Check3", "Show", "Enable label");
  optionRow->addWidget(Check1);
  optionRow->addWidget(Check2);
  optionRow->addWidget(Check3);
  top->addWidget(options);

  top->addWidget(new QLabel("Preview", this));
  Text1 = Make<QLineEdit>(this, "Text1", {}, "Actual label to be used");
  // QLineEdit also cuts text set from code at this length, so a long label loses its end, options
  // first.
  Text1->setMaxLength(kTextBoxChars);  // what the state file holds
  top->addWidget(Text1);

  auto* buttons = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Add",
                               "Click to add text with options (see preview)");
  Command2 = Make<QPushButton>(this, "Command2", "Close");
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);
}

// InstallHooks relies on the null result to skip an index that has no box.
QCheckBox* LabelGraphics::Check(int number) const {
  switch (number) {
    case 1:
      return Check1;
    case 2:
      return Check2;
    case 3:
      return Check3;
    default:
      return nullptr;
  }
}

// Push sets the one control it is asked for from the record; Pull writes them all back.
void LabelGraphics::InstallHooks() {
  FileControlHooks& files = FileControlHost()[FileControlWindow::LabelGraphics];
  files.Push = [this](FileControl control, int index) {
    const FileControlsState& s = FileControls();
    switch (control) {
      case FileControl::LabelText:
        Text1->setText(Q(s.LabelText));
        break;
      case FileControl::LabelCheck:
        if (QCheckBox* box = Check(index + 1))
          SetBoxState(box, s.LabelCheck[static_cast<size_t>(index)]);
        break;
      case FileControl::LabList:
        LabList->clear();
        for (const std::string& entry : s.LabList) LabList->addItem(Q(entry));
        // An index past the entries selects none.
        LabList->setCurrentIndex(
            s.LabListIndex >= 0 && s.LabListIndex < LabList->count() ? s.LabListIndex : -1);
        break;
      default:
        break;
    }
  };
  files.Pull = [this](FileControlsState& s) {
    s.LabelText = Text1->text().toStdString();
    // Check gives null past 3, so the record's array must not outgrow the three boxes.
    for (size_t k = 0; k < s.LabelCheck.size(); ++k)
      s.LabelCheck[k] = BoxState(Check(static_cast<int>(k) + 1));
    s.LabList.clear();
    for (int i = 0; i < LabList->count(); ++i) s.LabList.push_back(LabList->itemText(i).toStdString());
    // This is -1 when nothing is selected, which Push turns back into no selection.
    s.LabListIndex = LabList->currentIndex();
  };
}

void LabelGraphics::RemoveHooks() { FileControlHost()[FileControlWindow::LabelGraphics] = {}; }

// The QPointer turns null if the window is destroyed, so the next call builds a new one. The
// pointer is allocated and not freed, so no destructor runs for it at exit.
LabelGraphics& LabelGraphicsWindow() {
  static QPointer<LabelGraphics>& window = *new QPointer<LabelGraphics>;
  if (!window) window = new LabelGraphics;
  return *window;
}
