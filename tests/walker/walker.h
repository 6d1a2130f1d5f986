#pragma once
// A walker of Tavrin's windows: one program run (from the start to its end,
// or to the walk's last step) in which a seeded random user gives the
// commands of the walker's tables through the program's own controls (a
// button's click(), an option's click, a menu action's trigger, text typed
// into a box, an entry chosen from a list), answers every dialog the program
// shows (a random button of those the box offers, a file from a pool of
// names), and does so at the idle main window, from inside a running sweep,
// while a calibration step or a utility's run waits, while a modal window is
// open and while a message box is open (timers only). After each step at
// the idle main window or in an open modal window the invariants of
// tests/tavrin_invariants.h must hold.
//
// Each step is one line of the steps file; a failure (a mismatch, an
// unexpected message, a window that will not close, a step that does not
// return within its bound) is written to the result file and ends the
// process. The process is one run of the program: the program's end (Exit,
// Abort, the close box) ends it too, and the next run starts in a new
// process on the same data folder (test_walker.cpp).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tavrin/device_choice.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/calsteps.h"
#include "graph/Colours.h"
#include "graph/scaleeditor.h"
#include "link/DemoSelect.h"
#include "link/link.h"
#include "mainwindow/Form1.h"
#include "mainwindow/notices.h"
#include "mainwindow/windowregistry.h"
#include "platform/clock.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "simulator/operator.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/sweeploops.h"
#include "tests/qt_app.h"
#include "tests/tavrin_invariants.h"
#include "tests/walker/walker_tables.h"
#include "measfiles/uncertaintyvalues.h"
#include "mixamp/mixercalvalues.h"
#include "siggen/planvalues.h"
#include "statefile/calfilevalues.h"
#include "platform/runtime.h"

