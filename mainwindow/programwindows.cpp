/*
 * Fills the window registry with two tables: the program's windows, each with a function that
 * returns it, and the menu entries, each with its guards and either a window name or a command.
 * The tables hold functions rather than results, so sweep, calibration, link and plan state are
 * read when a guard is called and not at registration. Windows and entries are tied together by
 * name strings alone, so a renamed window has to be changed in both tables, and also in the colour
 * scheme where that singles it out by name.
 */
#include "mainwindow/programwindows.h"

#include "calibration/CalKitForm.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/NewCalKit.h"
#include "graph/Colours.h"
#include "graph/LabelGraphics.h"
#include "limits/NewLimitsSet.h"
#include "link/DemoSelect.h"
#include "link/link.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "mainwindow/MemoryPara.h"
#include "mainwindow/graphicsoutput.h"
#include "mainwindow/notices.h"
#include "markers/AdjMarkers.h"
#include "markers/MarkersSet.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "mixamp/AMtoPM.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/MixerForm3.h"
#include "mixamp/P1dBForm.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instruments_help.h"
#include "platform/ui.h"
#include "service/ServiceWindows.h"
#include "siggen/FreqGen.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "statefile/loadsave.h"
#include "trace/TDR_Freq_settings.h"
#include "trace/TDR_Opts.h"

namespace {

using windows::Entry;
using windows::Guard;
using windows::Menu;
using windows::Opening;
using windows::Window;
namespace ui = platform::ui;

// True unless the sweep is both idle and not running, so a sweep that is flagged idle while
// SweepRunning is still set counts as active. The Hardware ID entry is less strict: its guard
// looks at SweepIdle only.
bool SweepActive() {
  const SweepState& s = Sweep();
  return !s.SweepIdle || s.SweepRunning;
}
// Tells whether the calibration in force covers S21. CalS21 or CalS11S21 is enough whatever
// CalUnknownThru says, while a 12-term calibration counts only without an unknown thru. With
// Cal12Term and CalUnknownThru set and the other two clear, the result is false. The Gain
// Compression entry splits that false result into two messages by CalUnknownThru: its two
// calibration guards can never both hold, so their order does not matter. AM to PM gives one
// message for both cases.
bool TransmissionCal() {
  const CalibrationState& c = Cal();
  return c.CalS21 || c.CalS11S21 || (c.Cal12Term && !c.CalUnknownThru);
}

bool DemoMode() { return Link().DemoActive; }
// Built from the function DemoMode, not from its current value, so the guard follows a switch into
// or out of demo mode after registration.
Guard NotInDemo() {
  return {DemoMode, kNotInDemoMode, "", 0};
}
// The condition is the same for each user of this guard; only the wording differs, because the
// entries say "Sweep" or "Measurement" and carry their own titles. The parameters are plain
// pointers, so pass string literals or other text that lasts as long as the guard.
Guard StopSweepFirst(const char* message, const char* title) {
  return {SweepActive, message, title, ui::vbExclamation};
}

// Adapts an accessor that returns its own window class to the one signature the window table uses.
// The accessor is a template argument, so each instantiation is an ordinary function with nothing
// captured. W must be a complete class derived from QWidget for the return to compile, which is
// why the window headers are included above.
template <class W, W& (*accessor)()>
QWidget& As() {
  // The accessor is asked on each call and no pointer is kept, which matters for the notices:
  // their accessors make a new window when the earlier one has been destroyed.
  return accessor();
}

}  // namespace

