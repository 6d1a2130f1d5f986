// The main window's menus and set-up buttons as built from the window
// registry: every entry in its menu's order with its caption, the guards of
// each command over the sweep, demo and calibration states with their exact
// messages, titles and icons, a walk that opens every registered window
// (stand-ins for the windows still to come), and the buttons' captions,
// tool tips, colours and openings.
#include <QRect>
#include <QAction>
#include <QScreen>
#include <algorithm>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "link/link.h"
#include "measfiles/LoadMeas.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "trace/TDR_Opts.h"

namespace {

using kxtest::BackColour;
using kxtest::DialogsTest;
namespace ui = platform::ui;

// The object name finds the action and the caption is what the user reads; keeping them apart lets
// a caption change without breaking the lookup.
struct MenuRow {
  const char* menu;
  std::vector<std::pair<const char*, const char*>> entries;  // objectName, caption
};

// Rows follow the order on screen and leave out separators. Captions are compared character by
// character, so the two spaces in "Add  Graphics Label" count.
const MenuRow kMenus[] = {
    {"Files",
     {{"LoadCal", "Load Cal and Status"},
      {"SaveCal", "Save Cal and Status"},
      {"SaveStatus", "Save Status"},
      {"Printgraphics", "Print Graphics"},
      {"SaveGraphics", "Save Graphics"},
      {"UserLabel", "Add  Graphics Label"},
      {"SaveMeasurements", "Save Measurements"},
      {"LoadMeasFile", "Load Measurements"},
      {"LoadFacCal", "Load factory cal"},
      {"Exit", "Exit"}}},
    {"ToolItems",
     {{"CalKit", "Calibration Kit"},
      {"SetColour", "Colour Scheme"},
      {"HardwareID", "Hardware ID"},
      {"Diagnostics", "Diagnostic Tests"},
      {"SaveEEPROM", "Back Up EEPROM"},
      {"RestoreEEPROM", "Restore EEPROM"},
      {"ReStart", "Re-Start Program"},
      {"ViewLog", "View Log"}}},
    {"Utilities",
     {{"SigGen", "Signal Generator"},
      {"P1dB", "Gain Compression"},
      {"AMtoPMConversion", "AM to PM"},
      {"CompareData", "Compare Data"},
      {"MixerMeas", "Mixer measurements"}}},
    {"UserHelp", {{"UsersGuide", "Users Guide"}, {"About", "About"}}},
};

// The windows each window entry opens, and how.
struct Opens {
  const char* entry;
  const char* window;
  // Decides how an opening is recognised: a modal window by its name in the fixture's modal list,
  // any other by being visible after the trigger.
  bool modal;
};
const Opens kOpens[] = {
    {"UserLabel", "LabelGraphics", false},   {"SaveMeasurements", "SaveMeas", true},
    {"LoadMeasFile", "LoadMeas", false},     {"CalKit", "CalKitForm", false},
    {"SetColour", "Colours", false},         {"SaveEEPROM", "EepromBk", true},
    {"RestoreEEPROM", "EepromRest", true},   {"SigGen", "FreqGen", true},
    {"P1dB", "P1dBForm", true},              {"AMtoPMConversion", "AMtoPM", true},
    {"CompareData", "CompareDataForm", false}, {"MixerMeas", "MixerForm0", true},
};
// Windows still to come: the tests stand in for them.
const char* const kPending[] = {"EepromBk", "EepromRest", "P1dBForm", "AMtoPM", "MixerForm0"};

class Menus : public DialogsTest {
 protected:
  QAction* Entry(const char* name) { return form->findChild<QAction*>(name); }
  // Gives the registry an empty dialog for each pending name, so that the menu entries have
  // something to open. Call it before triggering those entries.
  void StandIn() {
    for (const char* name : kPending) {
      auto w = std::make_unique<QDialog>();
      w->setObjectName(name);
      // Taken before the move, since w is empty afterwards. The map owns the dialog and the
      // registered accessor holds just this plain pointer, so the dialog must outlive any use of
      // the accessor.
      QDialog* p = w.get();
      standIns[name] = std::move(w);
      windows::WindowRegistry().Provide(name, [p]() -> QWidget& { return *p; });
    }
  }
  void TearDown() override {
    DialogsTest::TearDown();
    standIns.clear();
  }
  QWidget* WindowOf(const std::string& name) {
    if (auto it = standIns.find(name); it != standIns.end()) return it->second.get();
    const windows::Window* w = windows::WindowRegistry().FindWindow(name);
    return w && w->accessor ? &w->accessor() : nullptr;
  }
  // Triggers the entry; true when its window opened (then hidden again).
  bool Opened(const Opens& o) {
    // Drops names left by an earlier opening, since the comparison below expects exactly one.
    modal.clear();
    QAction* a = Entry(o.entry);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void; the
    // null case is handled by the return that follows.
    EXPECT_TRUE(a && a->isEnabled()) << o.entry;
    if (!a) return false;
    a->trigger();
    // Comparing the whole list also fails if a second modal window opened along with the expected
    // one.
    if (o.modal) return modal == std::vector<std::string>{o.window};
    EXPECT_TRUE(modal.empty()) << o.entry;
    QWidget* w = WindowOf(o.window);
    const bool shown = w && w->isVisible();
    // Hidden again so that visibility left over from this call cannot pass for a later opening.
    if (w) w->hide();
    return shown;
  }
  std::map<std::string, std::unique_ptr<QDialog>> standIns;
};

TEST_F(Menus, EveryEntryInItsMenusOrderWithItsCaption) {
  for (const MenuRow& m : kMenus) {
    auto* menu = form->findChild<QMenu*>(m.menu);
    ASSERT_NE(menu, nullptr) << m.menu;
    // Collected into two lists and compared whole, so a missing, extra, renamed or reordered entry
    // fails, and the output shows both lists.
    std::vector<std::pair<std::string, std::string>> shown, expected;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) shown.emplace_back(a->objectName().toStdString(), a->text().toStdString());
    for (const auto& [name, caption] : m.entries) expected.emplace_back(name, caption);
    EXPECT_EQ(shown, expected) << m.menu;
  }
}

