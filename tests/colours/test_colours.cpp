// The colour scheme on the program's windows (Form1::SetDefaultScheme as the
// state files call it), the Colours window through its own controls, the
// one back-colour painter and the print colour swap.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/CalKitForm.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/NewCalKit.h"
#include "graph/Colours.h"
#include "graph/LabelGraphics.h"
#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "limits/NewLimitsSet.h"
#include "link/DemoSelect.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "mainwindow/colourscheme.h"
#include "mainwindow/notices.h"
#include "platform/formcontrols.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/qt_app.h"
#include "trace/trace.h"

namespace {

namespace ui = platform::ui;
using platform::controls::BackColour;

// OleColor packs blue, green, red from the high byte down, so 0x203040 is red 0x40, green 0x30,
// blue 0x20. These three fill slots 8, 9 and 10 of kDark.
constexpr OleColor kBack = 0x203040;
constexpr OleColor kButton = 0x506070;
constexpr OleColor kActive = 0x0080C0;
// Slot n sits at index n - 1. All ten values differ, so a control painted from the wrong slot
// fails its comparison.
constexpr std::array<OleColor, 10> kDark = {0x202020, 0x606060, 0x00FFFF, 0xFF00FF, 0xFFFFFF,
                                            0xC0C0C0, 0x0000FF, kBack,    kButton,  kActive};

// Takes a copy, so a later change to a slot does not alter a result already held.
std::array<OleColor, 10> Slots() {
  std::array<OleColor, 10> s{};
  for (int i = 1; i <= 10; ++i) s[static_cast<size_t>(i - 1)] = ColourSlot(i);
  return s;
}
void SetSlots(const std::array<OleColor, 10>& s) {
  for (int i = 1; i <= 10; ++i) ColourSlot(i) = s[static_cast<size_t>(i - 1)];
}

// No "BackColor": a control the scheme has not touched.
bool Untouched(const QWidget& w) { return !w.property("BackColor").isValid(); }

// The search covers hidden windows too, which is what the scheme's windows are when first made.
// Returns null if no window has the name, and the tests use that to prove a window does not exist
// yet.
QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name) return w;
  return nullptr;
}

// Gives each test a fresh Form1, a one-graph S11 sweep and the kDark slots, with dialogs answered
// by script. Windows other than Form1 and Colours are not freed here, so a test that shows one has
// to hide it again.
class ColourScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::App();
    // The shared state is reset before Form1 is built, so the form starts from fresh values and
    // not from what an earlier test left.
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<MainWindowState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<GraphPlotState>();
    platform::ResetModuleState<DisplayColourState>();
    platform::ResetModuleState<GraphEngineHooks>();
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<CaptionEditState>();
    platform::ResetModuleState<TraceState>();
    platform::ResetModuleState<CorrectedDataState>();
    // A dialog that no test has scripted an answer for becomes a test failure that names it.
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    form = std::make_unique<Form1>();
    form->show();  // the graph picture takes its size
    SweepPlanState& plan = Plan();
    plan.NumPoints = 51;
    plan.FreqStart = 1e6;
    plan.FreqStep = 1e7;
    // 51 points span 50 steps, so the sweep runs from 1 MHz to 501 MHz.
    plan.FreqStop = plan.FreqStart + 50 * plan.FreqStep;
    Graphs().DisplayLayout = "one";
    GraphSettings& g = Graphs().GraphSetup(1);
    g.Parameter = "S11";
    g.Format = "LogMag";
    g.Units = "dB";
    g.Scale = 10;
    g.RefPosition = 2;
    // A real part that is not zero keeps the LogMag trace finite, since the logarithm of zero has
    // no value.
    for (auto& re : CorrectedData().S11Re) re = 0.1;
    // Has to follow the resets above, so that kDark is what each test starts from.
    SetSlots(kDark);
  }
  // The form goes first, while the scripted dialogs still exist. Colours is deleted only if
  // loaded, as FirstCallCreatesMissingWindowsHidden needs it absent at its start.
  void TearDown() override {
    form.reset();
    if (Colours* c = ColoursWindowIfLoaded()) delete c;
    Sweep().SweepRunning = false;
  }
  // What the state file's refresh calls.
  void Scheme() { StateFileHost().SetDefaultScheme(); }

  // Marks the picture where no redraw leaves anything.
  void MarkPicture() {
    // Green is not among the kDark colours, so the mark cannot be mistaken for one of them. The
    // ASSERT returns from this helper only; the calling test carries on after a failure.
    PicGraph().PSet(1, 1, 0x00FF00);
    ASSERT_EQ(platform::RgbToOle(PicGraph().Image().pixel(1, 1)), 0x00FF00);
  }
  // Works only after MarkPicture: the picture counts as redrawn once the pixel at (1, 1) is no
  // longer the green mark.
  bool PictureRedrawn() { return platform::RgbToOle(PicGraph().Image().pixel(1, 1)) != 0x00FF00; }

  std::unique_ptr<Form1> form;
  // Shares its name with the namespace alias. A name before :: is looked up among namespaces and
  // types only, so ui::vbOK and ui.backend both work inside the tests.
  ui::ScriptedScope ui;
};

