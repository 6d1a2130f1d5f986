/*
 * Shows the calibration kits of ports 1 and 2 in one window, loads kits from disk into a port, and
 * turns the typed values back into kit data. The kit state behind CalKit() is the shared truth:
 * ShowPort copies it into the boxes through KitBoxTextsOf, LoadKit writes a file straight into it
 * and shows the port again, and Apply edits a copy that replaces it once both ports pass their
 * checks. Code elsewhere reaches the boxes through the hooks that the form installs on
 * construction and clears on destruction. CalKitFormWindow keeps one form per module state, and
 * closing that form hides it.
 */
#include "calibration/CalKitForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "calibration/NewCalKit.h"
#include "calibration/calkit.h"
#include "state/calstate.h"
#include "calibration/kitfile.h"
#include "calibration/kitvalues.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "platform/formcontrols.h"
#include "platform/state.h"

using platform::controls::Make;
using platform::controls::MakeFrame;

namespace ui = platform::ui;

namespace {

constexpr const char* kCaption = "Calibration Kit Parameters";

QString Fmt(double value, const char* pattern) {
  return QString::fromStdString(rt::Format(value, pattern));
}
double Val(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }

// A pointSize of 0 keeps the size the widget already has and changes just the weight.
void SetBold(QWidget* w, int pointSize = 0) {
  QFont f = w->font();
  f.setBold(true);
  if (pointSize > 0) f.setPointSize(pointSize);
  w->setFont(f);
}

// A table that was never filled has every frequency at 0.
bool TableEmpty(const KitStandardTable& t) {
  // Column 0 holds the frequencies. One nonzero entry makes the table count as filled, whatever
  // the other columns contain.
  for (float f : t.column[0])
    if (f != 0) return false;
  return true;
}

// One port's boxes, so both ports share the display and Apply code.
struct PortBoxes {
  // Boxes fills this struct by position, so the order of the fields is part of its contract: two
  // QLineEdit fields swapped here would still compile and would show one value in the other's box.
  QLineEdit *name, *openOffset, *shortOffset, *openLoss, *shortLoss;
  std::array<QLineEdit*, 4> cap;
  QLineEdit* inductance;
  QRadioButton *male, *female;
  QCheckBox *load, *shortOpen;
};

// Collects the form's members for one port; a port other than 1 gives port 2. The pointers are
// copied from the members, so this may be called only after BuildControls has assigned them.
PortBoxes Boxes(CalKitForm& f, int port) {
  if (port == 1)
    return {
        f.Text1,  f.Text2,   f.Text16,  f.Text18, f.Text19, {f.Text4, f.Text5, f.Text6, f.Text7},
        f.Text13, f.Option2, f.Option1, f.Check1, f.Check4};
  // The numbering does not run parallel to port 1: the open loss is Text21 and the short loss
  // Text20, while port 1 has Text18 and Text19 in rising order.
  return {
      f.Text3,  f.Text8,   f.Text17,  f.Text21, f.Text20, {f.Text9, f.Text10, f.Text11, f.Text12},
      f.Text14, f.Option4, f.Option3, f.Check2, f.Check5};
}

// Box units of the capacitance coefficients: 1e-15 F, 1e-27 F/Hz, ...
constexpr std::array<double, 4> kCapUnit = {1e-15, 1e-27, 1e-36, 1e-45};
// The same powers of ten as kCapUnit, as exponents. KitBoxTextsOf divides by the unit to show a
// coefficient and Apply scales by the exponent to read it back, so the two arrays must change
// together.
constexpr std::array<int, 4> kCapExponent = {-15, -27, -36, -45};
// Used for display alone; Apply reads the inductance box back with a literal exponent of -12,
// which has to agree with this unit.
constexpr double kInductanceUnit = 1e-12;  // pH

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
void ShowModal(QWidget& w) {
  // A host that has set its own ShowModal takes over the modal display; otherwise the platform's
  // modal window is used.
  if (const auto& show = KitModalHost().ShowModal) {
    show(w);
    return;
  }
  platform::controls::ShowModalWindow(w);
}
#endif

// The kit folder as the dialogs' starting folder, when it exists.
std::string KitFolder() {
  // With an error_code, is_directory reports a missing or unreadable folder as false instead of
  // throwing, so the dialog still opens, just without a starting folder.
  std::error_code ec;
  return std::filesystem::is_directory(platform::paths::CalKitsFolder(), ec)
             ? platform::paths::CalKitsFolderText()
             : std::string();
}

}  // namespace