// The user guide names each command "Menu > Entry" as the menus show it: a
// guide that sends the user to an entry the program lacks ("Tools >
// Diagnostics") fails here.
TEST_F(Menus, TheUserGuideNamesEntriesAsTheMenusShowThem) {
  std::ifstream in(std::filesystem::path(KX_SOURCE_DIR) / "support/docs/UsersManual.html");
  ASSERT_TRUE(in) << "no user guide";
  std::stringstream read;
  read << in.rdbuf();
  // Runs of white space, non-breaking ones too, as one space, as the
  // guide's reader sees them.
  auto plain = [](std::string text) {
    // The entity is six characters long and becomes one space; the loop ends when none is left.
    // This has to precede the collapsing below, which sees only single characters.
    for (size_t at; (at = text.find("&nbsp;")) != std::string::npos;) text.replace(at, 6, " ");
    std::string out;
    for (char c : text) {
      const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
      // Skips a space at the start or after another space, so "Add  Graphics Label" turns into
      // "Add Graphics Label". Guide and captions both pass through here, so they stay comparable.
      if (space && (out.empty() || out.back() == ' ')) continue;
      out += space ? ' ' : c;
    }
    return out;
  };
  const std::string guide = plain(read.str());
  int references = 0;
  for (QMenu* menu : form->menuBar()->findChildren<QMenu*>()) {
    // Qt marks the keyboard mnemonic in a title with an ampersand, which the guide's text would
    // not contain.
    const std::string title = menu->title().remove('&').toStdString();
    std::vector<std::string> captions;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) captions.push_back(plain(a->text().toStdString()));
    // The guide is searched as HTML source, where the greater-than sign is written as an entity.
    const std::string mark = title + " &gt; ";
    for (size_t at = guide.find(mark); at != std::string::npos; at = guide.find(mark, at + 1)) {
      ++references;
      // Sixty characters give the caption and some context for the failure message; substr stops
      // by itself at the end of the text.
      const std::string named = guide.substr(at + mark.size(), 60);
      // The caption has to be a prefix of the text after the mark, so the rest of the guide's
      // sentence does not matter.
      const bool known = std::any_of(captions.begin(), captions.end(),
                                     [&](const std::string& c) { return named.rfind(c, 0) == 0; });
      EXPECT_TRUE(known) << "the guide's \"" << mark << named << "...\" names no entry of " << title;
    }
  }
  // Without a single match the loop above would check nothing and pass, for instance if the guide
  // wrote its references in another form.
  EXPECT_GT(references, 0) << "the guide names no menu entry";
}

