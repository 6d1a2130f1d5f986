/*
 * Runs the calibration kit editor: it builds the window in code, shows one kit's name, offsets,
 * line losses and open/short model values in text boxes, and writes the result to a kit file.
 * working_ holds the kit being edited, while the boxes show it rounded in lab units. Loading fills
 * working_ first and the boxes from it; saving goes the other way, through questions, conversion,
 * checks and a file dialog. The Held flags say whether a table in working_ came with the loaded
 * kit, and a ticked data box without its flag makes the save ask for a data file. The ideal thru
 * model can be drawn on the chart alone or computed into the saved kit.
 */
#include "calibration/NewCalKit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QList>
#include <QPointF>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "calibration/CalKitForm.h"
#include "calibration/calkit.h"
#include "calibration/kitvalues.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "state/filecontrols.h"
#include "platform/formcontrols.h"

using platform::controls::Make;
using platform::controls::MakeFrame;

namespace ui = platform::ui;

namespace {

constexpr const char* kEditorCaption = "Cal Kit Editor";
constexpr const char* kKitLoadTitle = "Check kit data. P1 Load kit";

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
// When this is false BuildControls never makes Check4, so code that touches that box tests the
// pointer first.
constexpr bool kHasShortOpenBox = false;
constexpr const char* kCalculateCaption = "Show response";
constexpr const char* kCloseCaption = "Exit";
constexpr double kChartMaxGHz = 8;
#else
constexpr bool kHasShortOpenBox = true;
constexpr const char* kCalculateCaption = "Calculate";
constexpr const char* kCloseCaption = "Close";
constexpr double kChartMaxGHz = 6;
#endif

QString EditorFmt(double value, const char* pattern) {
  return QString::fromStdString(rt::Format(value, pattern));
}
double EditorVal(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }

// A pointSize of 0 keeps the widget's own size; only a positive value is passed on, since Qt
// rejects sizes of zero or less.
void EditorBold(QWidget* w, int pointSize = 0) {
  QFont f = w->font();
  f.setBold(true);
  if (pointSize > 0) f.setPointSize(pointSize);
  w->setFont(f);
}

// The kit folder as the dialogs' starting folder, when it exists.
std::string EditorKitFolder() {
  // The error_code overload does not throw: a missing or unreadable folder gives false, and the
  // dialog gets an empty starting folder.
  std::error_code ec;
  return std::filesystem::is_directory(platform::paths::CalKitsFolder(), ec)
             ? platform::paths::CalKitsFolderText()
             : std::string();
}

ui::FileDialogOptions KitDialog() {
  ui::FileDialogOptions o;
  o.filter = kKitFileFilter;
  o.filterIndex = 2;  // the second entry, the program's own files
  o.initialDir = EditorKitFolder();
  return o;
}

}  // namespace

// BuildControls must come before FormLoad, which writes into the boxes and sets up the axes made
// there. With a parent the Qt::Window flag keeps the editor a separate window; without it Qt would
// draw it inside the parent.
NewCalKit::NewCalKit(QWidget* parent) : QWidget(parent), working_(std::make_unique<KitFile>()) {
  setObjectName("NewCalKit");
  setWindowTitle(kEditorCaption);
  if (parent) setWindowFlag(Qt::Window);
  setFont(QFont("DejaVu Sans", 8));
  BuildControls();
  FormLoad();
}

NewCalKit::~NewCalKit() = default;