CalKitForm::CalKitForm(QWidget* parent) : QWidget(parent) {
  setObjectName("CalKitForm");
  setWindowTitle(kCaption);
  // A QWidget with a parent would otherwise be drawn inside it; the flag makes it a window of its
  // own that still belongs to the parent.
  if (parent) setWindowFlag(Qt::Window);
  setFont(QFont("DejaVu Sans", 8));
  BuildControls();
  // Comes after BuildControls because the hooks write to the boxes, which have to exist by the
  // time a hook is called.
  InstallStateFileHooks();
  // Form load.
  try {
    // A kit value that cannot be shown is reported in a message, and construction still completes,
    // so the user gets a window from which another kit can be loaded.
    ShowKits();
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, kCaption);
  }
}

CalKitForm::~CalKitForm() {
  // The hook slots outlive the form, so they are emptied here rather than left holding functions
  // for a window that is gone.
  StateRefreshHost().CalKitForm = {};
  FileControlHost()[FileControlWindow::CalKitForm] = {};
}

void CalKitForm::InstallStateFileHooks() {
  // The hooks capture a QPointer, which turns null when the form is destroyed. A copy of a hook
  // that is still held somewhere then does nothing instead of touching a deleted form.
  QPointer<CalKitForm> self(this);
  auto& refresh = StateRefreshHost().CalKitForm;
  refresh.ShowKitName = [self](int port, const std::string& name) {
    if (self) (port == 1 ? self->Text1 : self->Text3)->setText(QString::fromStdString(name));
  };
  // Refreshes the values alone. The short/open and through boxes are not part of ShowPortValues
  // and arrive separately through Push below.
  refresh.ShowKitValues = [self](int port) {
    if (self) self->ShowPortValues(port == 1 ? 1 : 2);
  };
  // The reader sets "Thru data available" and the two short/open boxes
  // (0 clear, 1 ticked, 2 grey); no writer reads them back.
  FileControlHost()[FileControlWindow::CalKitForm].Push = [self](FileControl control, int) {
    if (!self) return;
    const FileControlsState& c = FileControls();
    const auto set = platform::controls::SetBoxState;
    if (control == FileControl::CalKitFormCheck3) set(self->Check3, c.CalKitFormCheck3);
    if (control == FileControl::CalKitFormCheck4) set(self->Check4, c.CalKitFormCheck4);
    if (control == FileControl::CalKitFormCheck5) set(self->Check5, c.CalKitFormCheck5);
  };
}