namespace walker {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace clk = platform::clock;

struct Options {
  uint64_t seed = 1;
  int run = 0;          // the program's run in the walk, from 0
  int firstStep = 0;    // the walk's steps before this run
  int steps = 300;      // the walk's last step (exclusive)
  bool demo = false;
  bool learn = false;   // unknown messages are listed, not failed
  fs::path outDir;      // steps, results and the records of an Exit
};

// Files of a walk in its folder.
inline fs::path StepsFile(const fs::path& dir) { return dir / "steps.txt"; }
inline fs::path ResultFile(const fs::path& dir, int run) {
  return dir / ("result" + std::to_string(run) + ".txt");
}
inline fs::path ExitRecordsFile(const fs::path& dir) { return dir / "exit_records.txt"; }

// The seed of run k of a walk.
inline uint64_t RunSeed(uint64_t seed, int run) {
  uint64_t z = seed + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(run + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Walker final : public ui::Backend {
 public:
  explicit Walker(Options o) : o_(std::move(o)), rng_(RunSeed(o_.seed, o_.run)), step_(o_.firstStep) {
    steps_.open(StepsFile(o_.outDir), std::ios::app);
  }

  // One run of the program; returns when the walk's steps are used up (the
  // caller then ends the process). The program's end ends the process here.
  void Run();

  // ---------------------------------------------------------------- back end
  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  std::string TypedText();
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> OpenFile(const ui::FileDialogOptions& options) override;
  std::optional<std::string> SaveFile(const ui::FileDialogOptions& options) override;
  std::optional<std::string> SaveFileWithFilter(const ui::FileDialogOptions& options,
                                                int& chosenFilter) override;
  std::optional<ui::PrinterChoice> ChoosePrinter(const ui::PrinterChoice& initial) override;
  ui::ColourPick ChooseColour(int32_t initial) override;
  void DoEvents() override;
  bool OpenDocument(const std::string& path) override;

 private:
  // What the walker is inside of: a command it gave, a modal window the
  // program showed, a message box.
  struct Frame {
    enum Kind { Command, Modal, Box } kind;
    Frame(Kind k, std::string n, QWidget* w = nullptr) : kind(k), name(std::move(n)), window(w) {}
    std::string name;
    QWidget* window = nullptr;   // Modal: the window; Command: the window of its control
    bool start = false;          // Command: START
    int generation = 0;          // the plan tracker's generation when it began
    int16_t SweepState::*counter = nullptr;  // START: the loop's point counter
    uint64_t eventsSinceAction = 0;
    uint32_t lastActionMs = 0;
    bool stopPressed = false;
    uint32_t stopAtMs = 0;
    int sweepsSeen = 0;
    int benchSweeps = 0;         // sweeps the simulator started since the last step
    int16_t lastCount = -1;
    std::set<QWidget*> visibleAtStart;  // Modal: the windows already open
    bool loader = false;         // Command: a file was opened
    bool restored = false;       // Command: a start ran in it (Re-Start)
  };

  // ------------------------------------------------------------------ steps
  void Record(unsigned context, const std::string& what);
  bool StepsLeft() const { return step_ < o_.steps; }
  [[noreturn]] void Fail(const std::string& what, const kxinv::Mismatches& details = {});
  void Check(const std::string& after);
  void OnProgramEnd();
  void WriteResult(const std::string& end, const std::string& text);

  // --------------------------------------------------------------- choosing
  uint64_t Next() { return rng_(); }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(int per) { return Below(per) == 0; }

  struct Choice {
    std::string name;
    int weight;
    std::function<void()> run;
    QWidget* window = nullptr;
  };
  std::vector<Choice> Choices(unsigned context);
  void AddMainWindowChoices(std::vector<Choice>& out, unsigned context);
  void AddWindowControls(std::vector<Choice>& out, QWidget& window, int weight);
  void AddTimerChoices(std::vector<Choice>& out);
  void AddCalibrationMacros(std::vector<Choice>& out, Calibration& c);
  // Picks and gives one command of the context; false when there is none.
  bool GiveCommand(unsigned context);
  void RunCommand(const Choice& c, unsigned context);

  // ----------------------------------------------------------------- events
  void PumpTimers();
  void FireTimer(int n);
  unsigned EventContext(Frame*& owner);
  void ShowModal(QDialog& d);
  void CloseModal(QDialog& d);
  void SweepPolicy(Frame& f);
  void CheckBounds();

  // ------------------------------------------------------------ the answers
  int Answer(const std::string& prompt, int style, const KnownMessage* known);
  const KnownMessage* Known(const std::string& prompt, const std::string& title) const;
  std::string FileFromPool(const ui::FileDialogOptions& o, bool save);
  std::vector<std::string> FilterExtensions(const std::string& filter) const;
  void ChooseDemoWhenAsked();

  // ------------------------------------------------------- the plan tracker
  // What of the plan in force has been measured or loaded: the invariant
  // that no graph shows another plan's trace needs it.
  struct PlanTracker {
    std::string plan;       // the plan it counts for
    int32_t measured = 0;   // points 1..measured are of this plan
    uint64_t data = 0;      // the digest of the data when it began
    int generation = 0;
    bool swept = false;     // a loop that began since has put points
  } tracker_;
  static std::string PlanSignature();
  static uint64_t DataDigest();
  void Rebase(bool fromFile);

  Options o_;
  std::mt19937_64 rng_;
  int step_;
  std::ofstream steps_;
  std::vector<Frame> frames_;
  std::unique_ptr<Form1> form_;
  // The Qt timers of the main window, fired on the virtual clock.
  struct TimerTrack {
    bool active = false;
    uint32_t since = 0;
  };
  std::map<QTimer*, TimerTrack> timers_;
  bool pumping_ = false;
  uint64_t events_ = 0;
  int lastBenchSweeps_ = -1;
  bool savedAtExit_ = false;
  bool restoring_ = false;  // the start restores the last state file
  std::vector<std::string> exitRecords_;
  bool learnedAny_ = false;
  bool macro_ = false;  // a whole calibration runs
  bool macroRefused_ = false;  // its steps refused for the trigger mode: the user stops
  // The windows open when the colour scheme was last applied (it gives
  // their buttons ButtonColour), until they close or their button is pressed.
  std::vector<std::string> repainted_;
  void SchemeApplied();
};

// -------------------------------------------------------------------------
// Steps and results

inline void Walker::Record(unsigned context, const std::string& what) {
  const uint32_t now = clk::Now();
  steps_ << step_ << '\t' << o_.run << '\t' << ContextName(context) << '\t' << now << " ms\t"
         << what << '\n';
  steps_.flush();
  ++step_;
  for (Frame& f : frames_) {
    f.eventsSinceAction = 0;
    f.lastActionMs = now;
    f.benchSweeps = 0;
  }
}

inline void Walker::WriteResult(const std::string& end, const std::string& text) {
  std::ofstream out(ResultFile(o_.outDir, o_.run), std::ios::trunc);
  out << end << '\n' << step_ << '\n' << text;
}

inline void Walker::Fail(const std::string& what, const kxinv::Mismatches& details) {
  std::string text = "step " + std::to_string(step_ - 1) + ": " + what + "\n";
  for (const std::string& d : details) text += "  " + d + "\n";
  WriteResult("failure", text);
  steps_.flush();
  // The main window as it stood, to look at.
  if (form_) form_->grab().save(QString::fromStdString((o_.outDir / ("failure-run" + std::to_string(o_.run) + ".png")).string()));
  std::fprintf(stderr, "the state in force:\n");
  for (const std::string& r : kxinv::StateRecords()) std::fprintf(stderr, "  %s\n", r.c_str());
  std::fprintf(stderr, "  SweepLoaded = %d, PlanPoints = %d, SweepDrawPos = %d, TriggerMode = %d\n",
               Plan().SweepLoaded, CorrectedData().PlanPoints, Sweep().SweepDrawPos, Sweep().TriggerMode);
  // What went over the link last, for the report.
  if (simulator::BenchOperator* op = tavrin::SimulatedOperator())
    if (simulator::Instrument* in = op->Bench()) {
      const std::string log = in->LogText();
      std::fprintf(stderr, "the instrument's last commands:\n%s\n",
                   log.substr(log.size() > 600000 ? log.size() - 600000 : 0).c_str());
    }
  std::fflush(nullptr);
  std::_Exit(3);
}

// The program ended (Exit, Abort, a wrong model, the close box): what Exit
// saved is kept for the next run to compare with what it restores.
inline void Walker::OnProgramEnd() {
  Record(kIdle, "the program ended");
  if (savedAtExit_) {
    std::ofstream out(ExitRecordsFile(o_.outDir), std::ios::trunc);
    for (const std::string& r : exitRecords_) out << r << '\n';
  }
  WriteResult("ended", "");
  std::fflush(nullptr);
  std::exit(0);
}

// -------------------------------------------------------------------------
// The plan tracker

inline std::string Walker::PlanSignature() {
  const SweepPlanState& p = Plan();
  std::ostringstream s;
  s.precision(15);
  s << p.FreqStart << ' ' << p.FreqStep << ' ' << p.NumPoints << ' ' << p.CWMode;
  return s.str();
}

inline uint64_t Walker::DataDigest() {
  const CorrectedDataState& d = CorrectedData();
  const size_t n = static_cast<size_t>(std::clamp(Plan().NumPoints, 0, kMaxPoints));
  uint64_t h = 1469598103934665603ull;
  for (const auto* a : {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im, &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im})
    h = kxinv::Digest(a->data(), n * sizeof(double), h);
  return h;
}

// A new baseline: after a start or a load the data in force are the file's
// (all points when it held them); after a plan change none is measured.
inline void Walker::Rebase(bool fromFile) {
  tracker_.plan = PlanSignature();
  const int32_t shown = CorrectedData().PlanPoints;
  tracker_.measured = fromFile ? std::min(shown, Plan().NumPoints) : 0;
  tracker_.data = DataDigest();
  tracker_.swept = false;
  ++tracker_.generation;
}

// -------------------------------------------------------------------------
// The invariants

inline void Walker::Check(const std::string& after) {
  if (PlanSignature() != tracker_.plan) Rebase(false);
  kxinv::Mismatches m;
  auto add = [&m](const kxinv::Mismatches& more) { m.insert(m.end(), more.begin(), more.end()); };
  const bool sweepActive = !Sweep().SweepIdle || SweepEngine().LoopActive;
  if (!sweepActive) {
    add(kxinv::StatusPanelMismatches(*form_));
    add(kxinv::GraphAxisMismatches());
    add(kxinv::DataTraceMismatches(tracker_.measured));
    add(kxinv::LimitWindowMismatches());
    add(kxinv::SavedStateMismatches());
    if (!tracker_.swept && DataDigest() != tracker_.data)
      m.push_back("the data of the plan in force changed with no sweep of it since " +
                  std::string(tracker_.measured ? "it was loaded" : "it came in force"));
  }
  // A window closed since the scheme was applied opens with its colour again.
  std::erase_if(repainted_, [](const std::string& name) {
    const windows::Window* w = windows::WindowRegistry().FindWindow(name);
    return !w || !w->accessor || !w->accessor().isVisible();
  });
  add(kxinv::ButtonLookMismatches(*form_, repainted_));
  if (!m.empty()) Fail("after " + after + ", the state in force and what the windows show differ", m);
}

// -------------------------------------------------------------------------
// Commands

// The parts Qt builds into its widgets (a spin box's edit, the menu bar's
// overflow button): the user reaches them through their owner.
inline bool QtOwn(const QWidget& w) { return w.objectName().startsWith(QLatin1String("qt_")); }

inline void Walker::AddTimerChoices(std::vector<Choice>& out) {
  for (const Command& c : kOtherCommands) {
    const std::string name = c.name;
    if (name.rfind("Timer", 0) != 0) continue;
    const int n = name.back() - '0';
    out.push_back({name, c.weight, [this, n] { FireTimer(n); }});
  }
}

inline void Walker::AddMainWindowChoices(std::vector<Choice>& out, unsigned context) {
  Form1& f = *form_;
  const windows::Registry& registry = windows::WindowRegistry();
  for (const windows::Entry& e : registry.Entries()) {
    const Command* known = nullptr;
    for (const Command& c : kMenuCommands)
      if (e.name == c.name) known = &c;
    if (!known) Fail("the menu entry " + e.name + " (\"" + e.caption + "\") is not in the walker's table");
    if (!(known->contexts & context)) continue;
    QAction* action = f.findChild<QAction*>(QString::fromStdString(e.name));
    if (!action || !action->isEnabled()) continue;
    out.push_back({"menu " + e.name + " (\"" + e.caption + "\")", known->WeightIn(context),
                   [action] { action->trigger(); }, &f});
  }
  for (QAbstractButton* b : f.findChildren<QAbstractButton*>()) {
    if (b->window() != &f || QtOwn(*b)) continue;
    const std::string name = b->objectName().toStdString();
    const Command* known = nullptr;
    for (const Command& c : kMainControls)
      if (name == c.name) known = &c;
    if (!known) Fail("the main window's control " + name + " (\"" + b->text().toStdString() +
                     "\") is not in the walker's table");
    if (!(known->contexts & context) || !b->isEnabled() || !b->isVisible()) continue;
    out.push_back({"Form1." + name + " (\"" + b->text().toStdString() + "\")", known->WeightIn(context),
                   [b] { b->click(); }, &f});
  }
  for (const Command& c : kOtherCommands) {
    const std::string name = c.name;
    if (!(c.contexts & context) || name.rfind("Timer", 0) == 0) continue;
    std::function<void()> run;
    const int x = Below(f.PicGraph->width()), y = Below(f.PicGraph->height());
    const int x2 = Below(f.PicGraph->width()), y2 = Below(f.PicGraph->height());
    if (name == "PicGraph.leftClick") {
      run = [&f, x, y] {
        RunHandler([&] {
          f.PicGraph_MouseDown(1, 0, x, y);
          f.PicGraph_MouseUp(1, 0, x, y);
        });
      };
    } else if (name == "PicGraph.drag") {
      run = [&f, x, y, x2, y2] {
        RunHandler([&] {
          f.PicGraph_MouseDown(1, 0, x, y);
          f.PicGraph_MouseMove(1, 0, (x + x2) / 2.0f, (y + y2) / 2.0f);
          f.PicGraph_MouseMove(1, 0, x2, y2);
          f.PicGraph_MouseUp(1, 0, x2, y2);
        });
      };
    } else if (name == "PicGraph.rightClick") {
      // The scale editor that may open waits in its own event loop for keys:
      // the user types a number and Enter.
      const int digit = Below(10);
      run = [&f, x, y, digit] {
        QTimer::singleShot(0, [digit] {
          EditKeyAscii('0' + digit);
          EditKeyAscii(13);
        });
        RunHandler([&] { f.PicGraph_MouseDown(2, 0, x, y); });
        QCoreApplication::processEvents();
      };
    } else if (name == "Form1.closeBox") {
      run = [&f] { f.close(); };
    }
    std::string shown = name;
    if (name.rfind("PicGraph", 0) == 0) shown += " at " + std::to_string(x) + "," + std::to_string(y);
    out.push_back({shown, c.WeightIn(context), run, &f});
  }
}

// Typed into a box: numbers of every size and sign, none, and words.
inline const char* const kCommonTexts[] = {
    "0", "1", "2", "5", "10", "50", "100", "1000", "1500", "2000", "6000", "-1", "-20", "0.5",
    "3.3", "1e3", "100000", "", "abc", " 12 ", "Тест", "-0", "255", "10001", "0.001",
};

// The edges of every number a file of the program holds, and the values just
// beyond them, in the file's unit and in the units a box may show them in
// (MHz of Hz, mm of m): a box that takes a value its file cannot hold shows
// as a saved state that does not load. A row added to a file's table is
// typed here without a word of this walker changing. Also the ends of the
// Single and Double ranges, which every box meets.
inline const std::vector<std::string>& EdgeTexts() {
  static const std::vector<std::string> texts = [] {
    std::set<std::string> out;
    auto add = [&](const filevalues::Rule& r) {
      if (!filevalues::IsNumber(r.form)) return;
      for (double edge : {r.lo, r.hi}) {
        const double beyond = edge == r.lo ? -1 : 1;
        const double past = std::fabs(edge) < 1 ? edge + beyond * 1e-3 : edge * (1 + beyond * 1e-6 * (edge < 0 ? -1 : 1));
        for (double v : {edge, past})
          for (double unit : {1.0, 1e-6, 1e3}) out.insert(rt::CStr(v * unit));
      }
    };
    for (const filevalues::Rule* r : statefile::values::kAll) add(*r);
    for (const filevalues::Rule* r : mixamp::values::kPage1) add(*r);
    for (const filevalues::Rule* r : mixamp::values::kPages23) add(*r);
    for (const filevalues::Rule* r : planvalues::kWindow) add(*r);
    for (const filevalues::Rule* r : measfiles::uncertvalues::kAll) add(*r);
    // Every box's number lands in a Single or a Double: their largest, and
    // beyond, of both signs, and below the smallest Single.
    for (const char* t : {"3.402823E+38", "3.402824E+38", "-3.402824E+38", "1E+39", "-1E+39", "1E+300",
                          "-1E+300", "1E-46", "-1E-46"})
      out.insert(t);
    return std::vector<std::string>(out.begin(), out.end());
  }();
  return texts;
}

inline std::string Walker::TypedText() {
  if (Chance(2)) return kCommonTexts[Below(std::size(kCommonTexts))];
  const auto& edges = EdgeTexts();
  return edges[static_cast<size_t>(Below(static_cast<int>(edges.size())))];
}

inline void Walker::AddWindowControls(std::vector<Choice>& out, QWidget& window, int weight) {
  const std::string wname = window.objectName().toStdString();
  auto label = [&](QWidget* w, const QString& text) {
    std::string n = w->objectName().toStdString();
    if (n.empty()) n = w->metaObject()->className();
    return wname + "." + n + (text.isEmpty() ? "" : " (\"" + text.toStdString() + "\")");
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->window() != &window || !w->isVisible() || !w->isEnabled()) continue;
    if (QtOwn(*w) && !qobject_cast<QTabBar*>(w)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (qobject_cast<QRadioButton*>(b) && b->isChecked()) continue;  // a click does nothing
      out.push_back({label(b, b->text()), weight, [b] { b->click(); }, &window});
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (e->isReadOnly()) continue;
      const std::string text = TypedText();
      const bool enter = Chance(3);
      out.push_back({label(e, {}) + " typed \"" + text + "\"" + (enter ? " Enter" : ""), weight,
                     [e, text, enter] {
                       e->setFocus();
                       e->selectAll();
                       e->insert(QString::fromStdString(text));
                       if (enter) {
                         QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                         QApplication::sendEvent(e, &press);
                       }
                     },
                     &window});
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (c->count() == 0) continue;
      const int i = Below(c->count());
      out.push_back({label(c, {}) + " chose \"" + c->itemText(i).toStdString() + "\"", weight,
                     [c, i] {
                       c->setCurrentIndex(i);
                       emit c->activated(i);
                     },
                     &window});
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
      if (t->count() < 2) continue;
      const int i = Below(t->count());
      out.push_back({label(t, {}) + " tab " + std::to_string(i), weight,
                     [t, i] { t->setCurrentIndex(i); }, &window});
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
      const int v = s->minimum() + Below(s->maximum() - s->minimum() + 1);
      out.push_back({label(s, {}) + " set " + std::to_string(v), weight, [s, v] { s->setValue(v); },
                     &window});
    }
  }
}

// A whole calibration of one kind, as a user makes it: the kind chosen, each
// of its standards' buttons pressed (the port-pair prompts answered in
// order), then Apply Cal. Each press is a step of its own.
inline void Walker::AddCalibrationMacros(std::vector<Choice>& out, Calibration& c) {
  struct Kind {
    const char* name;
    QRadioButton* Calibration::*option;
    std::vector<QPushButton* Calibration::*> buttons;
  };
  const Kind kinds[] = {
      {"S11", &Calibration::Option3, {&Calibration::M_Cal, &Calibration::S_Cal, &Calibration::O_Cal}},
      {"S21", &Calibration::Option4, {&Calibration::Iso_Cal, &Calibration::Thru_Cal}},
      {"S11 + S21", &Calibration::Option6,
       {&Calibration::M_Cal, &Calibration::S_Cal, &Calibration::O_Cal, &Calibration::Thru_Cal}},
      {"insertable", &Calibration::Option5,
       {&Calibration::M_Cal, &Calibration::S_Cal, &Calibration::O_Cal, &Calibration::Iso_Cal,
        &Calibration::Thru_Cal}},
      {"non-insertable", &Calibration::Option7,
       {&Calibration::M_Cal, &Calibration::S_Cal, &Calibration::Iso_Cal, &Calibration::Thru_Cal}},
      {"unknown thru", &Calibration::Option9,
       {&Calibration::M_Cal, &Calibration::S_Cal, &Calibration::Iso_Cal, &Calibration::Thru_Cal}},
  };
  for (const Kind& k : kinds) {
    out.push_back({std::string("calibrate ") + k.name, 3,
                   [this, &c, k] {
                     macro_ = true;
                     macroRefused_ = false;
                     auto press = [&](QAbstractButton* b) {
                       if (macroRefused_ || !c.isVisible() || !b->isEnabled() || !b->isVisible())
                         return;
                       Record(kModal, "Calibration." + b->objectName().toStdString() + " (\"" +
                                          b->text().toStdString() + "\")");
                       b->click();
                     };
                     press(c.*k.option);
                     for (auto button : k.buttons) press(c.*button);
                     press(c.App_Cal);
                     macro_ = false;
                   },
                   &c});
  }
}

inline std::vector<Walker::Choice> Walker::Choices(unsigned context) {
  std::vector<Choice> out;
  AddTimerChoices(out);
  if (context & kMainWindow) {
    AddMainWindowChoices(out, context);
    // The modeless windows open beside the main window.
    windows::WindowRegistry().ForEachWindow([&](const windows::Window& w, QWidget& window) {
      if (w.name == "Form1" || !window.isVisible() || w.opening == windows::Opening::Modal) return;
      AddWindowControls(out, window, 2);
    });
  } else if (context & (kModal | kCalStep | kUtilityRun)) {
    // The modal window on top, and what it opened beside itself.
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (it->kind != Frame::Modal) continue;
      AddWindowControls(out, *it->window, 3);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != it->window && !it->visibleAtStart.count(w) &&
            !qobject_cast<QDialog*>(w) && !w->objectName().isEmpty())
          AddWindowControls(out, *w, 2);
      if (context == kModal)
        if (auto* c = dynamic_cast<Calibration*>(it->window)) AddCalibrationMacros(out, *c);
      break;
    }
  }
  return out;
}