// Creates the controls, lays them out and connects their signals last. It puts only fixed starting
// texts in the boxes; the kit values come from FormLoad.
void NewCalKit::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  top->addLayout(body);

  auto* left = new QVBoxLayout;
  body->addLayout(left);
  Label3 = Make<QLabel>(this, "Label3", "Kit Values");
  EditorBold(Label3);
  left->addWidget(Label3);
  auto* nameRow = new QHBoxLayout;
  Label1 = Make<QLabel>(this, "Label1", "Kit name");
  Text1 = Make<QLineEdit>(this, "Text1");
  Text1->setMaxLength(kTextBoxChars);  // what the kit and state files hold
  nameRow->addWidget(Label1);
  nameRow->addWidget(Text1);
  left->addLayout(nameRow);

  Frame2 = MakeFrame(this, "Frame2", "Kit parameters", true);
  auto* g2 = new QGridLayout(Frame2);
  Option1 = Make<QRadioButton>(Frame2, "Option1", "Female",
                               "Check if connector sex of Standard is female");
  Option2 =
      Make<QRadioButton>(Frame2, "Option2", "Male", "Check if connector sex of Standard is male");
  Label2 = Make<QLabel>(Frame2, "Label2", "Open offset (mm)");
  Text2 = Make<QLineEdit>(Frame2, "Text2", "0.0",
                          "Reference plane offset of open and short circuit Standards");
  Label12 = Make<QLabel>(Frame2, "Label12", "Short offset (mm)");
  Text11 = Make<QLineEdit>(Frame2, "Text11", "0.0");
  Label14 = Make<QLabel>(Frame2, "Label14", "Loss (Gohm/s)");
  Text12 = Make<QLineEdit>(Frame2, "Text12", "0.0",
                           "Open standard line loss. Not applicable if Open data available.");
  Text13 = Make<QLineEdit>(Frame2, "Text13", "0.0",
                           "Short standard line loss. Not applicable if Short data available.");
  g2->addWidget(Option1, 0, 0);
  g2->addWidget(Option2, 0, 1);
  g2->addWidget(Label14, 1, 2);
  g2->addWidget(Label2, 2, 0);
  g2->addWidget(Text2, 2, 1);
  g2->addWidget(Text12, 2, 2);
  g2->addWidget(Label12, 3, 0);
  g2->addWidget(Text11, 3, 1);
  g2->addWidget(Text13, 3, 2);
  left->addWidget(Frame2);

  Frame3 = MakeFrame(this, "Frame3", "Open capacitance coefficients / Short inductance", true);
  auto* g3 = new QGridLayout(Frame3);
  const char* capTip = "Open circuit capacitance coefficient";
  Label4 = Make<QLabel>(Frame3, "Label4", "C0(E-15)");
  Label5 = Make<QLabel>(Frame3, "Label5", "C1(E-27)");
  Label6 = Make<QLabel>(Frame3, "Label6", "C2(E-36)");
  Label7 = Make<QLabel>(Frame3, "Label7", "C3(E-45)");
  Text4 = Make<QLineEdit>(Frame3, "Text4", "0.0", capTip);
  Text5 = Make<QLineEdit>(Frame3, "Text5", "0.0", capTip);
  Text6 = Make<QLineEdit>(Frame3, "Text6", "0.0", capTip);
  Text7 = Make<QLineEdit>(Frame3, "Text7", "0.0", capTip);
  Label13 = Make<QLabel>(Frame3, "Label13", "L (pH)");
  Text3 = Make<QLineEdit>(Frame3, "Text3", "0.0");
  // Labels and boxes are paired by index, so both arrays must keep the same order: C0 to C3, then
  // the inductance.
  QLabel* capLabels[] = {Label4, Label5, Label6, Label7, Label13};
  QLineEdit* capBoxes[] = {Text4, Text5, Text6, Text7, Text3};
  for (int i = 0; i < 5; ++i) {
    g3->addWidget(capLabels[i], 0, i);
    g3->addWidget(capBoxes[i], 1, i);
  }
  left->addWidget(Frame3);

  auto makeCheck = [this](const char* name, const char* text, const char* tip = nullptr) {
    auto* c = Make<QCheckBox>(this, name, text, tip);
    c->setLayoutDirection(Qt::RightToLeft);  // text left of the box
    return c;
  };
  Check1 = makeCheck("Check1", "Load data available",
                     "Check if calibration data is available for matched load");
  Check2 = makeCheck("Check2", "Thru data available");
  if (kHasShortOpenBox) Check4 = makeCheck("Check4", "Short/Open data available");
  Check3 = makeCheck("Check3", "Use ideal Thru model");
  auto* checks = new QGridLayout;
  checks->addWidget(Check1, 0, 0);
  checks->addWidget(Check2, 0, 1);
  if (Check4) checks->addWidget(Check4, 1, 0);
  checks->addWidget(Check3, 1, 1);
  left->addLayout(checks);

  auto* right = new QHBoxLayout;
  body->addLayout(right, 1);
  Frame4 = MakeFrame(this, "Frame4", "Ideal Thru model", true);
  auto* g4 = new QGridLayout(Frame4);
  Label9 = Make<QLabel>(Frame4, "Label9", "Electrical length (mm)");
  Text8 = Make<QLineEdit>(Frame4, "Text8", "5");
  Label10 = Make<QLabel>(Frame4, "Label10", "Thru loss (Gohm/s)");
  Text9 = Make<QLineEdit>(Frame4, "Text9", "2.0");
  Label11 = Make<QLabel>(Frame4, "Label11", "Loss value freq (GHz)");
  Text10 = Make<QLineEdit>(Frame4, "Text10", "1");
  Command5 = Make<QPushButton>(Frame4, "Command5", kCalculateCaption);
  g4->addWidget(Label9, 0, 0);
  g4->addWidget(Text8, 0, 1);
  g4->addWidget(Label10, 1, 0);
  g4->addWidget(Text9, 1, 1);
  g4->addWidget(Label11, 2, 0);
  g4->addWidget(Text10, 2, 1);
  g4->addWidget(Command5, 3, 0, 1, 2);
  right->addWidget(Frame4, 0, Qt::AlignTop);

  auto* chart = new QChart;
  ThruLoss = new QLineSeries(chart);
  ThruLoss->setObjectName("ThruLoss");
  chart->addSeries(ThruLoss);
  axisX_ = new QValueAxis(chart);
  axisY_ = new QValueAxis(chart);
  // Both axes and the series have to belong to the chart before attachAxis can join them, so the
  // order here matters. The chart view then takes ownership of the chart, and with it the series
  // and axes.
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  ThruLoss->attachAxis(axisX_);
  ThruLoss->attachAxis(axisY_);
  NTGraph1 = new QChartView(chart, this);
  NTGraph1->setObjectName("NTGraph1");
  NTGraph1->setMinimumSize(360, 240);
  right->addWidget(NTGraph1, 1);

  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  Command4 = Make<QPushButton>(this, "Command4", "New Kit", "Click to start a new kit");
  Command1 = Make<QPushButton>(this, "Command1", "Load Existing Kit",
                               "Click to load an existing kit for editing");
  Command2 = Make<QPushButton>(this, "Command2", "Save Kit", "Click to save kit to disk");
  Command3 = Make<QPushButton>(this, "Command3", kCloseCaption, "Click to exit");
  for (QPushButton* b : {Command4, Command1, Command2, Command3}) {
    EditorBold(b);
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }

  // Unticking a data box (by the user or the editor) lets go of the held
  // table; ticking holds nothing.
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) LoadDataHeld = false;
  });
  connect(Check2, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) ThruDataHeld = false;
  });
  if (Check4)
    connect(Check4, &QCheckBox::toggled, this, [this](bool on) {
      if (!on) ShortOpenDataHeld = false;
    });

  // Handlers report and recover; nothing escapes into the event loop.
  auto guarded = [this](void (NewCalKit::*handler)()) {
    // The returned lambda copies the member pointer, because guarded and its argument are gone by
    // the time a button is clicked.
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (const std::exception& e) {
        ui::MsgBox(e.what(), ui::vbExclamation, kEditorCaption);
      }
    };
  };
  connect(Command4, &QPushButton::clicked, this, guarded(&NewCalKit::NewKit));
  connect(Command1, &QPushButton::clicked, this, guarded(&NewCalKit::LoadExistingKit));
  connect(Command2, &QPushButton::clicked, this, guarded(&NewCalKit::SaveNewKit));
  connect(Command5, &QPushButton::clicked, this, guarded(&NewCalKit::CalculateThruLoss));
  connect(Command3, &QPushButton::clicked, this, &QWidget::hide);
}