// Builds both ports with one loop body: the table of names supplies what differs, the controls are
// made as locals, and the end of each pass stores them in the port's members. Boxes and the button
// handlers rely on those members.
void CalKitForm::BuildControls() {
  auto* top = new QVBoxLayout(this);
  const char* sexMaleTip = "Check if connector sex of Standard is male";
  const char* sexFemaleTip = "Check if connector sex of Standard is female";
  const char* offsetTip = "Reference plane offset of open and short circuit Standards";
  const char* openLossTip = "Open standard line loss. Not applicable if Open data available.";
  const char* shortLossTip = "Short standard line loss. Not applicable if Short data available.";
  const char* capTip =
      "Open circuit capacitance coefficient. Not applicable if Open data available";
  const char* lTip = "Short circuit inductance. . Not applicable if Short data available";
  const char* loadTip = "Checked if matched load data is available. Use Kit Editor to change";

  struct Names {
    const char *port, *portText, *kitLabel, *nameBox, *nameTip, *frame, *male, *female, *openLabel,
        *shortLabel, *lossLabel, *openBox, *shortBox, *openLossBox, *shortLossBox, *capFrame;
    std::array<const char*, 4> capLabels, capTexts, capBoxes;
    const char *lFrame, *lLabel, *lBox, *load, *shortOpen, *shortOpenText;
  };
  // Filled by position into Names, whose fields are nearly all plain strings, so an entry out of
  // place compiles and gives a control the wrong name or label.
  const Names names[2] = {
      {"Label3",
       "Port 1",
       "Label1",
       "Text1",
       nullptr,
       "Frame2",
       "Option2",
       "Option1",
       "Label2",
       "Label17",
       "Label19",
       "Text2",
       "Text16",
       "Text18",
       "Text19",
       "Frame3",
       {"Label4", "Label5", "Label6", "Label7"},
       {"C0 (10^-15)", "C1(10^-27)", "C2(10^-36)", "C3(10^-45)"},
       {"Text4", "Text5", "Text6", "Text7"},
       "Frame5",
       "Label15",
       "Text13",
       "Check1",
       "Check4",
       "Short and Open data avaiable"},
      {"Label8",
       "Port 2",
       "Label9",
       "Text3",
       "Name of kit to be used on port 2",
       "Frame1",
       "Option4",
       "Option3",
       "Label10",
       "Label18",
       "Label20",
       "Text8",
       "Text17",
       "Text21",
       "Text20",
       "Frame4",
       {"Label11", "Label12", "Label13", "Label14"},
       {"C0(10^-15)", "C1(10^-27)", "C2(10^-36)", "C3(10^-45)"},
       {"Text9", "Text10", "Text11", "Text12"},
       "Frame6",
       "Label16",
       "Text14",
       "Check2",
       "Check5",
       "Short and Open data available"},
  };

  // Both ports' rows in one grid, so that each frame of port 2 stands
  // under port 1's and the two rows share their widths.
  auto* rows = new QGridLayout;
  // Port p takes row p. The columns are the kit name, the offsets and losses, the capacitances,
  // the inductance, and the data boxes.
  top->addLayout(rows);
  const auto valueBox = platform::controls::HoldOneNumber;
  for (int p = 0; p < 2; ++p) {
    const Names& n = names[p];
    auto* head = new QVBoxLayout;
    rows->addLayout(head, p, 0);
    auto* portLabel = Make<QLabel>(this, n.port, n.portText);
    SetBold(portLabel, 12);
    auto* kitLabel = Make<QLabel>(this, n.kitLabel, "Kit name");
    SetBold(kitLabel);
    auto* nameBox = Make<QLineEdit>(this, n.nameBox, {}, n.nameTip);
    nameBox->setMaxLength(kTextBoxChars);  // what the kit and state files hold
    // Room for a kit name of a few words.
    nameBox->setMinimumWidth(nameBox->fontMetrics().horizontalAdvance(QString(18, QChar('x'))));
    head->addWidget(portLabel);
    head->addWidget(kitLabel);
    head->addWidget(nameBox);
    head->addStretch();

    auto* frame = MakeFrame(this, n.frame, "Kit parameters", true);
    auto* g = new QGridLayout(frame);
    auto* male = Make<QRadioButton>(frame, n.male, "Male", sexMaleTip);
    auto* female = Make<QRadioButton>(frame, n.female, "Female", sexFemaleTip);
    auto* openLabel = Make<QLabel>(frame, n.openLabel, "Open offset (mm)");
    auto* shortLabel = Make<QLabel>(frame, n.shortLabel, "Short offset (mm)");
    auto* lossLabel = Make<QLabel>(frame, n.lossLabel, "Loss (Gohm/s)");
    auto* openBox = Make<QLineEdit>(frame, n.openBox, {}, offsetTip);
    auto* shortBox = Make<QLineEdit>(frame, n.shortBox);
    auto* openLossBox = Make<QLineEdit>(frame, n.openLossBox, {}, openLossTip);
    auto* shortLossBox = Make<QLineEdit>(frame, n.shortLossBox, {}, shortLossTip);
    // Apply leaves the losses alone (a kit or calibration file brings them):
    // the boxes show them and take no typing that would be dropped unsaid.
    openLossBox->setReadOnly(true);
    shortLossBox->setReadOnly(true);
    g->addWidget(male, 0, 0);
    g->addWidget(female, 0, 1);
    g->addWidget(lossLabel, 1, 2);
    g->addWidget(openLabel, 2, 0);
    g->addWidget(openBox, 2, 1);
    g->addWidget(openLossBox, 2, 2);
    g->addWidget(shortLabel, 3, 0);
    g->addWidget(shortBox, 3, 1);
    g->addWidget(shortLossBox, 3, 2);
    for (QLineEdit* box : {openBox, shortBox, openLossBox, shortLossBox}) valueBox(box);
    rows->addWidget(frame, p, 1);

    auto* capFrame = MakeFrame(this, n.capFrame, "Open capacitance coefficients", true);
    auto* gc = new QGridLayout(capFrame);
    std::array<QLabel*, 4> capLabels{};
    std::array<QLineEdit*, 4> capBoxes{};
    for (int i = 0; i < 4; ++i) {
      capLabels[static_cast<size_t>(i)] = Make<QLabel>(
          capFrame, n.capLabels[static_cast<size_t>(i)], n.capTexts[static_cast<size_t>(i)]);
      capBoxes[static_cast<size_t>(i)] =
          Make<QLineEdit>(capFrame, n.capBoxes[static_cast<size_t>(i)], {}, capTip);
      // Two by two, each label over its box.
      gc->addWidget(capLabels[static_cast<size_t>(i)], 2 * (i / 2), i % 2);
      // Integer division picks the pair of rows and the remainder the column: for i = 3 the label
      // goes to row 2, column 1 and its box to row 3, column 1.
      gc->addWidget(capBoxes[static_cast<size_t>(i)], 2 * (i / 2) + 1, i % 2);
      valueBox(capBoxes[static_cast<size_t>(i)]);
    }
    rows->addWidget(capFrame, p, 2);

    auto* lFrame = MakeFrame(this, n.lFrame, "Short inductance", true);
    auto* gl = new QVBoxLayout(lFrame);
    auto* lLabel = Make<QLabel>(lFrame, n.lLabel, "L (pH)");
    auto* lBox = Make<QLineEdit>(lFrame, n.lBox, "0", lTip);
    gl->addWidget(lLabel);
    gl->addWidget(lBox);
    gl->addStretch();
    valueBox(lBox);
    rows->addWidget(lFrame, p, 3);

    auto* data = new QVBoxLayout;
    rows->addLayout(data, p, 4);
    auto* load = Make<QCheckBox>(this, n.load, "Load data available", loadTip);
    load->setLayoutDirection(Qt::RightToLeft);  // text left of the box
    auto* shortOpen = Make<QCheckBox>(this, n.shortOpen, n.shortOpenText);
    data->addWidget(load);
    data->addWidget(shortOpen);

    // Hands the locals to the members. Port 1 also gets the through controls, Check3 and Text15,
    // because a through joins both ports and is shown once.
    if (p == 0) {
      Label3 = portLabel, Label1 = kitLabel, Text1 = nameBox, Frame2 = frame, Option2 = male,
      Option1 = female;
      Label2 = openLabel, Label17 = shortLabel, Label19 = lossLabel, Text2 = openBox,
      Text16 = shortBox;
      Text18 = openLossBox, Text19 = shortLossBox, Frame3 = capFrame;
      Label4 = capLabels[0], Label5 = capLabels[1], Label6 = capLabels[2], Label7 = capLabels[3];
      Text4 = capBoxes[0], Text5 = capBoxes[1], Text6 = capBoxes[2], Text7 = capBoxes[3];
      Frame5 = lFrame, Label15 = lLabel, Text13 = lBox, Check1 = load, Check4 = shortOpen;

      Check3 = Make<QCheckBox>(this, "Check3", "Thru data available",
                               "Checked if Thru data is available. Use Kit Editor to change");
      data->addWidget(Check3);
      // The through's length under its box, in the port 1 row.
      Frame7 = MakeFrame(this, "Frame7", "Thru length (mm)", true);
      auto* gt = new QVBoxLayout(Frame7);
      Text15 = Make<QLineEdit>(Frame7, "Text15", "0.00");
      valueBox(Text15);
      gt->addWidget(Text15);
      data->addWidget(Frame7);
    } else {
      Label8 = portLabel, Label9 = kitLabel, Text3 = nameBox, Frame1 = frame, Option4 = male,
      Option3 = female;
      Label10 = openLabel, Label18 = shortLabel, Label20 = lossLabel, Text8 = openBox,
      Text17 = shortBox;
      Text21 = openLossBox, Text20 = shortLossBox, Frame4 = capFrame;
      Label11 = capLabels[0], Label12 = capLabels[1], Label13 = capLabels[2],
      Label14 = capLabels[3];
      Text9 = capBoxes[0], Text10 = capBoxes[1], Text11 = capBoxes[2], Text12 = capBoxes[3];
      Frame6 = lFrame, Label16 = lLabel, Text14 = lBox, Check2 = load, Check5 = shortOpen;
    }
    data->addStretch();
  }

  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  Command1 =
      Make<QPushButton>(this, "Command1", "Load P1 Kit", "Click to load port 1 kit from disk");
  Command5 =
      Make<QPushButton>(this, "Command5", "Load P2 Kit", "Click to load port 2 kit from disk");
  Command4 = Make<QPushButton>(this, "Command4", "Apply", "Click to apply selected kits");
  Command3 = Make<QPushButton>(this, "Command3", "Close", "Click to exit");
  Command2 = Make<QPushButton>(this, "Command2", "Cal Kit Editor");
  for (QPushButton* b : {Command1, Command5, Command4, Command3, Command2}) {
    SetBold(b);
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }

  // Wraps a handler so that its exceptions end in a message box. Qt does not support exceptions
  // passing out of a slot into its event loop, and Apply and the editor can throw.
  auto guarded = [](auto handler) {
    return [handler] {
      try {
        handler();
      } catch (const std::exception& e) {
        ui::MsgBox(e.what(), ui::vbExclamation, kCaption);
      }
    };
  };
  connect(Command1, &QPushButton::clicked, this, guarded([this] { LoadKit(1); }));
  connect(Command5, &QPushButton::clicked, this, guarded([this] { LoadKit(2); }));
  connect(Command4, &QPushButton::clicked, this, guarded([this] { Apply(); }));
  connect(Command2, &QPushButton::clicked, this, guarded([this] { OpenEditor(); }));
  // Close hides the form without applying. Typed text stays in the boxes and is still there when
  // the form is shown again.
  connect(Command3, &QPushButton::clicked, this, &QWidget::hide);
  // Connected to clicked, not toggled: setChecked does not emit clicked, so filling the boxes from
  // a kit does not run this check, nor does the handler's own unticking call it again.
  connect(Check1, &QCheckBox::clicked, this, [this] { RefuseEmptyLoadTable(1); });
  connect(Check2, &QCheckBox::clicked, this, [this] { RefuseEmptyLoadTable(2); });
}