inline void Walker::SchemeApplied() {
  repainted_.clear();
  windows::WindowRegistry().ForEachWindow(
      [this](const windows::Window& w, QWidget& window) {
        if (window.isVisible()) repainted_.push_back(w.name);
      },
      [](const windows::Window& w) { return !w.button.empty(); });
}

inline void Walker::RunCommand(const Choice& c, unsigned context) {
  Record(context, c.name);
  // A Set Parameters button paints itself active again.
  windows::WindowRegistry().ForEachWindow(
      [&](const windows::Window& w, QWidget&) {
        if (c.name.rfind("Form1." + w.button + " ", 0) == 0) std::erase(repainted_, w.name);
      },
      [](const windows::Window& w) { return !w.button.empty(); });
  Frame f{Frame::Command, c.name, c.window};
  f.start = c.name.rfind("Form1.StartMeasurement", 0) == 0;
  f.generation = tracker_.generation;
  const CalibrationState& cal = Cal();
  f.counter = cal.CalS11 ? &SweepState::PointsReceived
              : cal.CalS21 ? &SweepState::SweepPointIndex
                           : &SweepState::SweepDrawPos;
  f.lastActionMs = clk::Now();
  frames_.push_back(f);
  const size_t depth = frames_.size();
  const uint64_t before = DataDigest();
  const std::string planBefore = PlanSignature();
  // The held data are converted to a new system impedance in place.
  auto impedance = [] {
    const EnhancementSettings& e = Enhancement();
    return std::tuple(e.SysZo, e.ConvertToSysZo, e.ExtZoMatch);
  };
  const auto impedanceBefore = impedance();
  c.run();
  if (impedance() != impedanceBefore) tracker_.data = DataDigest();
  // A load puts the file's data in force (the points of its sweep, none
  // when it was saved without one): its plan or its data are new (a refused
  // file changes neither). A start or Re-Start restores them.
  const Frame& done = frames_[depth - 1];
  const bool loaded = (done.loader || c.name.rfind("menu LoadFacCal", 0) == 0) &&
                      (DataDigest() != before || PlanSignature() != planBefore);
  const bool loader = done.restored || loaded;
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(depth - 1), frames_.end());
  if (loader) Rebase(true);
}