void NewCalKit::FormLoad() {
  Text1->setText("New kit");
  Option2->setChecked(true);
  Check1->setChecked(false);
  Check2->setChecked(false);
  LoadDataHeld = false;
  ThruDataHeld = false;
  // Start from the port-1 kit's open model.
  const CalKitState& k = CalKit();
  Text2->setText(EditorFmt(static_cast<double>(k.Kit1Koff) * 1000, "#0.00"));
  Text4->setText(EditorFmt(k.Kit1CF0 / 1e-15, "#0.00"));
  Text5->setText(EditorFmt(k.Kit1CF1 / 1e-27, "#0.00"));
  Text6->setText(EditorFmt(k.Kit1CF2 / 1e-36, "#0.00"));
  Text7->setText(EditorFmt(k.Kit1CF3 / 1e-45, "#0.00"));
  PrepareChart();
}

// Empties the curve and resets the axes. CalculateThruLoss calls it before checking its input, so
// a refused input leaves no old curve on show.
void NewCalKit::PrepareChart() {
  ThruLoss->clear();
  axisX_->setTitleText("Freq (GHz)");
  axisY_->setTitleText("(dB)");
  axisX_->setRange(0, kChartMaxGHz);
  // The range is fixed and does not follow the data: a loss beyond 0.08 dB runs off the bottom of
  // the plot.
  axisY_->setRange(-0.08, 0.02);
  ThruLoss->setColor(QColor(0, 0, 255));
  ThruLoss->setName("Thru loss");
  ThruLoss->setVisible(true);
}