void CalKitForm::RefuseEmptyLoadTable(int port) {
  // A tick over a port that never had a load table would calibrate against a
  // table of zeros; the box only comes back on by loading a kit that has one.
  QCheckBox* box = port == 1 ? Check1 : Check2;
  const CalKitState& k = CalKit();
  // Only a tick is checked; clearing the box is accepted whatever the table holds.
  if (box->isChecked() && TableEmpty(port == 1 ? k.Kit1MData : k.Kit2MData)) box->setChecked(false);
  update();
}

void CalKitForm::ShowKits() {
  ShowPort(1);
  ShowPort(2);
}

// Turns one port of a kit state into the exact texts the boxes show. ShowPortValues displays them
// and Apply compares the boxes against them to find what the user changed, so a new format here
// serves both at once.
KitBoxTexts KitBoxTextsOf(const CalKitState& kits, int port) {
  const bool p1 = port == 1;
  // CalKitPort wants a state it may write to. The cast is sound as long as this function only
  // reads through the references it gets back.
  const CalKitPortRefs p = CalKitPort(const_cast<CalKitState&>(kits), p1 ? 1 : 2);
  KitBoxTexts t;
  t.name = QString::fromStdString(p.Name);
  t.male = p.Male;
  // Koff belongs to the open and Koff2 to the short, both in metres and shown in millimetres: a
  // Koff of 0.0051234 appears as 5.123.
  t.openOffset = Fmt(static_cast<double>(p.Koff) * 1000, "#0.000");
  t.shortOffset = Fmt(static_cast<double>(p.Koff2) * 1000, "#0.000");
  t.openLoss = Fmt(static_cast<double>(p.OffLoss1), "#0.0");
  t.shortLoss = Fmt(static_cast<double>(p.OffLoss2), "#0.0");
  const std::array<double, 4> cf = {p.CF0, p.CF1, p.CF2, p.CF3};
  // A C0 of 5e-14 F divided by 1e-15 is shown as 50.00.
  for (size_t i = 0; i < 4; ++i) t.cap[i] = Fmt(cf[i] / kCapUnit[i], "#0.00");
  t.inductance = Fmt(p.ShortL / kInductanceUnit, "#0.00");
  // Both flags are needed: a kit marked as having load data whose table was not read shows an
  // empty box.
  t.loadData = p.LoadData && p.LoadTableRead;
  // Stays in place for port 2, for a kit without through data, and when the length cannot be
  // computed.
  t.thruLength = "No data";
  if (p1 && kits.KitThruData) {
    try {
      t.thruLength = Fmt(ThruLengthMm(kits.KitTData), "#0.00");
    } catch (const rt::Error&) {
      // A through whose last two points share a frequency has no length.
    }
  }
  return t;
}