inline bool Walker::GiveCommand(unsigned context) {
  // What the event loop would have delivered by now: a layout's deferred
  // show of a control, a queued call.
  QCoreApplication::sendPostedEvents();
  if (context == kIdle) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<Choice> choices = Choices(context);
  int total = 0;
  for (const Choice& c : choices) total += c.weight;
  if (total == 0) return false;
  int pick = Below(total);
  for (const Choice& c : choices) {
    if (pick < c.weight) {
      RunCommand(c, context);
      return true;
    }
    pick -= c.weight;
  }
  return false;
}

// -------------------------------------------------------------------------
// Events: the timers on the virtual clock, and commands from inside the
// program's event runs

inline void Walker::FireTimer(int n) {
  Form1& f = *form_;
  if (n == 3) {
    // The limit alarm runs on the program's clock: its tick is its own.
    if (f.Timer3.isActive()) f.Timer3_Timer();
    return;
  }
  QTimer* t = n == 1 ? &f.Timer1 : n == 2 ? &f.Timer2 : n == 4 ? &f.Timer4 : &f.Timer5;
  if (!t->isActive()) return;
  timers_[t].since = clk::Now();
  if (t->isSingleShot()) t->stop();
  QMetaObject::invokeMethod(t, "timeout");
}

// A Qt timer of the main window fires when its interval has passed on the
// virtual clock since it was seen started (the real clock's events are kept
// from it: a walk replays the same).
inline void Walker::PumpTimers() {
  if (pumping_ || !form_) return;
  pumping_ = true;
  Form1& f = *form_;
  const uint32_t now = clk::Now();
  for (auto [t, n] : {std::pair{&f.Timer1, 1}, {&f.Timer2, 2}, {&f.Timer4, 4}, {&f.Timer5, 5}}) {
    TimerTrack& track = timers_[t];
    if (!t->isActive()) {
      track.active = false;
      continue;
    }
    if (!track.active) {
      track.active = true;
      track.since = now;
      continue;
    }
    if (now - track.since >= static_cast<uint32_t>(std::max(t->interval(), 1))) FireTimer(n);
  }
  pumping_ = false;
}