// Resets the boxes and flags but leaves the numbers in working_ alone. The text "0.0" differs from
// the two- and three-decimal formats SaveNewKit compares with, so the offsets, capacitances and
// inductance are then read from the boxes as zeros even after another kit was loaded.
void NewCalKit::NewKit() {
  Text1->setText("New kit");
  Option2->setChecked(true);
  for (QCheckBox* c : {Check1, Check2, Check4})
    if (c) c->setChecked(false);
  LoadDataHeld = ThruDataHeld = ShortOpenDataHeld = false;
  for (QLineEdit* box : {Text2, Text4, Text5, Text6, Text7, Text11, Text12, Text13, Text3})
    box->setText("0.0");
}

// Reads a kit file into working_, sets the data boxes and flags to match what the file held, then
// refreshes the text boxes. A cancelled dialog changes nothing.
void NewCalKit::LoadExistingKit() {
  const auto path = ui::OpenFileDialog(KitDialog());
  if (!path) return;
  // Read in full first: a refused file leaves the working copy and the boxes
  // as they were.
  std::unique_ptr<KitFile> f;
  try {
    f = std::make_unique<KitFile>(ReadKitFile(*path, ThruBlock::Keep));
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, kKitLoadTitle);
    return;
  }

  KitFile& w = *working_;
  // Fields are copied one at a time because the tables below are taken only when the file has
  // them. A table from an earlier kit can therefore remain in working_; the flags and data boxes,
  // not the table's contents, tell whether it counts.
  w.Name = f->Name;
  w.Male = f->Male;
  w.Koff2 = f->Koff2;
  w.ShortDelay = f->ShortDelay;
  w.Koff = f->Koff;
  w.OpenDelay = f->OpenDelay;
  w.CF0 = f->CF0;
  w.CF1 = f->CF1;
  w.CF2 = f->CF2;
  w.CF3 = f->CF3;
  w.ShortL = f->ShortL;
  w.OffLoss2 = f->OffLoss2;
  w.OffLoss1 = f->OffLoss1;

  Check1->setChecked(false);
  // The toggled signal fires only when a box changes state, so an already clear box would not
  // reset its flag; the flags are cleared directly as well.
  LoadDataHeld = ThruDataHeld = ShortOpenDataHeld = false;
  if (f->LoadData) {
    Check1->setChecked(true);
    w.MData = f->MData;
    LoadDataHeld = true;
  }
  Check2->setChecked(false);
  if (f->ThruData) {
    Check2->setChecked(true);
    w.TData = f->TData;
    ThruDataHeld = true;
  }
  if (Check4) Check4->setChecked(false);
  // Without the box (TavrinLink) the tables are read past and not kept.
  if (Check4 && f->ShortOpenFlag.value_or(false)) {
    Check4->setChecked(true);
    w.ShortData = f->ShortData;
    w.OpenData = f->OpenData;
    ShortOpenDataHeld = true;
  }
  // Must follow the box settings above: ShowWorkingKit asks whether short/open data is ticked and
  // zeroes the model values if so.
  ShowWorkingKit();

  // The first matching case wins, so the fuller combinations are tested first; a kit with Load and
  // Thru data would otherwise get the Thru message alone.
  const char* message = nullptr;
  if (f->ThruData && LoadDataHeld && ShortOpenDataHeld)
    message =
        "This kit has Short/Open, Load and Thru data. If the new kit is to have different data, "
        "uncheck and "
        "then re-check the data boxes, else leave boxes unchecked.";
  else if (f->ThruData && LoadDataHeld)
    message =
        "This kit has Load and Thru data. If the new kit is to have different data, uncheck and "
        "then re-check "
        "the data boxes, else leave boxes unchecked.";
  else if (f->ThruData)
    message =
        "This kit has Thru data. If the new kit is to have different data, uncheck and then "
        "re-check the thru "
        "data box, else leave box unchecked.";
  else if (LoadDataHeld)
    message =
        "This kit has Load data. If the new kit is to have different data, uncheck and then "
        "re-check the load "
        "data box, else leave box unchecked.";
  if (message) ui::MsgBox(message, ui::vbInformation, kEditorCaption);
}