// The windows the scheme paints, in its order (43).
const std::vector<std::string> kSchemeOrder = {
    "Form1",        "AdjMarkers",       "AMtoPM",       "Calibration",   "ThruCalForm",
    "ShortCal",     "MatchCal",         "CalKitForm",   "Colours",       "CompareDataForm",
    "DemoSelect",   "DiagnosticsTests", "DisplayPara",  "EepromBk",      "EepromRest",
    "EnhancePara",  "FreqGen",          "HardwareInfo", "Iso_Info",      "IsoMethod",
    "LabelGraphics", "LoadMeas",        "MarkersSet",   "MemoryPara",    "MixerForm0",
    "MixerForm1",   "MixerForm2",       "MixerForm3",   "IFCable_Loss",  "NewCalKit",
    "NewLimitsSet", "OpenCal",          "P1dBForm",     "SaveKit",       "SaveMeas",
    "SelectInstrument", "ShuttingDown", "SweepStopping", "TDR_Freq_settings", "TDR_Opts",
    "Updating",     "Updating2",        "Updating3"};
// Windows that nothing in the program shows, so it does not build them.
const std::vector<std::string> kNotBuilt = {"IsoMethod", "SaveKit", "SweepStopping", "Updating3"};

// The order in which windows first take a new palette.
class PaintOrder : public QObject {
 public:
  // A filter on the application object sees the events of every widget, so no window has to be
  // registered and windows made later are covered too.
  PaintOrder() { qApp->installEventFilter(this); }
  ~PaintOrder() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::PaletteChange)
      if (auto* w = qobject_cast<QWidget*>(o)) {
        // A child that inherits the palette gets the event as well, so it is credited to its
        // top-level window. Only the first event of each window adds a name.
        const std::string name = w->window()->objectName().toStdString();
        // Unnamed pop-ups of a window (a preview) are not windows of the list.
        if (!name.empty() && std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
      }
    // False lets the event go on to its widget; true would swallow the palette change being
    // watched.
    return false;
  }
  std::vector<std::string> order;
};

// The first pass creates the windows, so that palette events from building them do not mix with
// the order being measured. Both colours then change because Qt sends no PaletteChange for an
// equal palette: ShortCal and MatchCal take only the button colour, so a new slot 8 alone would
// leave them out of the list.
TEST_F(ColourScheme, ReachesEveryWindowInItsOrder) {
  Scheme();  // every window exists now, in the colours above
  ColourSlot(8) = 0x102030;
  ColourSlot(9) = 0x405060;
  std::vector<std::string> order;
  {
    // The inner scope removes the filter before the checks start, so the order has to be copied
    // out first.
    PaintOrder watch;
    Scheme();
    order = watch.order;
  }
  std::vector<std::string> expected;
  // Leaves 39 names: the 43 of the scheme less the 4 that are not built. The order of the rest is
  // kept, and the comparison also fails if one of those 4 turns up.
  for (const std::string& name : kSchemeOrder)
    if (std::find(kNotBuilt.begin(), kNotBuilt.end(), name) == kNotBuilt.end())
      expected.push_back(name);
  EXPECT_EQ(order, expected);
  for (const std::string& name : expected) {
    QWidget* w = name == "Form1" ? form.get() : TopLevel(name.c_str());
    ASSERT_NE(w, nullptr) << name;
    if (name != "Form1") {
      EXPECT_FALSE(w->isVisible()) << name;  // created hidden
    }
    // In these two windows the scheme colours buttons and leaves the window itself alone, so the
    // proof that they were reached is on Command1.
    if (name == "ShortCal" || name == "MatchCal") {
      EXPECT_EQ(BackColour(*w->findChild<QWidget*>("Command1")), 0x405060) << name;
      EXPECT_TRUE(Untouched(*w)) << name;
    } else {
      EXPECT_EQ(BackColour(*w), 0x102030) << name;
      // The recorded BackColor and the palette Qt draws with are separate, so both are checked:
      // 0x102030 must come out as red 0x30, green 0x20, blue 0x10.
      EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10)) << name;
    }
  }
  // The menu bar and the status bar keep their own colours.
  EXPECT_TRUE(Untouched(*form->menuBar()));
  EXPECT_TRUE(Untouched(*form->StatusBar1));
}