// Where the program's event run stands: inside the sweep loop START runs,
// inside a calibration step, inside a modal window's command; 0 where the
// user cannot act (a start-up's event run, a command's own wait).
inline unsigned Walker::EventContext(Frame*& owner) {
  owner = nullptr;
  if (frames_.empty()) return 0;
  Frame& top = frames_.back();
  if (top.kind != Frame::Command) return 0;
  owner = &top;
  if (top.start && SweepEngine().LoopActive) return kSweep;
  for (auto it = frames_.rbegin() + 1; it != frames_.rend(); ++it) {
    if (it->kind != Frame::Modal) continue;
    if (top.window != it->window) return 0;
    return CalWindow().CalStepRunning ? kCalStep : kUtilityRun;
  }
  return 0;
}

// The user stops a sweep once it has gone on for a while (some sweeps, or
// some virtual seconds when triggers hold it); the loop must then end.
inline void Walker::SweepPolicy(Frame& f) {
  const int16_t count = Sweep().*f.counter;
  if (count < f.lastCount) ++f.sweepsSeen;
  if (count == Plan().NumPoints && f.lastCount != count) ++f.sweepsSeen;
  f.lastCount = count;
  if (f.generation == tracker_.generation && count > 0) {
    tracker_.swept = true;
    tracker_.measured = std::max<int32_t>(tracker_.measured, f.sweepsSeen > 0 ? Plan().NumPoints : count);
  }
  const uint32_t now = clk::Now();
  if (f.stopPressed) {
    if (now - f.stopAtMs > 400000)
      Fail("the sweep loop did not end within 400 s of STOP");
    return;
  }
  const bool tired = f.sweepsSeen >= 1 + static_cast<int>(rng_() % 3) || now - f.lastActionMs > 60000;
  if (!StepsLeft() || (tired && Chance(20))) {
    f.stopPressed = true;
    f.stopAtMs = now;
    Record(kSweep, "Form1.StopMeasurement (\"STOP\")");
    form_->StopMeasurement->click();
  }
}

