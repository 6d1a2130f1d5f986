#include "statefile/loadsave.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "calibration/calkit.h"
#include "link/demo.h"
#include "link/link.h"
#include "link/senders.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"
#include "statefile/faccal.h"
#include "statefile/staterefresh.h"

namespace statefile {
namespace {

namespace ui = platform::ui;
namespace paths = platform::paths;
namespace fs = std::filesystem;

template <class F, class... A>
void Call(const F& hook, A&&... args) {
  if (hook) hook(std::forward<A>(args)...);
}

void Panel(int n, const std::string& text) { Call(MainStatusPanels().SetText, n, text); }
void Timer1(bool on) { Call(Form1Host().SetTimer1Enabled, on); }
void Hourglass(bool busy) { Call(StateFileHost().SetHourglass, busy); }

fs::path DemoCalFile(int set) {
  return paths::SupportFile("DefCal" + std::to_string(set) + ".cal");
}

std::string Describe(const std::exception& e) { return e.what(); }

bool SweepActive() { return !(Sweep().SweepIdle && !Sweep().SweepRunning); }

// Opens, reads and closes; the reader reports what is wrong inside the file.
void ReadFile(const fs::path& path) {
  rt::TextReader in = rt::TextReader::Open(path);
  ReadCalStatusFile(in);
}

// A file holds the sweep status and trigger mode it was saved with. No
// sweep runs under a load: the status stays what it was, before anything
// redraws (a time-domain graph's redraw shows it). The instrument is still
// in the trigger mode it was last sent, so a mode of the file's is sent once
// the plan is (else the next sweep waits for a trigger nobody gives, or runs
// free under one the user chose). A refused file changed neither.
class LoadedSweepState {
 public:
  LoadedSweepState() : status_(Sweep().SweepStatusText), inInstrument_(Sweep().TriggerMode) {}
  void Read() const { Sweep().SweepStatusText = status_; }
  void SendTrigger() const {
    SweepState& s = Sweep();
    if (s.TriggerMode == inInstrument_) return;
    s.TriggerMode = inInstrument_;
    if (s.TriggerModeNew != inInstrument_) SetTriggerMode();
  }