// The first three stand for slots 8, 9 and 10. None means that the scheme must not touch the
// control, which is stricter than the control having some other colour.
enum class Want { Back, Button, Active, None };
struct ControlRow {
  // Becomes the test's name through INSTANTIATE_TEST_SUITE_P, so it must be unique and hold only
  // letters, digits and underscores.
  const char* label;
  const char* window;   // top-level objectName
  const char* control;  // nullptr: the window itself
  Want want;
};

// The None rows matter as much as the others: in ShortCal, Command1 and Command2 take the button
// colour while Command3 must stay as it is.
const ControlRow kControls[] = {
    {"Form1Window", "Form1", nullptr, Want::Back},
    {"Form1Frame", "Form1", "Measurement", Want::Back},
    {"Form1SetFrame", "Form1", "SetParameters", Want::Back},
    {"Form1Option", "Form1", "AverOff", Want::Back},
    {"Form1Trigger", "Form1", "ManTrigger", Want::Back},
    {"Form1ManTrig", "Form1", "ManTrigButton", Want::Button},
    {"Form1SetCal", "Form1", "SetCal", Want::Button},
    {"Form1LimiLines", "Form1", "LimiLines", Want::Button},
    {"Form1Start", "Form1", "StartMeasurement", Want::Button},
    {"Form1Stop", "Form1", "StopMeasurement", Want::Active},
    {"Form1Picture", "Form1", "PicGraph", Want::None},
    {"Form1StatusBar", "Form1", "StatusBar1", Want::None},
    {"Form1Panel", "Form1", "Panel3", Want::None},
    {"ShortCalWindow", "ShortCal", nullptr, Want::None},
    {"ShortCalFrame", "ShortCal", "Frame1", Want::None},
    {"ShortCalCommand1", "ShortCal", "Command1", Want::Button},
    {"ShortCalCommand2", "ShortCal", "Command2", Want::Button},
    {"ShortCalCommand3", "ShortCal", "Command3", Want::None},
    {"MatchCalCommand1", "MatchCal", "Command1", Want::Button},
    {"MatchCalWindow", "MatchCal", nullptr, Want::None},
    {"EnhanceCheck5", "EnhancePara", "Check5", Want::None},
    {"EnhanceText7", "EnhancePara", "Text7", Want::None},
    {"EnhanceWindow", "EnhancePara", nullptr, Want::Back},
    {"UpdatingWindow", "Updating", nullptr, Want::Back},
    {"UpdatingFrame", "Updating", "Frame1", Want::Back},
    {"UpdatingMessage", "Updating", "Label1", Want::None},
    {"LabelShow", "LabelGraphics", "Check3", Want::Back},
    {"LabelAdd", "LabelGraphics", "Command1", Want::Button},
    {"LabelText", "LabelGraphics", "Text1", Want::None},
    {"LabelList", "LabelGraphics", "LabList", Want::None},
    {"LimitsTabs", "NewLimitsSet", "SSTab1", Want::Back},
    {"KitChart", "NewCalKit", "NTGraph1", Want::Back},
    {"ColoursFrame", "Colours", "Frame1", Want::Back},
    {"ColoursSwatch10", "Colours", "Picture10", Want::Active},
    {"ColoursSwatch9", "Colours", "Picture9", Want::Button},
};