// Each entry below either names a window and has a null command, or has an empty window name and a
// command that does the opening itself. Keep to one of the two when adding an entry. A window name
// must be spelt as in kWindows: the entry SaveMeasurements, for example, refers to the window
// SaveMeas. NewCalKit has no accessor of its own and is reached through the CalKitForm's Editor(),
// so asking for it also calls the kit form's accessor.
void RegisterProgramWindows(windows::Registry& r, Form1& form) {
  // Emptied first, so that registering again replaces the earlier contents instead of adding each
  // window and entry a second time.
  r.Clear();

  // The lambdas below copy this pointer, so they remain usable after this function returns, but
  // only while the form exists. The form must therefore outlive the use of its window row and of
  // the Exit, Re-Start and View Log commands.
  Form1* f = &form;
  // Every window of the program, in the order the colour scheme visits them;
  // with them the windows of the set-up buttons and the menus. A window not
  // built yet has no accessor: its entries stay disabled until it is given
  // one.
  const Window kWindows[] = {
      {"Form1", [f]() -> QWidget& { return *f; }, Opening::Modeless, ""},
      {"AdjMarkers", As<AdjMarkers, AdjMarkersWindow>, Opening::Modeless, ""},
      {"AMtoPM", As<AMtoPM, AMtoPMWindow>, Opening::Modal, ""},
      {"Calibration", As<Calibration, CalibrationWindow>, Opening::Modal, "SetCal"},
      {"ThruCalForm", As<ThruCalForm, ThruCalFormWindow>, Opening::Modeless, ""},
      {"ShortCal", As<ShortCal, ShortCalWindow>, Opening::Modeless, ""},
      {"MatchCal", As<MatchCal, MatchCalWindow>, Opening::Modeless, ""},
      {"CalKitForm", As<CalKitForm, CalKitFormWindow>, Opening::Modeless, ""},
      {"Colours", As<Colours, ColoursWindow>, Opening::Modeless, ""},
      {"CompareDataForm", As<CompareDataForm, CompareDataFormWindow>, Opening::Modeless, ""},
      {"DemoSelect", As<DemoSelect, DemoSelectWindow>, Opening::Modal, ""},
      {"DiagnosticsTests", As<DiagnosticsTests, DiagnosticsTestsWindow>, Opening::Modal, ""},
      {"DisplayPara", As<DisplayPara, DisplayParaWindow>, Opening::Modeless, "SetDisplay"},
      {"EepromBk", As<EepromBk, EepromBkWindow>, Opening::Modal, ""},
      {"EepromRest", As<EepromRest, EepromRestWindow>, Opening::Modal, ""},
      {"EnhancePara", As<EnhancePara, EnhanceParaWindow>, Opening::Modeless, "SetEnhancement"},
      {"FreqGen", As<FreqGen, FreqGenWindow>, Opening::Modal, ""},
      {"HardwareInfo", As<HardwareInfo, HardwareInfoWindow>, Opening::Modeless, ""},
      {"Iso_Info", As<Iso_Info, Iso_InfoWindow>, Opening::Modeless, ""},
      {"LabelGraphics", As<LabelGraphics, LabelGraphicsWindow>, Opening::Modeless, ""},
      {"LoadMeas", As<LoadMeas, LoadMeasWindow>, Opening::Modeless, ""},
      {"MarkersSet", As<MarkersSet, MarkersSetWindow>, Opening::Modeless, "Cursors"},
      {"MemoryPara", As<MemoryPara, MemoryParaWindow>, Opening::Modeless, "SetMemory"},
      {"MixerForm0", As<MixerForm0, MixerForm0Window>, Opening::Modal, ""},
      {"MixerForm1", As<MixerForm1, MixerForm1Window>, Opening::Modeless, ""},
      {"MixerForm2", As<MixerForm2, MixerForm2Window>, Opening::Modeless, ""},
      {"MixerForm3", As<MixerForm3, MixerForm3Window>, Opening::Modeless, ""},
      {"IFCable_Loss", As<IFCable_Loss, IFCableLossWindow>, Opening::Modeless, ""},
      {"NewCalKit", []() -> QWidget& { return CalKitFormWindow().Editor(); }, Opening::Modeless,
       ""},
      {"NewLimitsSet", As<NewLimitsSet, NewLimitsSetWindow>, Opening::Modeless, "LimiLines"},
      {"OpenCal", As<OpenCal, OpenCalWindow>, Opening::Modeless, ""},
      {"P1dBForm", As<P1dBForm, P1dBFormWindow>, Opening::Modal, ""},
      {"SaveMeas", As<SaveMeas, SaveMeasWindow>, Opening::Modal, ""},
      {"SelectInstrument", As<SelectInstrument, SelectInstrumentWindow>, Opening::Modeless, ""},
      {"ShuttingDown", As<NoticeWindow, ShuttingDown>, Opening::Modeless, ""},
      {"TDR_Freq_settings", As<TDR_Freq_settings, TDRFreqSettingsDialog>, Opening::Modeless, ""},
      {"TDR_Opts", As<TDR_Opts, TDROptsDialog>, Opening::Modeless, "SetDomain"},
      {"Updating", As<NoticeWindow, Updating>, Opening::Modeless, ""},
      {"Updating2", As<NoticeWindow, Updating2>, Opening::Modeless, ""},
  };
  // Added in table order, which the colour scheme follows, and ahead of the entries that refer to
  // these windows by name.
  for (const Window& w : kWindows) r.Add(w);

  // Commands not built yet have neither a command nor a window (disabled).
  const Entry kEntries[] = {
      {Menu::Files, "LoadCal", "Load Cal and Status", {}, "", statefile::LoadCalClick},
      {Menu::Files, "SaveCal", "Save Cal and Status", {}, "", statefile::SaveCalClick},
      {Menu::Files, "SaveStatus", "Save Status", {}, "", statefile::SaveStatusClick},
      {Menu::Files, "Printgraphics", "Print Graphics", {}, "", Printgraphics_Click},
      {Menu::Files, "SaveGraphics", "Save Graphics", {}, "", SaveGraphics_Click},
      {Menu::Files, "UserLabel", "Add  Graphics Label", {}, "LabelGraphics", nullptr},
      {Menu::Files, "SaveMeasurements", "Save Measurements", {}, "SaveMeas", nullptr},
      {Menu::Files, "LoadMeasFile", "Load Measurements",
       {{[] { return Enhancement().ConvertToSysZo; },
         "Switch off System Zo Conversion (Enhancement) before loading data.", "Load Data",
         ui::vbInformation}},
       "LoadMeas", nullptr},
      {Menu::Files, "LoadFacCal", "Load factory cal", {}, "", statefile::LoadFacCalClick},
      {Menu::Files, "Exit", "Exit", {}, "", [f] { f->Exit_Click(); }},

      {Menu::ToolItems, "CalKit", "Calibration Kit", {}, "CalKitForm", nullptr},
      {Menu::ToolItems, "SetColour", "Colour Scheme", {}, "Colours", nullptr},
      // The service windows open through their own showing: the first one
      // reads the instrument.
      {Menu::ToolItems, "HardwareID", "Hardware ID",
       {{[] { return !Sweep().SweepIdle; }, "Stop Sweep First", "VNA Hardware Info",
         ui::vbExclamation}},
       "", [] { HardwareInfoWindow().ShowWindow(); }},
      {Menu::ToolItems, "Diagnostics", "Diagnostic Tests",
       {StopSweepFirst("Stop Measurement First", "Diagnostic Tests"),
        {[] { return !Plan().SweepLoaded; }, "Set Sweep First", "Diagnostic Tests",
         ui::vbExclamation}},
       "", [] { DiagnosticsTestsWindow().ShowWindow(); }},
      {Menu::ToolItems, "SaveEEPROM", "Back Up EEPROM",
       {NotInDemo(), StopSweepFirst("Stop Sweep First", "BackUp EEPROM")}, "EepromBk", nullptr},
      {Menu::ToolItems, "RestoreEEPROM", "Restore EEPROM",
       {NotInDemo(), StopSweepFirst("Stop Sweep First", "Restore EEPROM")}, "EepromRest",
       nullptr},
      {Menu::ToolItems, "ReStart", "Re-Start Program", {}, "", [f] { f->ReStart_Click(); }},
      {Menu::ToolItems, "ViewLog", "View Log", {}, "", [f] { f->ViewLog_Click(); }},

      {Menu::Utilities, "SigGen", "Signal Generator",
       {StopSweepFirst("Stop Sweep First", "Signal Generator")}, "FreqGen", nullptr},
      {Menu::Utilities, "P1dB", "Gain Compression",
       {StopSweepFirst("Stop Sweep First", "P1dB Test"),
        {[] { return !TransmissionCal() && !Cal().CalUnknownThru; }, "No S21 Calibration",
         "P1dB Test", ui::vbExclamation},
        {[] { return !TransmissionCal() && Cal().CalUnknownThru; },
         "No S21 Calibration (Unknown Thru' cal not supported)", "P1dB Test",
         ui::vbExclamation}},
       "P1dBForm", nullptr},
      {Menu::Utilities, "AMtoPMConversion", "AM to PM",
       {StopSweepFirst("Stop Sweep First", "AM to PM Test"),
        {[] { return !TransmissionCal(); }, "No S21 Calibration", "AM to PM Test",
         ui::vbExclamation}},
       "AMtoPM", nullptr},
      {Menu::Utilities, "CompareData", "Compare Data", {}, "CompareDataForm", nullptr},
      {Menu::Utilities, "MixerMeas", "Mixer measurements",
       {StopSweepFirst("Stop Sweep First", "Mixer measurements")}, "MixerForm0", nullptr},

      {Menu::UserHelp, "UsersGuide", "Users Guide", {}, "", UsersGuide_Click},
      {Menu::UserHelp, "About", "About", {}, "", About_Click},
  };
  for (const Entry& e : kEntries) r.Add(e);
}