// A command hangs when neither the user nor the instrument moves on. A sweep
// the bench starts is progress: a calibration step averaging 255 sweeps of
// 5001 points runs for hours of the simulator's time, but it ends. A loop
// that starts sweeps without end is caught by their number.
inline void Walker::CheckBounds() {
  int benchSweeps = -1;
  if (simulator::BenchOperator* op = tavrin::SimulatedOperator())
    if (simulator::Instrument* in = op->Bench()) benchSweeps = in->SweepCount();
  const bool progressed = benchSweeps != lastBenchSweeps_;
  lastBenchSweeps_ = benchSweeps;
  for (Frame& f : frames_) {
    ++f.eventsSinceAction;
    if (progressed && f.kind != Frame::Box) {
      f.eventsSinceAction = 0;
      f.lastActionMs = clk::Now();
      ++f.benchSweeps;
    }
    if (f.eventsSinceAction > 20000000 || clk::Now() - f.lastActionMs > 7200000u)
      Fail(f.name + " did not return: " + std::to_string(f.eventsSinceAction) + " event runs and " +
           std::to_string((clk::Now() - f.lastActionMs) / 1000) + " s since the last step");
    // A step measures each standard of a kind at most 255 times.
    if (!f.start && f.benchSweeps > 4096)
      Fail(f.name + " did not return: it started " + std::to_string(f.benchSweeps) +
           " sweeps since the last step");
  }
}

inline void Walker::DoEvents() {
  ++events_;
  CheckBounds();
  PumpTimers();
  Frame* owner = nullptr;
  const unsigned context = EventContext(owner);
  if (!context || !owner) return;
  if (context == kSweep) {
    SweepPolicy(*owner);
    if (owner->stopPressed || !StepsLeft()) return;
    if (Chance(150)) GiveCommand(kSweep);
    return;
  }
  if (!StepsLeft()) return;
  // A utility's run lets few events through: the user acts at most of them.
  if (Chance(context == kCalStep ? 60 : 3)) GiveCommand(context);
}

// A modal window: the user works in it, then closes it by its own button
// (or its close box); while a macro runs, the calibration's port-pair
// prompts get their measurement buttons pressed in turn.
inline void Walker::ShowModal(QDialog& d) {
  Frame f{Frame::Modal, d.objectName().toStdString(), &d};
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) f.visibleAtStart.insert(w);
  f.lastActionMs = clk::Now();
  frames_.push_back(f);
  const size_t depth = frames_.size();
  d.show();
  Record(kModal, "the window " + f.name + " (\"" + d.windowTitle().toStdString() + "\") opened");
  if (macro_ && (dynamic_cast<StepPrompt*>(&d) || dynamic_cast<ThruCalForm*>(&d))) {
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
      if (!d.isVisible()) break;
      if (b->window() != &d || !b->isVisible() || !b->isEnabled()) continue;
      if (platform::controls::CloseButton(d) == b) continue;
      Record(kModal, f.name + "." + b->objectName().toStdString() + " (\"" + b->text().toStdString() + "\")");
      b->click();
    }
  }
  int commands = 0;
  while (d.isVisible()) {
    if (macro_ || !StepsLeft() || ++commands > 40 || Chance(6)) {
      CloseModal(d);
      break;
    }
    if (!GiveCommand(kModal)) {
      CloseModal(d);
      break;
    }
    if (d.isVisible()) Check("a step in " + f.name);
  }
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(depth - 1), frames_.end());
}

inline void Walker::CloseModal(QDialog& d) {
  const std::string name = d.objectName().toStdString();
  QPushButton* close = platform::controls::CloseButton(d);
  for (int attempt = 0; attempt < 3 && d.isVisible(); ++attempt) {
    if (close && close->isEnabled() && attempt < 2) {
      Record(kModal, name + "." + close->objectName().toStdString() + " (\"" +
                         close->text().toStdString() + "\")");
      close->click();
    } else {
      Record(kModal, name + " close box");
      d.close();
    }
  }
  if (d.isVisible()) Fail("the modal window " + name + " does not close by its Close button nor its close box");
}

// -------------------------------------------------------------------------
// Message boxes and dialogs

inline const KnownMessage* Walker::Known(const std::string& prompt,
                                         const std::string& title) const {
  for (const KnownMessage& m : kKnownMessages) {
    if (!(o_.demo ? m.demo : m.sim)) continue;
    if (m.title && title != m.title) continue;
    const std::string_view text = m.text, shown = prompt;
    bool known = false;
    switch (m.match) {
      case kExact: known = shown == text; break;
      case kStart: known = shown.starts_with(text); break;
      case kEnd: known = shown.ends_with(text); break;
      case kWithin: known = shown.find(text) != std::string_view::npos; break;
    }
    if (known) return &m;
  }
  // The prompts of the calibration steps and the utilities: what the bench's
  // operator connects for them.
  static constexpr KnownMessage kBenchPrompt{"", kStart, true, true, {}};
  if (simulator::SetupForPrompt(prompt)) return &kBenchPrompt;
  return nullptr;
}