class SchemeControls : public ColourScheme, public ::testing::WithParamInterface<ControlRow> {};

// Each row runs with its own fixture, so kDark is in force and the sweep is stopped. That is why
// StartMeasurement is expected in the button colour and StopMeasurement in the active one.
TEST_P(SchemeControls, TakeTheirColour) {
  const ControlRow& row = GetParam();
  Scheme();
  QWidget* window = nullptr;
  if (std::string(row.window) == "Form1") window = form.get();
  else if (std::string(row.window) == "NewCalKit") window = &CalKitFormWindow().Editor();
  else window = TopLevel(row.window);
  ASSERT_NE(window, nullptr) << row.window;
  // findChild searches the whole tree below the window, so a control inside a frame is found by
  // its own name.
  QWidget* w = row.control ? window->findChild<QWidget*>(row.control) : window;
  // With a null control w is the window, already checked above, so the message never streams a
  // null pointer.
  ASSERT_NE(w, nullptr) << row.control;
  switch (row.want) {
    case Want::Back: EXPECT_EQ(BackColour(*w), kBack); break;
    case Want::Button: EXPECT_EQ(BackColour(*w), kButton); break;
    case Want::Active: EXPECT_EQ(BackColour(*w), kActive); break;
    case Want::None: EXPECT_TRUE(Untouched(*w)) << BackColour(*w); break;
  }
  // Checks that the colour really reached the palette and was not just recorded in the property.
  if (row.want == Want::Back || row.want == Want::Button) {
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor::fromRgb(platform::OleToRgb(BackColour(*w))));
  }
}

INSTANTIATE_TEST_SUITE_P(Rule, SchemeControls, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.label); });

// The two buttons swap colours: the active colour is on Start during a sweep and on Stop
// otherwise. Running comes first, so the second pass also shows that the swap is undone.
TEST_F(ColourScheme, StartAndStopFollowTheSweep) {
  for (const bool running : {true, false}) {
    Sweep().SweepRunning = running;
    Scheme();
    EXPECT_EQ(BackColour(*form->StartMeasurement), running ? kActive : kButton);
    EXPECT_EQ(BackColour(*form->StopMeasurement), running ? kButton : kActive);
  }
}

// Opening the dialog marks its button with the active colour, and a scheme pass must clear the
// mark even though the dialog is still open.
TEST_F(ColourScheme, OpenDialogsButtonGoesBackToButtonColour) {
  form->SetEnhancement->click();
  ASSERT_EQ(BackColour(*form->SetEnhancement), kActive);
  Scheme();
  EXPECT_EQ(BackColour(*form->SetEnhancement), kButton);
  // TearDown does not hide this window, and ReachesEveryWindowInItsOrder expects it hidden.
  EnhanceParaWindow().hide();
}

TEST_F(ColourScheme, ChangesNoSlotAndDoesNotRedraw) {
  // The graph is drawn first and marked afterwards, because drawing would wipe the mark. The mark
  // must then survive the scheme.
  RedrawGraphs(true);
  MarkPicture();
  Scheme();
  EXPECT_EQ(Slots(), kDark);
  EXPECT_FALSE(PictureRedrawn());
}