// Writes the texts of the kit in force over whatever is in the port's boxes, so typing that was
// not applied is lost.
void CalKitForm::ShowPortValues(int port) {
  const bool p1 = port == 1;
  const KitBoxTexts t = KitBoxTextsOf(CalKit(), p1 ? 1 : 2);
  const PortBoxes b = Boxes(*this, p1 ? 1 : 2);
  b.name->setText(t.name);
  (t.male ? b.male : b.female)->setChecked(true);
  b.openOffset->setText(t.openOffset);
  b.shortOffset->setText(t.shortOffset);
  b.openLoss->setText(t.openLoss);
  b.shortLoss->setText(t.shortLoss);
  for (size_t i = 0; i < 4; ++i) b.cap[i]->setText(t.cap[i]);
  b.inductance->setText(t.inductance);
  b.load->setChecked(t.loadData);
  if (p1) Text15->setText(t.thruLength);
}

// The full refresh after a load or at start: the values, then the short/open box and, for port 1,
// the through box, which ShowPortValues leaves alone.
void CalKitForm::ShowPort(int port) {
  const CalKitState& k = CalKit();
  const bool p1 = port == 1;
  ShowPortValues(p1 ? 1 : 2);
  Boxes(*this, p1 ? 1 : 2).shortOpen->setChecked(p1 ? k.Kit1ShortOpenData : k.Kit2ShortOpenData);
  if (p1) Check3->setChecked(k.KitThruData);
}

