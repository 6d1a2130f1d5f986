/*
 * Runs the comparison dialog: the constructor builds the widgets and ties each button to its
 * handler, and the work itself is done by functions in measfiles on the shared State. Loading a
 * budget fills State, Compare produces the result rows, and the page handlers put a page of them
 * into Text1, with State.PageRow as the position. Paging stays disabled until a first comparison
 * has gone through. The heading is read from Text2 whenever a page is drawn or the results are
 * saved.
 */
#include "measfiles/CompareDataForm.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "graph/displaycolours.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"

namespace ui = platform::ui;
using platform::controls::Make;
using platform::controls::MakeFrame;

namespace {
constexpr const char* kSelectCaption = "Select file holding data";
constexpr const char* kCaption = "Compare data";
}  // namespace

namespace {

// The page's rows put one or two tabs after a value and the header one after
// each label: a label that reaches past one stop moves the next label on by
// two, as its value's two tabs do, and a short label by one. The stop lies
// between the widest label (or value) that must stay within one stop and the
// narrowest that must reach past it, so every value lands under its header.
double PageTabStop(const QFontMetricsF& m) {
  double oneStop = m.horizontalAdvance("-1000.00");
  double twoStops = 1e9;
  for (const char* p : {"S11", "S21", "S12", "S22"}) {
    const std::string s = p;
    for (const std::string& t : {s + " Mg", s + " ph"})
      oneStop = std::max(oneStop, m.horizontalAdvance(QString::fromStdString(t)));
    for (const std::string& t : {"Ref " + s + " Mg", "Ref " + s + " ph"})
      twoStops = std::min(twoStops, m.horizontalAdvance(QString::fromStdString(t)));
  }
  for (const char* t : {"Delta Mg", "Delta ph", "U(Mg)", "U(ph)", "Ref U(ph)"})
    oneStop = std::max(oneStop, m.horizontalAdvance(t));
  twoStops = std::min(twoStops, m.horizontalAdvance("Freq (MHz)"));
  // The midpoint leaves room on both sides: with 60 and 70 pixels the stop is 65, so a 60 pixel
  // label tabs to 65 and a 70 pixel one to 130. If the font leaves no gap between the two, the
  // stop goes just past the widest single-stop text, which still keeps the sample value within one
  // stop.
  return oneStop < twoStops ? (oneStop + twoStops) / 2 : oneStop + m.averageCharWidth();
}

}  // namespace

CompareDataForm::CompareDataForm(QWidget* parent) : QDialog(parent) {
  setObjectName("CompareDataForm");
  setWindowTitle(kCaption);
  setModal(false);
  auto* top = new QVBoxLayout(this);

  Frame1 = MakeFrame(this, "Frame1", "Set Measurement Uncertainty");
  auto* grid = new QGridLayout(Frame1);
  Label1 = Make<QLabel>(Frame1, "Label1", "This instrument");
  Command1 = Make<QPushButton>(
      Frame1, "Command1", kSelectCaption,
      "Click to load file holding measurement undetainty definition for this instrument");
  Label2 = Make<QLabel>(Frame1, "Label2", "Reference measurement");
  Command2 = Make<QPushButton>(
      Frame1, "Command2", kSelectCaption,
      "Click to load file holding measurement undetainty definition for thie reference "
      "measurement");
  Check1 = Make<QCheckBox>(Frame1, "Check1", "Ignore reference uncertainty");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Command1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(Command2, 1, 1);
  grid->addWidget(Check1, 2, 0, 1, 2);
  top->addWidget(Frame1);

  Command3 = Make<QPushButton>(this, "Command3", "Compare",
                               "Click to perform measurement comparison and display results");
  top->addWidget(Command3);

  Text1 = Make<QPlainTextEdit>(this, "Text1");
  Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Measured in the font Text1 has now; a later font change needs a new tab stop.
  Text1->setTabStopDistance(PageTabStop(QFontMetricsF(Text1->font())));
  Text1->setMinimumSize(720, 420);
  top->addWidget(Text1, 1);

  Frame2 = MakeFrame(this, "Frame2", "Enter heading to add to displayed comparison results");
  auto* heading = new QHBoxLayout(Frame2);
  Text2 = Make<QLineEdit>(Frame2, "Text2");
  heading->addWidget(Text2);
  top->addWidget(Frame2);

  auto* buttons = new QHBoxLayout;
  Command5 = Make<QPushButton>(this, "Command5", "Page down");
  Command7 = Make<QPushButton>(this, "Command7", "Page up");
  Command6 = Make<QPushButton>(this, "Command6", "Save results");
  Command4 = Make<QPushButton>(this, "Command4", "Close", "Click to close the form and exit");
  for (QPushButton* b : {Command1, Command2, Command3, Command5, Command7, Command6, Command4}) {
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter typed in the heading
    // field would then press one of them.
    b->setAutoDefault(false);
  }
  for (QPushButton* b : {Command5, Command7, Command6, Command4}) buttons->addWidget(b);
  top->addLayout(buttons);

  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Check1, &QCheckBox::stateChanged, this, [this] { Check1_Click(); });
  // Comes last because it writes to Text1, Command5 and Command7, which have to exist by then.
  Form_Load();
}

void CompareDataForm::Form_Load() {
  SetText1("- no data -\r\n");
  Command5->setEnabled(false);
  Command7->setEnabled(false);
  State.PageRow = 1;
  State.UncertLoaded = false;
}