TEST_F(ColourScheme, FirstCallCreatesMissingWindowsHidden) {
  // An earlier test may have left this window behind, so it is removed to force the scheme to
  // create it again.
  delete &LabelGraphicsWindow();
  ASSERT_EQ(TopLevel("LabelGraphics"), nullptr);
  ASSERT_EQ(ColoursWindowIfLoaded(), nullptr);
  Scheme();
  for (const char* name : {"LabelGraphics", "Colours"}) {
    QWidget* w = TopLevel(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_FALSE(w->isVisible()) << name;
    EXPECT_EQ(BackColour(*w), kBack) << name;
  }
}

TEST_F(ColourScheme, DemoSelectTakesTheSchemeWhenMade) {
  DemoSelect chooser;
  // Paints the instance passed in under the rules for that name, so a local chooser can be checked
  // without a full scheme pass.
  PaintSchemeOn("DemoSelect", chooser);
  EXPECT_EQ(BackColour(chooser), kBack);
  EXPECT_EQ(BackColour(*chooser.Frame1), kBack);
  EXPECT_EQ(BackColour(*chooser.Option(1)), kBack);
  EXPECT_TRUE(Untouched(*chooser.Option(4)));
  EXPECT_EQ(BackColour(*chooser.Command1), kButton);
}

// Replaces the application's palette, which all later tests share, so the old one is put back at
// the end.
TEST(BackColourPainter, SystemColoursFollowTheDesktop) {
  kxtest::App();
  const QPalette saved = QGuiApplication::palette();
  QPalette theme = saved;
  theme.setColor(QPalette::Base, QColor(0x12, 0x34, 0x56));
  theme.setColor(QPalette::Button, QColor(0x65, 0x43, 0x21));
  QGuiApplication::setPalette(theme);
  QWidget w;
  // The high bit marks a system colour and the low byte is its index. Index 5 must resolve to the
  // desktop's Base role and index 15 to its Button role.
  platform::controls::PaintBackColour(w, static_cast<OleColor>(0x80000005));  // window background
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  platform::controls::PaintBackColour(w, static_cast<OleColor>(0x8000000F));  // button face
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0x65, 0x43, 0x21));
  // An index the desktop has no role for: the standard value.
  platform::controls::PaintBackColour(w, static_cast<OleColor>(0x8000001A));
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0x00, 0x66, 0xCC));
  // The property keeps the system value as given, not the colour it resolved to.
  EXPECT_EQ(BackColour(w), static_cast<OleColor>(0x8000001A));
  // A push button is drawn with the Button role rather than Window, so the painter has to set that
  // one as well. 0x0000FF is pure red in this byte order.
  QPushButton b;
  platform::controls::PaintBackColour(b, 0x0000FF);
  EXPECT_EQ(b.palette().color(QPalette::Button), QColor(255, 0, 0));
  QGuiApplication::setPalette(saved);
}

// ------------------------------------------------------------ Colours window

void ClickSwatch(Colours& window, int slot) {
  // sendEvent delivers the press at once, so the pick is finished when this returns. The dialog's
  // answer must therefore be scripted before the call. The swatch need not be visible.
  QWidget* swatch = window.Picture(slot);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), swatch->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(swatch, &press);
}

TEST_F(ColourScheme, MenuOpensTheWindowLoadedFromTheSlots) {
  // Set before the window is made, because the tick box takes its state from it then.
  DisplayColours().PrintWithDefaultColours = false;
  form->SetColour->trigger();
  Colours& window = ColoursWindow();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Set Main Display Colours");
  for (int slot = 1; slot <= 10; ++slot)
    EXPECT_EQ(BackColour(*window.Picture(slot)), kDark[static_cast<size_t>(slot - 1)]) << slot;
  EXPECT_FALSE(window.Check1->isChecked());
  window.Check1->click();
  EXPECT_TRUE(DisplayColours().PrintWithDefaultColours);
  // Command2 only hides the window: the same object is still loaded afterwards. The close box,
  // tried next, destroys it.
  window.Command2->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(ColoursWindowIfLoaded(), &window);
  window.show();
  window.close();  // the close box destroys it
  // Outside an event loop a deferred delete stays queued, so it is delivered by hand. The window
  // reference must not be used after this line.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ColoursWindowIfLoaded(), nullptr);
}

// One outcome of the colour dialog for slot 2, with the value the slot must hold afterwards. When
// fails is set, chosen is not used.
struct PickCase {
  const char* label;
  std::optional<int32_t> chosen;  // nullopt: cancelled
  bool fails;
  OleColor slotAfter;
};

class Picks : public ColourScheme, public ::testing::WithParamInterface<PickCase> {};