inline int Walker::Answer(const std::string& prompt, int style, const KnownMessage* known) {
  (void)prompt;
  static constexpr int kButtons[7] = {ui::vbOK, ui::vbCancel, ui::vbAbort, ui::vbRetry,
                                      ui::vbIgnore, ui::vbYes, ui::vbNo};
  std::vector<int> offered;
  switch (style & 7) {
    case ui::vbOKOnly: offered = {0}; break;
    case ui::vbOKCancel: offered = {0, 1}; break;
    case ui::vbAbortRetryIgnore: offered = {2, 3, 4}; break;
    case ui::vbYesNoCancel: offered = {5, 6, 1}; break;
    case ui::vbYesNo: offered = {5, 6}; break;
    case ui::vbRetryCancel: offered = {3, 1}; break;
    default: offered = {0}; break;
  }
  bool weighted = false;
  if (known)
    for (int w : known->weights) weighted = weighted || w > 0;
  int total = 0;
  for (int b : offered) total += weighted ? known->weights[b] : 1;
  int pick = Below(total);
  for (int b : offered) {
    const int w = weighted ? known->weights[b] : 1;
    if (pick < w) return kButtons[b];
    pick -= w;
  }
  return kButtons[offered.front()];
}

inline const char* ButtonName(int b) {
  switch (b) {
    case ui::vbOK: return "OK";
    case ui::vbCancel: return "Cancel";
    case ui::vbAbort: return "Abort";
    case ui::vbRetry: return "Retry";
    case ui::vbIgnore: return "Ignore";
    case ui::vbYes: return "Yes";
    case ui::vbNo: return "No";
  }
  return "?";
}

inline int Walker::MsgBox(const std::string& prompt, int style, const std::string& title) {
  std::string shown = prompt;
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  std::replace(shown.begin(), shown.end(), '\r', ' ');
  Record(kMessageBox, "box \"" + title + "\": \"" + shown + "\"");
  const KnownMessage* known = Known(prompt, title);
  if (macro_ && prompt == "Set Trigger to Free Run First") macroRefused_ = true;
  // While the start says why the last state file was not taken, the bar
  // shows the state the start goes on with.
  if (restoring_ && (title == "Load Cal" || title == "VNA Initialisation"))
    if (const kxinv::Mismatches m = kxinv::StatusPanelMismatches(*form_); !m.empty())
      Fail("while the start's box about the last state file is up, the bar and the state in force differ", m);
  if (!known) {
    if (!o_.learn) Fail("an unexpected message: \"" + shown + "\" titled \"" + title + "\"");
    std::fprintf(stderr, "WALKER unknown message: %s | %s\n", shown.c_str(), title.c_str());
    learnedAny_ = true;
  }
  // While the box is open the timers go on.
  frames_.push_back({Frame::Box, "box"});
  const size_t depth = frames_.size();
  if (StepsLeft() && Chance(4)) {
    std::vector<Choice> timers;
    AddTimerChoices(timers);
    RunCommand(timers[static_cast<size_t>(Below(static_cast<int>(timers.size())))], kMessageBox);
  }
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(depth - 1), frames_.end());
  const int answer = Answer(prompt, style, known);
  Record(kMessageBox, std::string("answered ") + ButtonName(answer));
  if (answer == ui::vbIgnore && prompt.rfind("No instrument found", 0) == 0) ChooseDemoWhenAsked();
  return answer;
}

// The demo chooser waits in its own event loop: the user picks a device
// once it is up.
inline void Walker::ChooseDemoWhenAsked() {
  const int device = 1 + Below(4);
  Record(kModal, "the demo device " + std::to_string(device) + " chosen when asked");
  QTimer::singleShot(0, [device] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = dynamic_cast<DemoSelect*>(w);
      if (!d || !d->isVisible()) continue;
      d->Option(device)->setChecked(true);
      d->Command1->click();
    }
  });
}

inline std::optional<std::string> Walker::InputBox(const std::string& prompt, const std::string& title,
                                                   const std::string& defaultText) {
  Record(kMessageBox, "input \"" + title + "\": \"" + prompt + "\"");
  if (Chance(5)) {
    Record(kMessageBox, "answered Cancel");
    return std::nullopt;
  }
  const std::string text = Chance(3) ? defaultText : TypedText();
  Record(kMessageBox, "answered \"" + text + "\"");
  return text;
}

inline std::vector<std::string> Walker::FilterExtensions(const std::string& filter) const {
  std::vector<std::string> out;
  for (int i = 1; i < 12; ++i) {
    const std::string e = ui::FilterExtension(filter, i);
    if (!e.empty() && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  }
  return out;
}

// A file of the dialog's kinds: one the data folder holds, a new name there
// (also in Cyrillic, or without its extension), one in a folder that does
// not exist, or none (Cancel).
inline std::string Walker::FileFromPool(const ui::FileDialogOptions& o, bool save) {
  const fs::path data = platform::paths::DataFolder();
  std::vector<std::string> exts = FilterExtensions(o.filter);
  std::string ext = ui::FilterExtension(o.filter, o.filterIndex);
  if (ext.empty()) ext = exts.empty() ? std::string(o.defaultExt) : exts.front();
  std::vector<fs::path> existing;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // The demo's own files are the program's install: a user who saves over
    // them breaks demo mode (which says so, "Check folder ... is installed").
    std::error_code same;
    if (save && fs::equivalent(it->path().parent_path(), platform::paths::SupportFolder(), same)) continue;
    const std::string e = it->path().extension().string();
    if (e.size() > 1 && (std::find(exts.begin(), exts.end(), e.substr(1)) != exts.end() ||
                         (exts.empty() && !o.defaultExt.empty() && e.substr(1) == o.defaultExt)))
      existing.push_back(it->path());
  }
  std::sort(existing.begin(), existing.end());
  const std::string dot = ext.empty() ? "" : "." + ext;
  switch (Below(save ? 6 : 5)) {
    case 0:
    case 1:
      if (!existing.empty()) return existing[static_cast<size_t>(Below(static_cast<int>(existing.size())))].string();
      [[fallthrough]];
    case 2:
      return (data / ("walk" + std::to_string(Below(3)) + dot)).string();
    case 3:
      return (data / ("Тест Ω" + dot)).string();
    case 4:
      return (data / "no such folder" / ("walk" + dot)).string();
    default:
      return (data / ("walk" + std::to_string(Below(3)))).string();  // no extension typed
  }
}