// Copies working_ to the boxes in display units. The patterns here must match those SaveNewKit
// uses for the same boxes, or an untouched box would look typed and its rounded text would replace
// the stored value.
void NewCalKit::ShowWorkingKit() {
  KitFile& w = *working_;
  Text1->setText(QString::fromStdString(w.Name));
  (w.Male ? Option2 : Option1)->setChecked(true);
  Text11->setText(EditorFmt(static_cast<double>(w.Koff2) * 1000, "#0.000"));
  Text2->setText(EditorFmt(static_cast<double>(w.Koff) * 1000, "#0.000"));
  if (ShortOpenTicked()) {
    // Measured short and open stand in for the models.
    w.CF0 = w.CF1 = w.CF2 = w.CF3 = 0;
    w.ShortL = 0;
  }
  Text4->setText(EditorFmt(w.CF0 / 1e-15, "#0.00"));
  Text5->setText(EditorFmt(w.CF1 / 1e-27, "#0.00"));
  Text6->setText(EditorFmt(w.CF2 / 1e-36, "#0.00"));
  Text7->setText(EditorFmt(w.CF3 / 1e-45, "#0.00"));
  Text3->setText(EditorFmt(w.ShortL / 1e-12, "#0.00"));
  Text13->setText(EditorFmt(static_cast<double>(w.OffLoss2), "#0.0"));
  Text12->setText(EditorFmt(static_cast<double>(w.OffLoss1), "#0.0"));
}