TEST_P(Picks, OnlyAChosenColourChangesTheSlot) {
  const PickCase& c = GetParam();
  Colours& window = ColoursWindow();
  // An earlier pick that a failed one must not apply again.
  ui.backend.AnswerColour(0x123456);
  ClickSwatch(window, 4);
  ASSERT_EQ(ColourSlot(4), 0x123456);
  if (c.fails) {
    // A failing dialog is followed by an error message, so two answers are queued: the error
    // first, then the OK for its message box.
    ui.backend.AnswerColourError(5, "Invalid procedure call or argument");
    ui.backend.AnswerMsgBox(ui::vbOK);
  } else {
    ui.backend.AnswerColour(c.chosen);
  }
  // The first pick has already redrawn the graph, so it is drawn and marked afresh to test the
  // second pick alone.
  RedrawGraphs(true);
  MarkPicture();
  ClickSwatch(window, 2);
  EXPECT_EQ(ColourSlot(2), c.slotAfter);
  EXPECT_EQ(BackColour(*window.Picture(2)), c.slotAfter);
  // kDark[1] is slot 2, 0x606060. No case picks that same value, so a different colour always
  // means that a pick was accepted.
  const bool changed = c.slotAfter != kDark[1];
  EXPECT_EQ(PictureRedrawn(), changed);
  const std::vector<std::string> messages = ui.backend.ShownMessages();
  if (c.fails) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error 5 selecting color.\nInvalid procedure call or argument");
    EXPECT_EQ(ui.backend.Shown().back().title, "Error");
    // The mask 0x70 keeps only the icon bits of the message box style, so the button choice does
    // not affect the comparison.
    EXPECT_EQ(ui.backend.Shown().back().style & 0x70, ui::vbExclamation);
  } else {
    EXPECT_TRUE(messages.empty());
  }
  // Holds the colour picked, or -1 if there was none. After a cancel or an error it must be -1 and
  // not the 0x123456 left by the earlier pick.
  EXPECT_EQ(DisplayColours().ColourPickIndex, changed ? c.slotAfter : -1);
}