inline std::optional<std::string> Walker::OpenFile(const ui::FileDialogOptions& o) {
  Record(kMessageBox, "open dialog \"" + o.title + "\" (" + o.filter + ")");
  if (Chance(6)) {
    Record(kMessageBox, "answered Cancel");
    return std::nullopt;
  }
  const std::string file = FileFromPool(o, false);
  Record(kMessageBox, "answered \"" + file + "\"");
  for (Frame& f : frames_)
    if (f.kind == Frame::Command) f.loader = true;
  return file;
}

inline std::optional<std::string> Walker::SaveFile(const ui::FileDialogOptions& o) {
  int chosen = o.filterIndex;
  return SaveFileWithFilter(o, chosen);
}

inline std::optional<std::string> Walker::SaveFileWithFilter(const ui::FileDialogOptions& o,
                                                             int& chosenFilter) {
  Record(kMessageBox, "save dialog \"" + o.title + "\" (" + o.filter + ")");
  chosenFilter = o.filterIndex;
  if (Chance(6)) {
    Record(kMessageBox, "answered Cancel");
    return std::nullopt;
  }
  const std::string file = FileFromPool(o, true);
  Record(kMessageBox, "answered \"" + file + "\"");
  return file;
}

inline std::optional<ui::PrinterChoice> Walker::ChoosePrinter(const ui::PrinterChoice& initial) {
  Record(kMessageBox, "printer dialog");
  if (Chance(2)) {
    Record(kMessageBox, "answered Cancel");
    return std::nullopt;
  }
  ui::PrinterChoice c = initial;
  c.outputFile = (platform::paths::DataFolder() / "walk.pdf").string();
  Record(kMessageBox, "answered print to " + c.outputFile);
  return c;
}

inline ui::ColourPick Walker::ChooseColour(int32_t initial) {
  Record(kMessageBox, "colour dialog from " + std::to_string(initial));
  ui::ColourPick p;
  if (Chance(3)) {
    Record(kMessageBox, "answered Cancel");
    return p;
  }
  p.outcome = ui::ColourPick::Chosen;
  p.colour = static_cast<int32_t>(Next() & 0xFFFFFF);
  Record(kMessageBox, "answered colour " + std::to_string(p.colour));
  return p;
}

inline bool Walker::OpenDocument(const std::string& path) {
  Record(kMessageBox, "document " + path + " handed to the desktop");
  return !Chance(4);
}

// -------------------------------------------------------------------------
// The run

inline void Walker::Run() {
  kxtest::App();
  clk::UseVirtual(0, 1);
  ui::SetBackend(this);
  platform::controls::ModalWindowHost().ShowModal = [this](QDialog& d) { ShowModal(d); };
  ProgramTerminator() = [this] { OnProgramEnd(); };

  form_ = std::make_unique<Form1>();
  // What Exit saved, kept to compare with what the next start restores.
  MainWindowServices& services = MainServices();
  services.SaveDefaultCal = [this, save = services.SaveDefaultCal] {
    savedAtExit_ = false;
    if (save) save();
    savedAtExit_ = true;
    exitRecords_ = kxinv::StateRecords();
  };
  services.RestoreLastCal = [this, restore = services.RestoreLastCal] {
    restoring_ = true;
    if (restore) restore();
    restoring_ = false;
    for (Frame& f : frames_) f.restored = true;
  };
  for (std::function<void()>* hook : {&StateFileHost().SetDefaultScheme, &ColoursHost().SetDefaultScheme})
    *hook = [this, apply = *hook] {
      if (apply) apply();
      SchemeApplied();
    };
  // The real clock's ticks are kept from the main window's timers.
  class NoRealTicks : public QObject {
   public:
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Timer; }
  };
  static NoRealTicks& filter = *new NoRealTicks;
  for (QTimer* t : {&form_->Timer1, &form_->Timer2, &form_->Timer4, &form_->Timer5})
    t->installEventFilter(&filter);

  // Now and then the user's last state file is damaged before a start, or
  // there is none and no factory file either, on an instrument whose flash
  // holds none (the start takes the defaults). The factory file is put back
  // after the start, as the install has it.
  const fs::path defCal = platform::paths::DataFolder() / "DefCal.cal";
  const fs::path facCal = platform::paths::DataFolder() / "FacCal.cal";
  const fs::path facCalAside = platform::paths::DataFolder() / "FacCal.cal.walk";
  bool facCalSetAside = false;
  if (Chance(6)) {
    std::ofstream(defCal, std::ios::binary | std::ios::trunc)
        << "calfile04\r\n[sweepplan]\r\nx\r\n";
    Record(kIdle, "DefCal.cal damaged before the start");
    fs::remove(ExitRecordsFile(o_.outDir));  // nothing of the last Exit is restored
  } else if (!o_.demo && Chance(8)) {
    std::error_code ec;
    fs::remove(defCal, ec);
    fs::rename(facCal, facCalAside, ec);
    facCalSetAside = !ec;
    if (simulator::BenchOperator* op = tavrin::SimulatedOperator())
      if (simulator::Instrument* in = op->Bench()) in->SetFlashFile("");
    Record(kIdle, "neither DefCal.cal nor FacCal.cal there at the start");
    fs::remove(ExitRecordsFile(o_.outDir));
  }
  Record(kIdle, "the program starts");
  frames_.push_back({Frame::Command, "the start"});
  form_->Form_Load();
  frames_.clear();
  if (facCalSetAside) fs::rename(facCalAside, facCal);
  Rebase(true);

  // What the last Exit saved is what this start restored.
  const fs::path saved = ExitRecordsFile(o_.outDir);
  if (fs::exists(saved)) {
    std::vector<std::string> before;
    std::ifstream in(saved);
    for (std::string line; std::getline(in, line);) before.push_back(line);
    in.close();
    fs::remove(saved);
    const kxinv::Mismatches m = kxinv::StateRecordMismatches(before, kxinv::StateRecords());
    if (!m.empty()) Fail("the start did not restore the state File > Exit saved", m);
  }
  Check("the start");

  while (StepsLeft()) {
    if (!GiveCommand(kIdle)) Fail("no command to give at the idle main window");
    Check("this step");
  }
  WriteResult(learnedAny_ ? "learned" : "steps", "");
}

}  // namespace walker