// Collects missing tables first, then moves changed boxes into working_, checks the values, asks
// for a path and writes a copy. Tables and values already moved into working_ stay there if a
// later step is cancelled.
void NewCalKit::SaveNewKit() {
  // Each question: Cancel (or No to carrying on without the data) ends the
  // save with nothing written.
  auto ask = [](const char* prompt, int buttons, const char* title) {
    return ui::MsgBox(prompt, buttons, title);
  };
  auto carryOn = [&](const char* prompt) {
    return ask(prompt, ui::vbYesNo, "Load data") == ui::vbYes;
  };

  if (Check1->isChecked() && !LoadDataHeld) {
    if (ask("Select file holding Match Load data", ui::vbOKCancel, "Save Kit") != ui::vbOK) return;
    // Nonzero covers both a cancelled file dialog and a failed read. Either way the box is
    // cleared, so if the user carries on, the kit is saved with LoadData false. A successful read
    // does not set LoadDataHeld, so the next save asks for the file again.
    if (ReadLoadData() != 0) {
      Check1->setChecked(false);
      LoadDataHeld = false;
      if (!carryOn("Error reading Load data. Continue?")) return;
    }
  }
  if (Check2->isChecked() && !ThruDataHeld) {
    if (ask("Select file holding Thru Standard data", ui::vbOKCancel, "Save Kit") != ui::vbOK)
      return;
    if (ReadThruData() != 0) {
      Check2->setChecked(false);
      ThruDataHeld = false;
      if (!carryOn("Error reading Thru data. Continue?")) return;
    }
  }
  // The model needs no file and is recomputed on each save while the box is ticked. It runs after
  // the thru file step and fills the same TData, so with both boxes ticked the model is what gets
  // saved.
  if (Check3->isChecked()) {
    if (MakeThruModel() != 0) {
      Check3->setChecked(false);
      ThruDataHeld = false;
      if (!carryOn("Error computing Thru data. Continue?")) return;
    }
  }
  if (ShortOpenTicked() && !ShortOpenDataHeld) {
    // Tables read here are not held, so the next save asks again.
    if (ask("Select file holding Short Standard data", ui::vbOKCancel, "Save Kit") != ui::vbOK)
      return;
    if (ReadShortData() != 0) {
      Check4->setChecked(false);
      ShortOpenDataHeld = false;
      if (!carryOn("Error reading Short data. Continue?")) return;
    }
    if (ask("Now select file holding Open Standard data", ui::vbOKCancel, "Save Kit") != ui::vbOK)
      return;
    if (ReadOpenData() != 0) {
      Check4->setChecked(false);
      ShortOpenDataHeld = false;
      if (!carryOn("Error reading Open data. Continue?")) return;
    }
  }

  KitFile& w = *working_;
  // The losses stay in local doubles so that ModelValuesProblem sees them as typed, before they
  // are converted to KitOffsetValue for the output copy.
  double shortLoss = w.OffLoss2, openLoss = w.OffLoss1;
  try {
    // The boxes show the kit read rounded to their formats: a box whose text
    // is still what it showed keeps the kit's value, so a kit loaded and
    // saved again keeps what it held.
    const auto typed = [](const QLineEdit* box, double shownValue, const char* pattern) {
      // For example, a held C0 of 4.9433E-14 shows as 49.43. If the text is still 49.43 the held
      // value stays; reading the box back would give 4.943E-14.
      return box->text() != EditorFmt(shownValue, pattern);
    };
    const std::array<QLineEdit*, 4> cap = {Text4, Text5, Text6, Text7};
    const std::array<double*, 4> cf = {&w.CF0, &w.CF1, &w.CF2, &w.CF3};
    // The same powers in two forms: unit divides the stored value for the comparison, exponent
    // scales the typed number back. Both must agree with each other, with the box order in cap and
    // with the units on the labels.
    constexpr std::array<int, 4> exponent = {-15, -27, -36, -45};
    constexpr std::array<double, 4> unit = {1e-15, 1e-27, 1e-36, 1e-45};
    for (size_t i = 0; i < 4; ++i)
      if (typed(cap[i], *cf[i] / unit[i], "#0.00"))
        *cf[i] = TypedTimesPowerOfTen(EditorVal(cap[i]), exponent[i]);
    if (typed(Text11, static_cast<double>(w.Koff2) * 1000, "#0.000")) {
      // The delay is derived from the offset and both change together: 0.003 m at about 3E8 m/s
      // gives about 10 ps. When the box is untouched the delay read from the file is kept too,
      // rather than recomputed.
      w.Koff2 = kitvalues::OffsetMetres(EditorVal(Text11));
      w.ShortDelay = static_cast<KitOffsetValue>(w.Koff2 / kKitLightSpeed);
    }
    if (typed(Text3, w.ShortL / 1e-12, "#0.00")) w.ShortL = TypedTimesPowerOfTen(EditorVal(Text3), -12);
    if (typed(Text2, static_cast<double>(w.Koff) * 1000, "#0.000")) {
      w.Koff = kitvalues::OffsetMetres(EditorVal(Text2));
      w.OpenDelay = static_cast<KitOffsetValue>(w.Koff / kKitLightSpeed);
    }
    if (typed(Text13, shortLoss, "#0.0")) shortLoss = EditorVal(Text13);
    if (typed(Text12, openLoss, "#0.0")) openLoss = EditorVal(Text12);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "Load Cal");
    return;
  }

  // A kit its own reader would refuse is not written.
  std::string why = KitNameProblem(Text1->text().toStdString());
  // The model values are checked only once the name has passed, so the user sees one problem at a
  // time. This comes before the file dialog, so no path is asked for a kit that will be refused.
  if (why.empty())
    why = kitvalues::ModelValuesProblem(w.Koff2, w.ShortDelay, w.Koff, w.OpenDelay, w.CF0, w.CF1,
                                        w.CF2, w.CF3, w.ShortL, shortLoss, openLoss);
  if (!why.empty()) {
    ui::MsgBox(why, ui::vbExclamation, "Save Kit");
    return;
  }

  ui::FileDialogOptions o = KitDialog();
  o.fileName = Text1->text().toStdString();
  o.overwritePrompt = true;
  const auto path = ui::SaveFileDialog(o);
  if (!path) return;

  // Name, connector sex, losses and data flags go into this copy only; working_ keeps its own, and
  // the next save takes them from the controls again.
  auto out = std::make_unique<KitFile>(w);
  out->Name = Text1->text().toStdString();
  out->Male = !Option1->isChecked();
  out->OffLoss2 = static_cast<KitOffsetValue>(shortLoss);
  out->OffLoss1 = static_cast<KitOffsetValue>(openLoss);
  out->LoadData = Check1->isChecked();
  // Either source counts as thru data, since the file table and the ideal model both end up in
  // TData.
  out->ThruData = Check2->isChecked() || Check3->isChecked();
  out->ShortOpenFlag = ShortOpenTicked();
  std::string error;
  if (!SaveKitFile(*path, *out, &error)) ui::MsgBox(error, ui::vbExclamation, "Load Cal");
}