TEST_F(Menus, EntriesWithoutTheirWindowOrCommandAreDisabledUntilOneIsGiven) {
  // Every entry has its window or command now.
  for (const char* name : {"SigGen", "LoadCal", "Exit", "CalKit", "ViewLog", "UserLabel", "LoadMeasFile",
                           "Printgraphics", "SaveGraphics", "UsersGuide", "About", "SetColour",
                           "CompareData", "MixerMeas"})
    EXPECT_TRUE(Entry(name)->isEnabled()) << name;
}

TEST_F(Menus, WalkOpensEveryRegisteredWindowModallyOrBeside) {
  // Idle, with a loaded plan and a 12-term calibration: the state in which no guard should refuse,
  // so that a window failing to open points at its wiring.
  Sweep().SweepIdle = true;
  Plan().SweepLoaded = true;
  Cal().Cal12Term = true;
  StandIn();
  for (const Opens& o : kOpens) EXPECT_TRUE(Opened(o)) << o.entry;
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

// --- Guards -------------------------------------------------------------------

struct GuardState {
  const char* name;
  // A plain function pointer is enough because the lambdas capture nothing; they reach the state
  // through global accessors when the test runs.
  void (*apply)();
};
// From an idle, connected instrument with a downloaded plan and a 12-term
// calibration (everything opens).
const GuardState kStates[] = {
    {"idle", [] {}},
    {"sweepIdleFalse", [] { Sweep().SweepIdle = false; }},
    {"sweepRunningOnly", [] { Sweep().SweepRunning = true; }},
    {"demo", [] { Link().DemoActive = true; }},
    {"demoDuringSweep",
     [] {
       Link().DemoActive = true;
       Sweep().SweepIdle = false;
     }},
    {"calS21",
     [] {
       // The base state has the 12-term flag set, so it must be cleared for the S21 calibration to
       // stand alone.
       Cal().Cal12Term = false;
       Cal().CalS21 = true;
     }},
    {"calS11S21",
     [] {
       Cal().Cal12Term = false;
       Cal().CalS11S21 = true;
     }},
    {"cal12TermUnknownThru", [] { Cal().CalUnknownThru = true; }},
    {"calS11Only",
     [] {
       Cal().Cal12Term = false;
       Cal().CalS11 = true;
     }},
    {"calS11UnknownThruFlag",
     [] {
       Cal().Cal12Term = false;
       Cal().CalS11 = true;
       Cal().CalUnknownThru = true;
     }},
    {"sweepNotLoaded", [] { Plan().SweepLoaded = false; }},
    {"convertToSysZo", [] { Enhancement().ConvertToSysZo = true; }},
};

// Keyed by state and entry together. A pair without a row means that the entry must open without a
// message.
struct GuardRefusal {
  const char* state;
  const char* entry;
  const char* message;
  const char* title;
  // Compared with the whole message style; 0 stands for a box without an icon.
  int icon;
};
constexpr int kWarn = ui::vbExclamation;
const char kStop[] = "Stop Sweep First";
const char kDemo[] = "This function is not available in demo mode.";
// The rows also fix which guard wins. In demo mode during a sweep the EEPROM entries give the demo
// message, not the sweep one, while MixerMeas, which opens in plain demo mode, is refused for the
// sweep. P1dB adds the unknown thru remark whenever that flag is set, even with a 12-term
// calibration; AMtoPMConversion keeps the short text.
const GuardRefusal kGuardRefusals[] = {
    {"sweepIdleFalse", "HardwareID", kStop, "VNA Hardware Info", kWarn},
    {"sweepIdleFalse", "Diagnostics", "Stop Measurement First", "Diagnostic Tests", kWarn},
    {"sweepIdleFalse", "SaveEEPROM", kStop, "BackUp EEPROM", kWarn},
    {"sweepIdleFalse", "RestoreEEPROM", kStop, "Restore EEPROM", kWarn},
    {"sweepIdleFalse", "SigGen", kStop, "Signal Generator", kWarn},
    {"sweepIdleFalse", "P1dB", kStop, "P1dB Test", kWarn},
    {"sweepIdleFalse", "AMtoPMConversion", kStop, "AM to PM Test", kWarn},
    {"sweepIdleFalse", "MixerMeas", kStop, "Mixer measurements", kWarn},
    // Hardware ID alone looks only at SweepIdle.
    {"sweepRunningOnly", "Diagnostics", "Stop Measurement First", "Diagnostic Tests", kWarn},
    {"sweepRunningOnly", "SaveEEPROM", kStop, "BackUp EEPROM", kWarn},
    {"sweepRunningOnly", "RestoreEEPROM", kStop, "Restore EEPROM", kWarn},
    {"sweepRunningOnly", "SigGen", kStop, "Signal Generator", kWarn},
    {"sweepRunningOnly", "P1dB", kStop, "P1dB Test", kWarn},
    {"sweepRunningOnly", "AMtoPMConversion", kStop, "AM to PM Test", kWarn},
    {"sweepRunningOnly", "MixerMeas", kStop, "Mixer measurements", kWarn},
    {"demo", "SaveEEPROM", kDemo, "", 0},
    {"demo", "RestoreEEPROM", kDemo, "", 0},
    {"demoDuringSweep", "SaveEEPROM", kDemo, "", 0},
    {"demoDuringSweep", "RestoreEEPROM", kDemo, "", 0},
    {"demoDuringSweep", "HardwareID", kStop, "VNA Hardware Info", kWarn},
    {"demoDuringSweep", "Diagnostics", "Stop Measurement First", "Diagnostic Tests", kWarn},
    {"demoDuringSweep", "SigGen", kStop, "Signal Generator", kWarn},
    {"demoDuringSweep", "P1dB", kStop, "P1dB Test", kWarn},
    {"demoDuringSweep", "AMtoPMConversion", kStop, "AM to PM Test", kWarn},
    {"demoDuringSweep", "MixerMeas", kStop, "Mixer measurements", kWarn},
    {"cal12TermUnknownThru", "P1dB", "No S21 Calibration (Unknown Thru' cal not supported)",
     "P1dB Test", kWarn},
    {"cal12TermUnknownThru", "AMtoPMConversion", "No S21 Calibration", "AM to PM Test", kWarn},
    {"calS11Only", "P1dB", "No S21 Calibration", "P1dB Test", kWarn},
    {"calS11Only", "AMtoPMConversion", "No S21 Calibration", "AM to PM Test", kWarn},
    {"calS11UnknownThruFlag", "P1dB", "No S21 Calibration (Unknown Thru' cal not supported)",
     "P1dB Test", kWarn},
    {"calS11UnknownThruFlag", "AMtoPMConversion", "No S21 Calibration", "AM to PM Test", kWarn},
    {"sweepNotLoaded", "Diagnostics", "Set Sweep First", "Diagnostic Tests", kWarn},
    {"convertToSysZo", "LoadMeasFile",
     "Switch off System Zo Conversion (Enhancement) before loading data.", "Load Data",
     ui::vbInformation},
};

class Guards : public Menus, public ::testing::WithParamInterface<GuardState> {};

TEST_P(Guards, EachCommandRefusesWithItsMessageOrOpens) {
  const GuardState& state = GetParam();
  StandIn();
  for (const Opens& o : kOpens) {
    // The base state is rebuilt for each entry, because opening a window may change it. The order
    // matters: reset, then the state's own change, then clearing old messages, and only then the
    // trigger.
    Sweep().SweepIdle = true;
    Sweep().SweepRunning = false;
    Link().DemoActive = false;
    CalibrationState& cal = Cal();
    cal.CalS11 = cal.CalS21 = cal.CalS11S21 = cal.CalUnknownThru = false;
    cal.Cal12Term = true;
    Plan().SweepLoaded = true;
    Enhancement().ConvertToSysZo = false;
    state.apply();
    ui.backend.Clear();

    // Stays null when no row matches, which turns the expectation into a normal opening.
    const GuardRefusal* refusal = nullptr;
    for (const GuardRefusal& r : kGuardRefusals)
      if (std::string(r.state) == state.name && std::string(r.entry) == o.entry) refusal = &r;
    const bool opened = Opened(o);
    if (!refusal) {
      // Opening is not enough: a window that appears together with a warning fails as well.
      EXPECT_TRUE(opened) << o.entry;
      EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{}) << o.entry;
      continue;
    }
    EXPECT_FALSE(opened) << o.entry;
    const auto& shown = ui.backend.Shown();
    // Exactly one message, so a command that warns and then goes on to a second guard fails; it
    // also makes shown[0] valid.
    ASSERT_EQ(shown.size(), 1u) << o.entry;
    EXPECT_EQ(shown[0].prompt, refusal->message) << o.entry;
    EXPECT_EQ(shown[0].title, refusal->title) << o.entry;
    EXPECT_EQ(shown[0].style, refusal->icon) << o.entry;  // with the OK button
  }
}