void CalKitForm::LoadKit(int port) {
  const char* title = port == 1 ? "Check kit data. P1 Load kit" : "Check kit data. P2 Load kit";
  ui::FileDialogOptions o;
  o.filter = kKitFileFilter;
  o.filterIndex = 2;  // the second entry, the program's own files
  o.initialDir = KitFolder();
  const auto path = ui::OpenFileDialog(o);
  // No path means the dialog was cancelled; nothing has been touched yet.
  if (!path) return;
  try {
    // All or nothing: a refused file leaves the kit and the boxes as they were.
    LoadKitIntoPort(CalKit(), port, *path);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, title);
    return;
  }
  if (port == 1 && !CalKit().KitThruData) {
    // The one-kit non-insertable kind needs the kit's through.
    const CalWindowHooksState& h = CalWindowHooks();
    // The hooks belong to the calibration window and may be unset, so each is tested before it is
    // called. The kind changes only if the one-kit kind is the one selected.
    if (h.OneKitKindSelected && h.OneKitKindSelected() && h.SelectInsertableKind)
      h.SelectInsertableKind();
  }
  // The loaded kit is already in force without an Apply. Only this port is shown again, so
  // unapplied typing for the other port survives.
  ShowPort(port);
}

void CalKitForm::Apply() {
  // Everything converts first, so an overflowing box changes no kit.
  auto next = std::make_unique<CalKitState>(CalKit());
  CalKitState& k = *next;
  // Sets both flags together, since KitBoxTextsOf shows the box ticked only when both are set.
  k.Kit1LoadData = k.Kit1LoadTableRead = Check1->isChecked();
  if (!Check3->isChecked()) k.KitThruData = false;  // ticking never sets it

  // The boxes show the kit rounded to their formats: a box whose text is
  // still what the kit in force shows keeps the value in force, so an Apply
  // after a load changes only what the user typed.
  const CalKitState& inForce = CalKit();
  // Writes one port's boxes through references into the copy k, while inForce still gives the old
  // values to compare with. Example: a Koff of 0.0051234 shows as 5.123; if that text is untouched
  // the value stays 0.0051234, whereas converting the text would cut it to 0.005123.
  auto takePort = [this, &inForce](int port, std::string& name, float& koff2,
                                   KitOffsetValue& shortDelay, float& koff,
                                   KitOffsetValue& openDelay, bool& male,
                                   std::array<double*, 4> cf, double& shortL) {
    const PortBoxes b = Boxes(*this, port);
    KitBoxTexts shown;
    // If the texts cannot be made, shown keeps its empty strings, and unchanged treats an empty
    // expected text as changed, so each number is converted from its box.
    try {
      shown = KitBoxTextsOf(inForce, port);
    } catch (const rt::Error&) {
      // A value no box can show: every box is taken as typed.
    }
    const auto unchanged = [](const QLineEdit* box, const QString& text) {
      return !text.isEmpty() && box->text() == text;
    };
    name = b.name->text().toStdString();
    if (!unchanged(b.shortOffset, shown.shortOffset)) {
      // The delay is derived from the offset and has to be recomputed with it. Skipping both when
      // the text is unchanged keeps the pair as the kit file gave it.
      koff2 = kitvalues::OffsetMetres(Val(b.shortOffset));
      shortDelay = static_cast<KitOffsetValue>(koff2 / kKitLightSpeed);
    }
    // The open's pair, koff and openDelay, follows the same rule as the short's above.
    if (!unchanged(b.openOffset, shown.openOffset)) {
      koff = kitvalues::OffsetMetres(Val(b.openOffset));
      openDelay = static_cast<KitOffsetValue>(koff / kKitLightSpeed);
    }
    male = b.male->isChecked();
    // Each box is judged by itself, so editing C1 leaves the unrounded C0 alone. A typed 50 in the
    // first box with exponent -15 stands for 5e-14 F.
    for (size_t i = 0; i < 4; ++i)
      if (!unchanged(b.cap[i], shown.cap[i]))
        *cf[i] = TypedTimesPowerOfTen(Val(b.cap[i]), kCapExponent[i]);
    if (!unchanged(b.inductance, shown.inductance))
      shortL = TypedTimesPowerOfTen(Val(b.inductance), -12);
  };
  // The short's offset and delay come before the open's. Both pairs have the same types, so
  // passing them in the other order would compile and swap the standards.
  takePort(1, k.Kit1Name, k.Kit1Koff2, k.Kit1ShortDelay, k.Kit1Koff, k.Kit1OpenDelay, k.Kit1Male,
           {&k.Kit1CF0, &k.Kit1CF1, &k.Kit1CF2, &k.Kit1CF3}, k.Kit1ShortL);
  k.Kit2LoadData = k.Kit2LoadTableRead = Check2->isChecked();
  takePort(2, k.Kit2Name, k.Kit2Koff2, k.Kit2ShortDelay, k.Kit2Koff, k.Kit2OpenDelay, k.Kit2Male,
           {&k.Kit2CF0, &k.Kit2CF1, &k.Kit2CF2, &k.Kit2CF3}, k.Kit2ShortL);
  // A name or model the kit and state files cannot hold changes no kit: a
  // calibration saved with it would not load again.
  for (int port : {1, 2}) {
    // These references point into the copy, so the checks see the values as they would be stored,
    // including the losses, which Apply does not edit. A loss the file readers refuse therefore
    // blocks an Apply too.
    const CalKitPortRefs p = CalKitPort(k, port);
    // An empty answer means no problem. The name is checked first, and the model only if the name
    // passes, so one reason is reported at a time.
    std::string why = KitNameProblem(p.Name);
    // Nor a model the files' readers refuse.
    if (why.empty())
      why = kitvalues::ModelValuesProblem(p.Koff2, p.ShortDelay, p.Koff, p.OpenDelay, p.CF0, p.CF1,
                                          p.CF2, p.CF3, p.ShortL, p.OffLoss2, p.OffLoss1);
    if (!why.empty())
      rt::Raise(rt::ErrInvalidCall, kCaption, "Port " + std::to_string(port) + ": " + why);
  }
  // Puts both ports in force in one step, after everything that can refuse the input. The boxes
  // are not rewritten: a typed 5 stays 5 rather than becoming 5.000, and the next Apply converts
  // it again to the same value.
  CalKit() = k;

  // Other windows show the kit names too and are told here, after the new names are in force. The
  // mixer display receives port 1's name alone.
  const CalWindowHooksState& h = CalWindowHooks();
  if (h.ShowKitNames) h.ShowKitNames(k.Kit1Name, k.Kit2Name);
  if (h.ShowMixerKitName) h.ShowMixerKitName(k.Kit1Name);
}