// Black is the edge case: its value 0 is a real choice and must not be taken for a cancel.
INSTANTIATE_TEST_SUITE_P(
    Dialog, Picks,
    ::testing::Values(PickCase{"Cancelled", std::nullopt, false, kDark[1]},
                      PickCase{"Failed", std::nullopt, true, kDark[1]},
                      PickCase{"White", 0x00FFFFFF, false, 0x00FFFFFF},
                      PickCase{"Black", 0, false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ColourScheme, DialogOpensOnTheSlotsColour) {
  Colours& window = ColoursWindow();
  for (const int slot : {2, 9}) {
    const OleColor before = ColourSlot(slot);
    // Cancelling leaves the slot unchanged; only the colour the dialog opened with matters here.
    ui.backend.AnswerColour(std::nullopt);
    ClickSwatch(window, slot);
    const ui::ShownDialog& shown = ui.backend.Shown().back();
    ASSERT_EQ(shown.kind, ui::ShownDialog::Colour);
    // For a colour dialog the style field carries the starting colour, 0x606060 for slot 2 and
    // 0x506070 for slot 9.
    EXPECT_EQ(shown.style, before) << slot;
  }
}

// Slots 1 to 7 colour the graph, so a pick there redraws it and leaves the windows alone. Slots 8
// to 10 also run the scheme over the windows.
TEST_F(ColourScheme, GraphSlotsRedrawOnlyWindowSlotsRepaintTheWindows) {
  Colours& window = ColoursWindow();
  for (int slot = 1; slot <= 10; ++slot) {
    SCOPED_TRACE(slot);
    platform::controls::PaintBackColour(*form, 0x010101);  // what no scheme leaves
    RedrawGraphs(true);
    MarkPicture();
    // Adding the slot number gives each pick its own colour: slot 8 becomes 0x0A0B14 and slot 9
    // becomes 0x0A0B15.
    ui.backend.AnswerColour(0x0A0B0C + slot);
    ClickSwatch(window, slot);
    EXPECT_TRUE(PictureRedrawn());
    const OleColor formBack = BackColour(*form);
    if (slot <= 7) {
      EXPECT_EQ(formBack, 0x010101);
    } else {
      // Slots 9 and 10 do not change the background, but their scheme pass still replaces the
      // 0x010101 on the form with the value picked for slot 8.
      EXPECT_EQ(formBack, DisplayColours().BackgroundColour);
    }
    if (slot == 9) {
      EXPECT_EQ(BackColour(*form->SetCal), 0x0A0B0C + 9);
    }
  }
  // The graph picture shows the new background.
  EXPECT_EQ(platform::RgbToOle(PicGraph().Image().pixel(PicGraph().Width() - 2, PicGraph().Height() - 2)),
            0x0A0B0C + 1);
}

TEST_F(ColourScheme, SetDefaultsLeavesThePrintTickAlone) {
  DisplayColours().PrintWithDefaultColours = false;
  Colours& window = ColoursWindow();
  RedrawGraphs(true);
  MarkPicture();
  window.Command1->click();
  std::array<OleColor, 10> defaults{};
  // The target holds ten values, so kDefaultColours must not have more than that.
  std::copy(kDefaultColours.begin(), kDefaultColours.end(), defaults.begin());
  EXPECT_EQ(Slots(), defaults);
  for (int slot = 1; slot <= 10; ++slot)
    EXPECT_EQ(BackColour(*window.Picture(slot)), defaults[static_cast<size_t>(slot - 1)]);
  EXPECT_FALSE(DisplayColours().PrintWithDefaultColours);
  EXPECT_FALSE(window.Check1->isChecked());
  EXPECT_EQ(BackColour(*form), static_cast<OleColor>(0x80000005));  // the scheme ran
  EXPECT_TRUE(PictureRedrawn());
}

TEST_F(ColourScheme, FileLoadShowsEveryCurrentSlotInTheSwatches) {
  // Made before the slots change, so its swatches hold the kDark colours and only the scheme can
  // bring in the new ones. One window slot and one graph slot are tried, as the swatches must
  // follow both kinds.
  Colours& window = ColoursWindow();
  ColourSlot(10) = 0x00A0A0;
  ColourSlot(3) = 0x0000A0;
  Scheme();  // as the Load commands do after a load
  EXPECT_EQ(BackColour(*window.Picture(10)), 0x00A0A0);
  EXPECT_EQ(BackColour(*window.Picture(3)), 0x0000A0);
}

TEST(PrintColourSwap, RestoresEverySlotExactly) {
  // Clears any save left by an earlier test, so that the first call below really is a restore
  // without a save and must change nothing.
  platform::ResetModuleState<DisplayColourState>();
  SetSlots(kDark);
  SwapPrintColours(0);  // a restore without a save
  EXPECT_EQ(Slots(), kDark);
  // 1 saves the current slots and puts the defaults in their place; 0 brings the saved ones back.
  SwapPrintColours(1);
  std::array<OleColor, 10> defaults{};
  std::copy(kDefaultColours.begin(), kDefaultColours.end(), defaults.begin());
  EXPECT_EQ(Slots(), defaults);
  SwapPrintColours(0);
  EXPECT_EQ(Slots(), kDark);
}

TEST_F(ColourScheme, LooksInDarkAndDefaultColours) {
  // Runs only when the variable is set. It writes pictures for a person to look at and compares
  // nothing.
  const char* look = std::getenv("KX_LOOK_DIR");
  if (!look) GTEST_SKIP() << "KX_LOOK_DIR names where the pictures go";
  form->show();
  RedrawGraphs(true);
  // Dark has to come first, because SetDefaultColours overwrites the kDark slots from SetUp.
  for (const bool dark : {true, false}) {
    if (!dark) SetDefaultColours();
    Scheme();
    RedrawGraphs(true);
    const QString tag = dark ? "dark" : "default";
    EnhanceParaWindow().show();
    NewLimitsSetWindow().show();
    // Lets the newly shown windows handle their pending layout and paint events before they are
    // grabbed.
    QApplication::processEvents();
    form->grab().save(QString("%1/main-%2.png").arg(look, tag));
    EnhanceParaWindow().grab().save(QString("%1/enhance-%2.png").arg(look, tag));
    NewLimitsSetWindow().grab().save(QString("%1/limits-%2.png").arg(look, tag));
  }
  // Hidden again for the tests that expect every window but Form1 to be out of sight.
  EnhanceParaWindow().hide();
  NewLimitsSetWindow().hide();
}

}  // namespace