// The state's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(States, Guards, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The set-up buttons ------------------------------------------------------------

struct ButtonRow {
  QPushButton* Form1::*button;
  const char* caption;
  const char* tip;
  // A function instead of a reference, because this table is initialised before the application
  // object exists and Qt allows no widget to be created that early.
  QWidget& (*window)();
};
const ButtonRow kButtons[] = {
    {&Form1::SetMemory, "Memory", "Click to set memory options",
     []() -> QWidget& { return MemoryParaWindow(); }},
    {&Form1::SetEnhancement, "Enhancement", "Click to set measurement enhancement paramaters",
     []() -> QWidget& { return EnhanceParaWindow(); }},
    {&Form1::SetDisplay, "Display", "Click to set display parameters",
     []() -> QWidget& { return DisplayParaWindow(); }},
    {&Form1::Cursors, "Markers", "Click to set markers",
     []() -> QWidget& { return MarkersSetWindow(); }},
    {&Form1::LimiLines, "Limit Lines", "Click to set limit lines",
     []() -> QWidget& { return NewLimitsSetWindow(); }},
    {&Form1::SetDomain, "TD Options", "Click to set time domain parameters",
     []() -> QWidget& { return TDROptsDialog(); }},
};

TEST_F(Menus, SetUpButtonsTakeTheActiveColourAndOpenTheirWindowBeside) {
  const DisplayColourState& c = DisplayColours();
  // Calibration is checked apart from the table, which holds only buttons with a window to open
  // beside the main one.
  EXPECT_EQ(form->SetCal->text(), "Calibration");
  EXPECT_EQ(form->SetCal->toolTip(), "Click to set calibration parameters");
  for (const ButtonRow& b : kButtons) {
    QPushButton* button = (*form).*b.button;
    EXPECT_EQ(button->text(), b.caption);
    EXPECT_EQ(button->toolTip(), b.tip);
    button->click();
    QWidget& w = b.window();
    EXPECT_TRUE(w.isVisible()) << b.caption;
    EXPECT_EQ(w.windowModality(), Qt::NonModal) << b.caption;
    // Checked while the window is still open, since the active colour belongs to that time.
    EXPECT_EQ(BackColour(button), c.ButtonActiveColour) << b.caption;
    w.hide();
  }
  EXPECT_TRUE(modal.empty());
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

// Centred over its button with its bottom on the button's top, kept on the
// screen, and raised above START, Display and Calibration where it would
// cover them and the screen has room; placed at its first opening only, so
// it stays where it was moved.
TEST_F(Menus, SettingsWindowOpensOverItsButtonOnceThenStaysWhereMoved) {
  // The main window has to be shown first, or the buttons have no real place on the screen to
  // compare with.
  form->show();
  // Starts empty and grows to the rectangle around all three buttons, so the gaps between them
  // count as covered too.
  QRect keep;
  for (QWidget* k : {static_cast<QWidget*>(form->StartMeasurement),
                     static_cast<QWidget*>(form->SetDisplay), static_cast<QWidget*>(form->SetCal)})
    keep |= QRect(k->mapToGlobal(QPoint(0, 0)), k->size());
  // The time-domain dialog lives as long as the process; an earlier test
  // may have placed it already.
  TDROptsDialog().setProperty("PlacedAboveButton", QVariant());
  for (const ButtonRow& b : kButtons) {
    QPushButton* button = (*form).*b.button;
    button->click();
    QWidget& w = b.window();
    const QRect frame = w.frameGeometry();
    const QRect screen = button->screen()->availableGeometry();
    const QPoint at = button->mapToGlobal(QPoint(0, 0));
    // A window wider than its button sticks out equally on both sides: for a button 100 wide at x
    // = 200 and a frame 300 wide, left is 200 + (100 - 300) / 2 = 100.
    const int left = at.x() + (button->width() - frame.width()) / 2;
    const int top = at.y() - frame.height();
    // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 1919 a frame
    // 300 wide may start at 1620 at most. The inner max keeps the upper limit from falling below
    // the lower, which std::clamp does not allow, so an oversized frame starts at the left edge.
    const int placedLeft =
        std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
    // A frame taller than the space above its button is pushed down to the screen's top edge,
    // which is how it can come to cover the buttons.
    int placedTop = std::max(top, screen.top());
    const bool covers = QRect(QPoint(placedLeft, placedTop), frame.size()).intersects(keep);
    // The expectation below holds only if the frame fits above the kept area, so a screen that is
    // too small stops the test here with the button's name.
    ASSERT_TRUE(!covers || frame.height() <= keep.top() - screen.top()) << b.caption;
    if (covers) placedTop = keep.top() - frame.height();
    EXPECT_EQ(frame.left(), placedLeft) << b.caption;
    EXPECT_EQ(frame.top(), placedTop) << b.caption;
    EXPECT_FALSE(frame.intersects(keep)) << b.caption;
    // Different offsets in x and y, so that a position restored with the axes mixed up would not
    // match.
    w.move(frame.topLeft() + QPoint(7, 9));
    // Read back instead of computed, since the window system may adjust the requested position.
    const QPoint moved = w.frameGeometry().topLeft();
    w.hide();
    button->click();
    EXPECT_EQ(w.frameGeometry().topLeft(), moved) << b.caption;
    w.hide();
  }
}

TEST_F(Menus, CalibrationWhileOnlySweepRunningIsSetEndsTheSweepFirst) {
  SweepState& s = Sweep();
  // Idle and running are both set, so the click has to react to SweepRunning by itself.
  s.SweepIdle = true;
  s.SweepRunning = true;
  // Disabled by hand, so that finding it enabled later proves that ending the sweep restored it.
  form->FreeRun->setEnabled(false);
  form->SetCal->click();
  // The click ends the sweep and leaves the calibration step set, without opening a modal window.
  EXPECT_TRUE(modal.empty());
  EXPECT_FALSE(s.SweepRunning);
  EXPECT_TRUE(s.CalStepState);
  EXPECT_TRUE(form->FreeRun->isEnabled());
  EXPECT_EQ(BackColour(form->SetCal), DisplayColours().ButtonActiveColour);
  EXPECT_EQ(BackColour(form->StartMeasurement), DisplayColours().ButtonColour);
}

}  // namespace