// Shared by the load, short and open readers. Returns 0 when target was filled and 1 otherwise; a
// failed read has already shown its message, while a cancelled dialog returns 1 silently. The
// caller then asks whether to carry on.
int NewCalKit::ReadStandardFile(KitStandardTable& target, const char* errorTitle) {
  ui::FileDialogOptions o;
  o.filter = kDataFileFilter;
  o.filterIndex = 2;  // the second entry, the program's own files
  o.initialDir = platform::paths::DataFolderText();
  const auto path = ui::OpenFileDialog(o);
  if (!path) return 1;
  try {
    rt::TextReader in = rt::TextReader::Open(*path);
    KitStandardTable table;
    ReadStandardRows(in, table);
    // Copied only after all rows were read, so a file that fails halfway leaves the previous table
    // intact.
    target = table;
    return 0;
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, errorTitle);
    return 1;
  }
}

int NewCalKit::ReadLoadData() { return ReadStandardFile(working_->MData, "P1 Load Cal"); }
int NewCalKit::ReadShortData() { return ReadStandardFile(working_->ShortData, "P1 Short Cal"); }
int NewCalKit::ReadOpenData() { return ReadStandardFile(working_->OpenData, "P1 Open Cal"); }

// Follows the same return rule as ReadStandardFile, but fills the thru table type through its own
// row reader. The table is built apart and copied to working_ only when complete.
int NewCalKit::ReadThruData() {
  ui::FileDialogOptions o;
  o.filter = kDataFileFilter;
  o.filterIndex = 2;  // the second entry, the program's own files
  o.initialDir = platform::paths::DataFolderText();
  const auto path = ui::OpenFileDialog(o);
  if (!path) return 1;
  try {
    rt::TextReader in = rt::TextReader::Open(*path);
    auto table = std::make_unique<KitThruTable>();
    ReadThruRows(in, *table);
    working_->TData = *table;
    return 0;
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "P1 Load Cal");
    return 1;
  }
}

int NewCalKit::MakeThruModel() {
  try {
    auto table = std::make_unique<KitThruTable>();
    // Length goes from mm to metres and frequency from GHz to Hz, while the loss is passed as
    // typed: the starting texts 5, 2.0 and 1 give 0.005 m, 2.0 and 1E9 Hz.
    IdealThruModel(EditorVal(Text8) / 1000, EditorVal(Text9), EditorVal(Text10) * 1e9, *table);
    working_->TData = *table;
    return 0;
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "Thru model error");
    return 1;
  }
}

// Draws the ideal thru's loss against frequency from the three model boxes. It only previews:
// working_ and the saved kit are untouched, and MakeThruModel does its own calculation at save
// time.
void NewCalKit::CalculateThruLoss() {
  PrepareChart();
  const double length = EditorVal(Text8) / 1000;
  const double tau = length / kKitLightSpeed;
  const double fr = EditorVal(Text10) * 1e9;
  const double loss = EditorVal(Text9);
  // With 5 mm and 2 Gohm/s, tau is about 1.67E-11 s, so alpha is 2E9 * 1.67E-11 / 100, about
  // 3.3E-4 nepers.
  const double alpha = loss * 1e9 * tau / 100;  // nepers at fr
  // The loss law has no value for these: leave the chart empty.
  if (!(fr > 0) || !(length >= 0) || !(loss >= 0) || !std::isfinite(alpha)) return;
  // The negated comparisons above also turn away NaN, for which a plain "fr <= 0" would be false.
  // From here the division by fr and the square root are defined.
  QList<QPointF> points;
  points.reserve(kKitRows);
  for (int k = 1; k <= kKitRows; ++k) {
    const double f = IdealThruFrequency(k);
    // Loss grows with the square root of frequency. With alpha at 3.3E-4 and fr at 1 GHz the curve
    // is near -0.0029 dB at 1 GHz and twice that, -0.0058 dB, at 4 GHz.
    points.append(QPointF(f / 1e9, 20 * Log10Floor(std::exp(-alpha * std::sqrt(f / fr)))));
  }
  // Swapping in the whole list updates the chart once instead of once for each point.
  ThruLoss->replace(points);
}

// Escape goes through the close button's click, so both leave by the same route; other keys get
// the default handling.
void NewCalKit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Command3->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void NewCalKit::closeEvent(QCloseEvent* event) {
  // The window lives on hidden with its working copy.
  event->ignore();
  hide();
}