 private:
  std::string status_;
  int16_t inInstrument_;
};

// Redraw, colours, after-load steps, marker window, temperature: what both
// menu loads do once the file is read.
void FinishLoad(const LoadedSweepState& sweep) {
  sweep.Read();
  Call(StateFileHost().RedrawGraphs, false);
  Call(StateFileHost().SetDefaultScheme);
  AfterLoadSteps(AfterLoad::Load);
  sweep.SendTrigger();
}

void AfterMenuLoad() {
  Call(StateFileHost().MarkersSetFormLoad);
  Call(StateFileHost().Timer1Tick);
}

// The user's file name into a writer's form, written through a temporary
// file. True when written.
bool SaveTo(bool (*write)(rt::TextWriter&), const char* filter, const char* title) {
  try {
    ui::FileDialogOptions o;
    o.initialDir = paths::DataFolderText();
    o.filter = filter;
    o.filterIndex = 2;  // the second entry, the program's own files
    o.overwritePrompt = true;
    const std::optional<std::string> name = ui::SaveFileDialog(o);
    if (!name) return false;  // cancelled: nothing written, nothing shown
    rt::TextWriter out;
    if (!write(out)) return false;  // the writer has reported it
    std::string error;
    if (out.Commit(paths::Native(*name), &error)) return true;
    ui::MsgBox(error, ui::vbExclamation, title);
  } catch (const std::exception& e) {
    ui::MsgBox(Describe(e), ui::vbExclamation, title);
  }
  return false;
}

// The start-up's note on a DefCal.cal it could not read: where the file is
// kept, so that the save at Exit loses nothing.
std::string KeepAsideNote(const fs::path& file) {
  MainWindowState& s = MainWin();
  // Re-Start reads the same file again: the copy made then still holds it.
  if (s.DefCalRefused && !s.DefCalKeptAs.empty()) {
    try {
      const fs::path kept = s.DefCalKeptAs;
      if (rt::ReadRegularFile(kept, rt::kMaxTextFileBytes) ==
          rt::ReadRegularFile(file, rt::kMaxTextFileBytes))
        return "\n\nThe file that could not be read is kept as " + kept.string() + ".";
    } catch (const rt::Error&) {
    }
  }
  s.DefCalRefused = true;
  fs::path kept;
  std::string why;
  if (KeepRefusedDefCal(file, &kept, &why)) {
    s.DefCalKeptAs = kept.string();
    return "\n\nThe file that could not be read is kept as " + kept.string() + ".";
  }
  s.DefCalKeptAs.clear();
  return "\n\nThe file that could not be read could not be kept aside (" + why +
         "); Exit will not replace it.";
}

// The windows, the status bar and the instrument's bandwidth and settling
// brought in line with the state in force when no file put one in force
// (the refresh a complete read ends with), so that nothing shows a plan or
// bandwidth of before.
void ShowStateInForce() {
  try {
    RefreshStateAfterRead();
  } catch (const std::exception& e) {
    ui::MsgBox(Describe(e), ui::vbExclamation, "VNA Initialisation");
  }
  ShowPanelsInForce();
}

// The calibration kinds in the order their texts overwrite one another:
// the bar's text and the calibration window's kind option of each.
struct KindInForce {
  bool on;
  const char* text;
  int option;
};
std::array<KindInForce, 5> KindsInForce(const CalibrationState& cal) {
  return {{{cal.Cal12Term && cal.CalUnknownThru, "12 Term Cal (U/T)", 9},
           {cal.Cal12Term && !cal.CalUnknownThru, "12 Term Cal", 5},
           {cal.CalS11, "S11 Cal", 3},
           {cal.CalS21, "S21 Cal", 4},
           {cal.CalS11S21, "S11+S21 Cal", 6}}};
}

}  // namespace

void ShowPanelsInForce() {
  const SweepPlanState& plan = Plan();
  // The step of the plan in force, downloaded or not: the panel never keeps
  // the step of a plan before.
  Panel(6, sweepplan::StepPanelText(plan.CWMode, plan.FreqStep));
  Panel(7, "Pts: " + rt::CStr(plan.NumPoints));
  Panel(4, sweepplan::LevelPanelText(plan.TestLevel));
  Panel(3, CalPanelInForce());
  // The bandwidth of the plan in force, not the bar's first text.
  if (plan.IFBWIndex >= 0 && plan.IFBWIndex < static_cast<int>(senders::kBandwidthTexts.size()))
    Panel(8, senders::kBandwidthTexts[static_cast<size_t>(plan.IFBWIndex)]);
}

std::string CalPanelInForce() {
  const SweepPlanState& plan = Plan();
  const CalibrationState& cal = Cal();
  // Each kind that holds overwrites the one before; none leaves "UNCAL", so
  // a kind of before never stays in the bar.
  std::string text = "UNCAL";
  for (const KindInForce& k : KindsInForce(cal))
    if (k.on) text = k.text;
  if (text == "UNCAL") return text;
  const bool doubtful = sweepplan::LevelDiffersFromCal(plan) || cal.CalInterpolated;
  return text + (doubtful ? "?" : "");
}

void AfterLoadSteps(AfterLoad variant) {
  const SweepPlanState& plan = Plan();
  if (plan.SweepLoaded) {
    Timer1(false);
    LoadFreqSweep();
    if (variant == AfterLoad::Restore) SendYNCount();
    Timer1(true);
  }
  ShowPanelsInForce();
  // The calibration window's kind follows the kinds that hold, the last one
  // winning.
  for (const KindInForce& k : KindsInForce(Cal()))
    if (k.on) Call(StateFileHost().SelectCalKind, k.option);

  if (variant == AfterLoad::Load)
    Call(CalWindowHooks().ShowKitNames, CalKit().Kit1Name, CalKit().Kit2Name);
  Call(StateFileHost().SetCalButtons);
  if (variant == AfterLoad::Load) Call(StateFileHost().RepaintCalibration);
}

void RestoreLastCal() {
  // The bar shows the start-up's defaults while a box about the file is up.
  ShowPanelsInForce();
  const bool demo = Link().DemoActive;
  fs::path file;
  if (demo) {
    const int set = Emulator().DemoDataSet;
    file = DemoCalFile(set >= 1 && set <= 3 ? set : 4);
  } else {
    file = paths::DataFolder() / "DefCal.cal";
    std::error_code ec;
    if (!fs::exists(file, ec) &&
        senders::FirmwareAtLeast(MainWin().FirmwareVersion, kFactoryCalRestoreFirmware))
      file = paths::DataFolder() / "FacCal.cal";
  }
  const bool defCal = !demo && file.filename() == "DefCal.cal";
  std::error_code ec;
  std::string unreadable;  // why a file that is there could not be read
  try {
    rt::TextReader in = rt::TextReader::Open(file);
    ui::DoEvents();
    const LoadedSweepState sweep;
    const ReadOutcome outcome = ReadCalStatus(in);
    sweep.Read();
    ReadMessage m = MessageFor(outcome);
    const bool refused =
        outcome.kind != ReadOutcome::Read && outcome.kind != ReadOutcome::RefreshError;
    // A refused file changed nothing: the defaults start-up set are in force.
    if (refused) m.text += "\n\nUsing default settings.";
    if (defCal && refused) m.text += KeepAsideNote(file);
    // The bar shows the defaults' plan while the box says why.
    if (refused) ShowStateInForce();
    if (!m.text.empty()) ui::MsgBox(m.text, m.style, m.title);
    Call(StateFileHost().RedrawGraphs, false);
    AfterLoadSteps(AfterLoad::Restore);
    sweep.SendTrigger();
    return;
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  if (demo) {
    ui::MsgBox(
        "No demo mode 'C:KX52-86-17\\support' files found. Check and re-install program if "
        "necessary.'");
    Call(StateFileHost().EndProgram);
    return;
  }
  std::string text =
      "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a calibration and "
      "display set up first.";
  // A file there that could not be opened is the user's too.
  if (defCal && fs::exists(file, ec)) text += "\n\n" + unreadable + KeepAsideNote(file);
  ui::MsgBox(text, ui::vbInformation, "VNA Initialisation");
  SetDefaultSettings();
  Graphs().GraphSetup(1).ActiveChannel = true;
  Graphs().DisplayOption = 1;
  Graphs().DisplayLayout = "one";
  ShowStateInForce();
  Call(StateFileHost().RedrawGraphs, true);
}

void LoadCalClick() {
  if (SweepActive()) {
    ui::MsgBox("Stop sweep first", ui::vbExclamation, "Load Cal");
    return;
  }
  try {
    ui::FileDialogOptions o;
    o.initialDir = paths::DataFolderText();
    o.filter = kLoadFilter;
    o.filterIndex = 2;  // the second entry, the program's own files
    const std::optional<std::string> name = ui::OpenFileDialog(o);
    if (!name) return;  // cancelled: silently
    fs::path file = paths::Native(*name);
    if (Link().DemoActive) {
      ui::MsgBox("Currently running in demo mode, so alternative demo will be loaded.");
      int16_t& set = Emulator().DemoDataSet;
      set = set >= 1 && set <= 3 ? static_cast<int16_t>(set + 1) : int16_t{1};
      file = DemoCalFile(set);
      DemoClose();
    }
    Hourglass(true);
    const LoadedSweepState sweep;
    ReadFile(file);
    FinishLoad(sweep);
  } catch (const std::exception& e) {
    Hourglass(false);
    ui::MsgBox(Describe(e), ui::vbExclamation, "Load Cal");
    return;
  }
  AfterMenuLoad();
  Hourglass(false);
}

void LoadFacCalClick() {
  if (Link().DemoActive) {
    ui::MsgBox("This routine is not available when running in demo mode.");
    return;
  }
  // Reloading the plan in the middle of a sweep's exchange would break it.
  if (SweepActive()) {
    ui::MsgBox("Stop sweep first", ui::vbExclamation, "Load Cal");
    return;
  }
  try {
    const LoadedSweepState sweep;
    ReadFile(paths::DataFolder() / "FacCal.cal");
    FinishLoad(sweep);
  } catch (const std::exception& e) {
    ui::MsgBox(Describe(e), ui::vbExclamation, "Load Cal");
    return;
  }
  AfterMenuLoad();
}

bool KeepRefusedDefCal(const fs::path& file, fs::path* kept, std::string* why) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  fs::path target;
  for (int n = 1; n < 1000; ++n) {
    target = folder / (n == 1 ? std::string("DefCal-refused.cal")
                              : "DefCal-refused-" + std::to_string(n) + ".cal");
    if (!fs::exists(target, ec) && !ec) break;
    target.clear();
  }
  if (target.empty()) {
    *why = "no free name beside it";
    return false;
  }
  if (!fs::copy_file(file, target, fs::copy_options::none, ec) || ec) {
    *why = ec ? ec.message() : "not copied";
    std::error_code ignored;
    fs::remove(target, ignored);  // a copy cut short keeps nothing
    return false;
  }
  *kept = target;
  return true;
}

void SaveDefaultCal() {
  const fs::path file = paths::DataFolder() / "DefCal.cal";
  MainWindowState& s = MainWin();
  std::error_code ec;
  if (s.DefCalRefused && s.DefCalKeptAs.empty() && fs::exists(file, ec)) {
    fs::path kept;
    std::string why;
    if (!KeepRefusedDefCal(file, &kept, &why))
      rt::Raise(rt::ErrPathAccess, file.string(),
                "\"" + file.string() + "\", which could not be read at start-up, could not be "
                "kept aside (" + why + "), so it is not replaced");
    s.DefCalKeptAs = kept.string();
    ui::MsgBox("\"" + file.string() + "\", which could not be read at start-up, is kept as " +
                   kept.string() + ".",
               ui::vbInformation, "ZID Idirazu Exit");
  }
  rt::TextWriter out;
  try {
    EmitCalFile(out);
  } catch (const rt::Error& e) {
    rt::Raise(e.Number(), file.string(), "\"" + file.string() + "\": " + e.Description());
  }
  std::string error;
  if (out.Commit(file, &error)) return;
  // A missing data folder is made once (its subfolders are no concern of
  // this file); every failure names the file that could not be written.
  std::error_code folderError;
  if (!fs::is_directory(file.parent_path(), folderError)) {
    fs::create_directories(file.parent_path(), folderError);
    if (folderError)
      rt::Raise(rt::ErrPathAccess, file.string(),
                error + " (the folder could not be made: " + folderError.message() + ")");
    if (out.Commit(file, &error)) return;
  }
  rt::Raise(rt::ErrPathAccess, file.string(), error);
}

void InstallMainWindowServices() {
  MainWindowServices& s = MainServices();
  s.SetDefaultSettings = SetDefaultSettings;
  s.ReadFactoryCalFromFlash = ReadFactoryCalFromFlash;
  s.RestoreLastCal = RestoreLastCal;
  s.SaveDefaultCal = SaveDefaultCal;
  s.SaveCalElsewhere = SaveCalAs;
}

bool SaveCalAs() { return SaveTo(WriteCalFile, kCalFilter, "Save Cal"); }
void SaveCalClick() { SaveCalAs(); }
void SaveStatusClick() { SaveTo(WriteStatusFile, kStatusFilter, "Save Status"); }

}  // namespace statefile