NewCalKit& CalKitForm::Editor() {
  // Made on first use and kept for later openings. As a child of this form it is deleted with it
  // by Qt.
  if (!editor_) editor_ = new NewCalKit(this);
  return *editor_;
}

void CalKitForm::OpenEditor() {
  NewCalKit& editor = Editor();
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // In this build the editor opens as a modal window; in the other it is shown beside the form,
  // and raise brings it forward if it was already open.
  ShowModal(editor);
#else
  platform::controls::PlaceOverMainWindow(editor);
  editor.show();
  editor.raise();
#endif
}

void CalKitForm::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget has no Escape handling of its own, unlike a QDialog. Going through the Close
  // button keeps both ways out the same.
  if (event->key() == Qt::Key_Escape) {
    Command3->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CalKitForm::closeEvent(QCloseEvent* event) {
  // Hidden, not unloaded: the boxes keep their contents.
  event->ignore();
  hide();
}

namespace {
// TavrinLink keeps one window per client apartment, with its module state.
struct CalKitFormSlot {
  // A QPointer, so that a window deleted elsewhere reads as null and CalKitFormWindow makes a new
  // one instead of returning a dangling reference.
  QPointer<CalKitForm> window;
};
}  // namespace

CalKitForm& CalKitFormWindow() {
  QPointer<CalKitForm>& window = platform::ModuleState<CalKitFormSlot>().window;
  // Created on the first request, which also installs the form's hooks; later requests get the
  // same window with its contents.
  if (!window) window = new CalKitForm;
  return *window;
}

void ShowCalKitForm() {
  CalKitForm& form = CalKitFormWindow();
  // Placed before show, so the window appears at its final position. The raise and activate calls
  // matter when it is already open behind another window.
  platform::controls::PlaceOverMainWindow(form);
  form.show();
  form.raise();
  form.activateWindow();
}

CalKitModalHost& KitModalHost() {
  // One host for the whole process, unlike the form, which is kept per module state. ShowModal
  // reads it at each call, so a hook set later still takes effect.
  static CalKitModalHost& host = *new CalKitModalHost;  // never destroyed: see HACKING, statics
  return host;
}