void CompareDataForm::SetText1(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // QPlainTextEdit works with bare LF line ends, the page texts with CR LF; Text1Value makes the
  // opposite change, so a page keeps its line ends on the trip through the widget.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text1->setPlainText(shown);
}

std::string CompareDataForm::Text1Value() const {
  QString text = Text1->toPlainText();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text.toStdString();
}

void CompareDataForm::Check1_Click() {
  // Ticking the box only blocks loading a reference budget. One already in State stays there, and
  // Command3_Click reads the box itself when it compares.
  Command2->setEnabled(platform::controls::BoxState(Check1) != 1);
}

void CompareDataForm::Command1_Click() { LoadUncertainty(true); }
void CompareDataForm::Command2_Click() { LoadUncertainty(false); }

void CompareDataForm::LoadUncertainty(bool instrument) {
  const char* title = instrument ? "Load uncertainty" : "Load Ref uncertainty";
  QPushButton* button = instrument ? Command1 : Command2;
  // Separates two kinds of failure: if the file could not be opened the button keeps its colour,
  // if reading it failed the colour is reset at the end.
  bool opened = false;
  try {
    const std::filesystem::path folder = platform::paths::CalKitsFolder();
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    if (ec) rt::Raise(76, folder.string(), "Path not found (" + folder.string() + ")");
    ui::FileDialogOptions o;
    o.initialDir = folder.string();
    o.filter = "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|";
    o.filterIndex = 2;
    o.overwritePrompt = false;
    const std::optional<std::string> chosen = ui::OpenFileDialog(o);
    if (!chosen) return;
    rt::TextReader in = rt::TextReader::Open(*chosen);
    opened = true;
    if (instrument) {
      // The flag drops before the read and is set again only after InstallUncert, so a failed read
      // leaves it false even though the previous table is still held.
      State.UncertLoaded = false;
      Command1->setText(kSelectCaption);
    }
    // Read whole before anything is stored: a failed read keeps the last budget.
    const measfiles::UncertFile file = measfiles::ReadUncertEntries(in);
    measfiles::InstallUncert(State, instrument, file);
    platform::controls::PaintBackColour(*button, DisplayColours().ButtonActiveColour);
    if (instrument) State.UncertLoaded = true;
    return;
  } catch (const measfiles::UncertContentError& e) {
    ui::MsgBox(e.what(), ui::vbOKOnly);
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, title);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, title);
  }
  // Success and cancel have returned by now, so this runs after an error only.
  if (opened) platform::controls::PaintBackColour(*button, DisplayColours().ButtonColour);
}

void CompareDataForm::Command3_Click() {
  platform::controls::Guarded(kCaption, [&] {
    const std::string refusal = measfiles::CompareRefusal(State);
    // A refusal ends the click before RunComparison, so the page on show stays as it is.
    if (!refusal.empty()) {
      ui::MsgBox(refusal, ui::vbOKOnly);
      return;
    }
    measfiles::RunComparison(State, platform::controls::BoxState(Check1) == 1);
    // Has to precede ShowNextPage, or paging of the new rows could start from the position an
    // earlier comparison had reached.
    State.PageRow = 1;
    ShowNextPage();
    Command5->setEnabled(true);
    Command7->setEnabled(true);
  });
}

void CompareDataForm::ShowNextPage() {
  // The page writer gets the text now on show as its starting content, whereas ShowPrevPage hands
  // over an empty string.
  std::string page = Text1Value();
  measfiles::ShowNextPage(State, Text2->text().toStdString(), page);
  SetText1(page);
}

void CompareDataForm::ShowPrevPage() {
  std::string page;
  measfiles::ShowPrevPage(State, Text2->text().toStdString(), page);
  SetText1(page);
}

void CompareDataForm::Command5_Click() {
  platform::controls::Guarded(kCaption, [&] { ShowNextPage(); });
}
void CompareDataForm::Command7_Click() {
  platform::controls::Guarded(kCaption, [&] { ShowPrevPage(); });
}

void CompareDataForm::Command6_Click() {
  constexpr const char* kSaveTitle = "  directory not found.";
  try {
    ui::FileDialogOptions o;
    o.filter = "All Files (*.*)|*.*|text_files(*.txt)|*.txt|";
    o.filterIndex = 2;
    o.overwritePrompt = true;
    const std::optional<std::string> chosen = ui::SaveFileDialog(o);
    if (!chosen) return;
    // The results are composed before the chosen path is used, so an error while composing leaves
    // an existing file alone. The heading is the one in Text2 at this moment, which may differ
    // from the one on the page.
    const rt::TextWriter w = measfiles::ResultsFile(State, Text2->text().toStdString());
    std::string error;
    if (!w.Commit(std::filesystem::path(*chosen), &error))
      ui::MsgBox(error, ui::vbExclamation, kSaveTitle);
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, kSaveTitle);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, kSaveTitle);
  }
}

void CompareDataForm::Command4_Click() { hide(); }

CompareDataForm& CompareDataFormWindow() {
  // The QPointer itself is never freed, so no static destructor touches it at program exit. It
  // turns null if the window is deleted, and the next call then builds a new one.
  static QPointer<CompareDataForm>& window = *new QPointer<CompareDataForm>;
  if (!window) window = new CompareDataForm;
  return *window;
}
