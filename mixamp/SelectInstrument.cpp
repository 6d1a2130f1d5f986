/*
 * Lets the user choose an LO source and a power meter, searches for both, and then sets the source
 * and reads the level on request. Apply copies the chosen table rows into the shared
 * ExternalInstruments() state and runs FindLOSigGen, then FindPowerMeter. SetLOSigGen,
 * CloseLOSigGen and GetPowerLev later branch on the kind kept in that state and use the driver
 * object, handle, port or session that the search left in this window, so a search must come
 * first. The internal meter is the instrument's own receiver, scaled by two tables that
 * Init_Int_PwrMeter decodes. Frequencies come in as Hz and go to the external devices in MHz.
 */
#include "mixamp/SelectInstrument.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "graph/displaycolours.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/tables.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/instruments_help.h"
#include "platform/clock.h"
#include "platform/formcontrols.h"
#include "platform/gpib.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "state/sweepplan.h"

namespace com = platform::com;
namespace ui = platform::ui;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::Q;

namespace {
constexpr char kTitle[] = "Select instruments";

// These models share one driver object and one set of calls; the model matters afterwards only for
// the displayed name and the wait in SetLOSigGen.
bool IsVendorModel(const std::string& id) {
  return id == "SSG-15G-RC" || id == "SSG-6001RC" || id == "SSG-6000RC";
}
// Mid(s, start, n) with start from 1.
std::string Mid(const std::string& s, size_t start, size_t n) {
  // A start past the end gives an empty text and a short tail is cut to what is there, so a
  // truncated or missing reply simply fails the comparison with a model name instead of throwing.
  if (start < 1 || start > s.size()) return {};
  return s.substr(start - 1, n);
}
// True makes Apply and Set return at once, without a message and without touching an instrument.
bool DemoGuard() {
#ifdef KX_TAVRINLINK_BUILD
  return false;  // TavrinLink drives the instruments in every mode
#else
  return Link().DemoActive;
#endif
}
}  // namespace

SelectInstrument::SelectInstrument(QWidget* parent) : QDialog(parent) {
  setObjectName("SelectInstrument");
  setWindowTitle(kTitle);
  auto* top = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  top->setMenuBar(bar);
  Options = bar->addMenu("Options");
  Options->setObjectName("Options");
  SettlingTime = Options->addAction("Power sensor settling time");
  SettlingTime->setObjectName("SettlingTime");
  LOSourceDelay = Options->addAction("LO Source comms/settling delay");
  LOSourceDelay->setObjectName("LOSourceDelay");
  GPIBAdd = Options->addAction("GPIB Address");
  GPIBAdd->setObjectName("GPIBAdd");

  auto* lists = new QHBoxLayout;
  auto* frameLo = platform::controls::MakeFrame(this, "Frame1", "Select LO signal source");
  List1 = Make<QListWidget>(frameLo, "List1");
  (new QVBoxLayout(frameLo))->addWidget(List1);
  auto* frameMeter = platform::controls::MakeFrame(this, "Frame2", "Select power meter");
  List2 = Make<QListWidget>(frameMeter, "List2");
  (new QVBoxLayout(frameMeter))->addWidget(List2);
  lists->addWidget(frameLo);
  lists->addWidget(frameMeter);
  top->addLayout(lists);

  auto* found = new QHBoxLayout;
  auto* frameFound1 = platform::controls::MakeFrame(this, "Frame3", "Instrument found");
  Text1 = Make<QLineEdit>(frameFound1, "Text1", "--");
  Text1->setReadOnly(true);
  (new QVBoxLayout(frameFound1))->addWidget(Text1);
  auto* frameFound2 = platform::controls::MakeFrame(this, "Frame4", "Instrument found");
  Text2 = Make<QLineEdit>(frameFound2, "Text2", "--");
  Text2->setReadOnly(true);
  (new QVBoxLayout(frameFound2))->addWidget(Text2);
  found->addWidget(frameFound1);
  found->addWidget(frameFound2);
  top->addLayout(found);

  auto* frameTest = platform::controls::MakeFrame(this, "Frame5", "Test LO source");
  auto* grid = new QGridLayout(frameTest);
  Text3 = Make<QLineEdit>(frameTest, "Text3", "1000.0");
  Text4 = Make<QLineEdit>(frameTest, "Text4", "10.0");
  Command3 = Make<QPushButton>(frameTest, "Command3", "Set", "Click to set the LO source as shwon.");
  grid->addWidget(new QLabel("Fq (MHz)", frameTest), 0, 0);
  grid->addWidget(Text3, 1, 0);
  grid->addWidget(new QLabel("Level (dBm)", frameTest), 0, 1);
  grid->addWidget(Text4, 1, 1);
  grid->addWidget(Command3, 1, 2);
  top->addWidget(frameTest);

  auto* buttons = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Apply");
  Command2 = Make<QPushButton>(this, "Command2", "Close");
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);

  // Window load.
  for (const LoSourceRow& r : kLoSourceRows) List1->addItem(r.text);
  // Both lists are filled in table order because Command1_Click uses the picked row number
  // directly as the index into kLoSourceRows and kPowerMeterRows. Sorting or filtering a list
  // would select the wrong instrument.
  for (const PowerMeterRow& r : kPowerMeterRows) List2->addItem(r.text);
  // Nothing is preselected, so Apply reports a missing choice instead of searching for the first
  // entry.
  List1->setCurrentRow(-1);
  List2->setCurrentRow(-1);
  // With no source marked as found, the CloseLOSigGen call in the first Apply returns before it
  // reaches a driver object that does not exist yet.
  ExternalInstruments().LOSourceFound = 0;
  // 1 ms is also the least the Options menu accepts. For the LO delay it means no extra wait,
  // since SetLOSigGen sleeps only for values above 1.
  meterSettlingMs_ = 1;
  loDelayMs_ = 1;
  gpibAddress_ = 11;

  // Each list is wide enough for its longest entry, so no name is cut.
  for (QListWidget* list : {List1, List2}) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // The vertical scroll bar's width is reserved even while it is hidden. With a longest entry of
    // 200 pixels, a frame of 1 and a bar of 16, the minimum is 200 + 2 + 16 + 8 = 226.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar + 8);
  }

  connect(Command1, &QPushButton::clicked, this, [this] { Guarded(kTitle, [this] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { Guarded(kTitle, [this] { Command2_Click(); }); });
  connect(Command3, &QPushButton::clicked, this, [this] { Guarded(kTitle, [this] { Command3_Click(); }); });
  connect(SettlingTime, &QAction::triggered, this, [this] { Guarded(kTitle, [this] { SettlingTime_Click(); }); });
  connect(LOSourceDelay, &QAction::triggered, this, [this] { Guarded(kTitle, [this] { LOSourceDelay_Click(); }); });
  connect(GPIBAdd, &QAction::triggered, this, [this] { Guarded(kTitle, [this] { GPIBAdd_Click(); }); });
}

SelectInstrument::~SelectInstrument() = default;

SelectInstrument& SelectInstrumentWindow() {
  // The QPointer turns null if the window is ever deleted, and the next call then builds a new
  // one. The pointer object itself is deliberately left on the heap, so no static destructor runs
  // for it at exit.
  static QPointer<SelectInstrument>& window = *new QPointer<SelectInstrument>;
  if (!window) window = new SelectInstrument;
  return *window;
}

namespace {
// Goes by the selection and not by the list's current row, because a Qt list can have a current
// row with nothing selected. Returns -1 when nothing is picked.
int PickedRow(const QListWidget& list) {
  const QList<QListWidgetItem*> picked = list.selectedItems();
  return picked.isEmpty() ? -1 : list.row(picked.front());
}
}  // namespace

int SelectInstrument::LoRow() const { return PickedRow(*List1); }
int SelectInstrument::MeterRow() const { return PickedRow(*List2); }

// ---------------------------------------------------------------- Apply
void SelectInstrument::Command1_Click() {
  if (DemoGuard()) return;
  ExternalInstrumentState& s = ExternalInstruments();
  Init_Int_PwrMeter();
  // Has to run before the new choice is stored below: CloseLOSigGen picks its calls by
  // LOSourceKind and LOSourceId, which at this point still name the previous source. Its result is
  // ignored, so a source that will not close does not block the new search.
  CloseLOSigGen();
  const int lo = LoRow();
  if (lo < 0 || lo >= static_cast<int>(kLoSourceRows.size())) {
    ui::MsgBox("No LO signal source selected. Aborting");
    s.LOSourceConnected = 0;
    return;
  }
  const LoSourceRow& row = kLoSourceRows[static_cast<size_t>(lo)];
  // The search and the later set calls take their branch from these fields, so they are filled
  // before FindLOSigGen runs.
  s.LOSourceKind = row.kind;
  s.LOSourceId = row.id;
  s.LOMinFreq = row.minFreq;
  s.LOMaxFreq = row.maxFreq;
  s.LOMaxLevel = row.maxLevel;
  s.LOMinLevel = row.minLevel;
  const int pm = MeterRow();
  if (pm < 0 || pm >= static_cast<int>(kPowerMeterRows.size())) {
    ui::MsgBox("No power meter selected");
    s.LOSourceConnected = 0;
    return;
  }
  // Taken from the table again on each Apply, because a successful USB search overwrites the
  // address with the name of the meter it found.
  s.PowerMeterAddress = kPowerMeterRows[static_cast<size_t>(pm)].address;
  s.PowerMeterKind = kPowerMeterRows[static_cast<size_t>(pm)].kind;

  // The pointer found here comes back on every way out.
  const ui::BusyPointerScope busy;
  const DisplayColourState& colours = DisplayColours();
  if (FindLOSigGen() == -1) {
    ui::MsgBox("No LO source found. Check selection / connection.");
    platform::controls::PaintBackColour(*Command1, colours.ButtonColour);
    Text1->setText("--");
    s.LOSourceConnected = 0;
    s.LOSourceFound = 0;
    return;
  }
  platform::controls::PaintBackColour(*Command1, colours.ButtonActiveColour);
  // Set before the meter search, so the Set button works with a source alone. LOSourceConnected
  // becomes -1 only when the meter is found as well.
  s.LOSourceFound = -1;
  if (FindPowerMeter() == -1) {
    ui::MsgBox("No power meter found. Check selection / connection. Ensure correct driver software is installed.");
    platform::controls::PaintBackColour(*Command1, colours.ButtonColour);
    s.LOSourceConnected = 0;
  } else {
    platform::controls::PaintBackColour(*Command1, colours.ButtonActiveColour);
    s.LOSourceConnected = -1;
  }
}

// Only hides the window: the driver objects, the port and the meter session are its members and
// must outlive the dialog for SetLOSigGen and GetPowerLev.
void SelectInstrument::Command2_Click() { hide(); }

void SelectInstrument::Command3_Click() {
  if (DemoGuard()) return;
  if (ExternalInstruments().LOSourceFound == -1)
    SetLOSigGen(rt::Val(Text3->text().toStdString()) * 1e6, rt::Val(Text4->text().toStdString()));
  else
    ui::MsgBox("No source selected.");
}

// Shared by the three option handlers. It checks no range, so each caller applies its own limit to
// the number.
int32_t SelectInstrument::AskWhole(const char* prompt, const char* title) {
  const std::optional<std::string> answer = ui::InputBox(prompt, title, "0");
  return rt::CLng(rt::Val(answer.value_or("")));
}

void SelectInstrument::SettlingTime_Click() {
  // The lower limit also protects the cast to uint32_t in GetPowerLev, where a negative time would
  // become an enormous sleep: an entry of -5 is stored as 1.
  meterSettlingMs_ = std::max(1, AskWhole("Enter settling time of power meter in ms:", "Power meter option"));
}

void SelectInstrument::LOSourceDelay_Click() {
  // Comes on top of the fixed waits and only for the TGR6000 branches. An entry of 200 makes a
  // serial setting wait 200 + 200 = 400 ms.
  loDelayMs_ = std::max(
      1, AskWhole("Enter additional settling time of LO source in ms, e.g. 200. (used for slow USB COM "
                  "connections):",
                  "LO Source option"));
}

void SelectInstrument::GPIBAdd_Click() {
  const int32_t a = AskWhole("Enter GPIB address of LO source :", "GPIB Address");
  // The bus has primary addresses 0..30 only; another number would open nothing.
  if (a < 0 || a > 30) {
    ui::MsgBox("GPIB address must be between 0 and 30.", ui::vbExclamation, "GPIB Address");
    return;
  }
  // Takes effect at the next Apply, since FindLOSigGen opens the handle with this address and
  // SetLOSigGen goes on using that handle.
  gpibAddress_ = static_cast<int16_t>(a);
}

void SelectInstrument::Set_LO_GPIB_Add(int16_t a) {
  // Values outside 2 to 30 are ignored without a message and leave the present address in force.
  if (a > 1 && a <= 30) gpibAddress_ = a;
}

void SelectInstrument::Pause(uint32_t ms) {
  // Pending events are handled before the sleep, not during it, so the window does not react for
  // the length of the wait.
  ui::DoEvents();
  platform::clock::Sleep(ms);
}

// ---------------------------------------------------------------- LO source
int16_t SelectInstrument::FindLOSigGen() {
  // Returns 1 when the source answered and -1 otherwise, and leaves the opened object, handle or
  // port in the members that SetLOSigGen uses. A kind and id that match no branch count as not
  // found.
  const ExternalInstrumentState& s = ExternalInstruments();
  if (s.LOSourceKind == "DLL" && s.LOSourceId == "vexasynth") {
    try {
      vexaGen_ = com::CreateObject(kVexaSynthProgId);
      const int32_t serial = com::CallByName(*vexaGen_, "FND").ToI4();
      // A serial number of 0 means that the driver found no unit.
      if (serial != 0) {
        Text1->setText(Q("VexaSource QM407, SN:" + std::to_string(serial)));
        return 1;
      }
      return -1;
    } catch (const rt::Error&) {
      ui::MsgBox(kDllErrorText);
      return -1;
    }
  }
  if (s.LOSourceKind == "DLL" && IsVendorModel(s.LOSourceId)) {
    try {
      vendorGen_ = com::CreateObject(kVendorGenProgId);
      // Passed by reference: the driver writes its outcome here, and only 1 counts as connected.
      com::Variant status = com::Variant::I2(0);
      {
        com::Variant args[] = {com::Variant::Text(""), com::Variant::Ref(status)};
        com::CallByName(*vendorGen_, "Connect", args);
      }
      if (status.ToI2() != 1) return -1;
      com::Variant serial = com::Variant::Text("");
      {
        com::Variant args[] = {com::Variant::Ref(serial), com::Variant::Ref(status)};
        com::CallByName(*vendorGen_, "Read_SN", args);
      }
      Text1->setText(Q(s.LOSourceId + ", SN:" + serial.ToText()));
      com::Variant on = com::Variant::I2(0);
      com::Variant args[] = {com::Variant::Ref(on)};
      com::CallByName(*vendorGen_, "PowerOn", args);
      return 1;
    } catch (const rt::Error&) {
      ui::MsgBox(kDllErrorText);
      return -1;
    }
  }
  if (s.LOSourceKind == "GPIB" && s.LOSourceId == "TGR6000") {
    namespace gpib = platform::gpib;
    try {
      // The arguments are board 0, the primary address, no secondary address, a timeout code, EOI
      // sent with the last byte, and no end-of-string character.
      gpibHandle_ = gpib::ibdev(0, gpibAddress_, 0, 11, 1, 0);
      gpib::ibwrt(gpibHandle_, "*CLS\n");
      gpib::ibwrt(gpibHandle_, "*IDN?\n");
      platform::clock::Sleep(10);
      // The buffer's size sets how much is read: 23 characters reach exactly to the end of the
      // model name, which starts at character 17 and has 7 (17 + 7 - 1 = 23).
      std::string reply(23, ' ');
      gpib::ibrd(gpibHandle_, reply);
      if (Mid(reply, 17, 7) != "TGR6000") return -1;
      Text1->setText(Q("TGR6000 (GPIB address = " + std::to_string(gpibAddress_) + ")"));
      // The search leaves the source switched on at 500 MHz and level 7; FREQ takes MHz, as in
      // SetLOSigGen. The caller has to set its own values before measuring.
      gpib::ibwrt(gpibHandle_, "FREQ " + rt::Str(500) + "\n");
      gpib::ibwrt(gpibHandle_, "DBMLEV 7\n");
      gpib::ibwrt(gpibHandle_, "RFON\n");
      return 1;
    } catch (const rt::Error&) {
      ui::MsgBox(kIoErrorText);
      return -1;
    }
  }
  if (s.LOSourceKind == "USB_COM" && s.LOSourceId == "TGR6000") {
    if (ComPort_find("TGR6000") > 0) return 1;
    ui::MsgBox(
        "TGR6000 not found. This needs to be on a COMM port between 1 and 16. See the Device Manager, "
        "under the Ports (COM & LPT) entry. You can manually change the port by right clicking on the "
        "entry to see properties and going to the advanced menu");
    return -1;
  }
  return -1;
}

// Takes Hz and dBm, so 2.4e9 is sent as 2400. Returns 1 when the setting was accepted or, on the
// serial port, sent; -1 covers a refusal, a missing driver object and the GPIB source, which is
// set without confirmation. A caller therefore cannot read -1 as a failure for GPIB.
int16_t SelectInstrument::SetLOSigGen(double frequency, double level) {
  const ExternalInstrumentState& s = ExternalInstruments();
  if (s.LOSourceFound == 0) return -1;
  const double mhz = frequency / 1e6;
  if (s.LOSourceKind == "DLL" && s.LOSourceId == "vexasynth") {
    if (!vexaGen_) return -1;
    com::Variant args[] = {com::Variant::R8(mhz), com::Variant::R8(level)};
    return com::CallByName(*vexaGen_, "SetFrequency", args).ToText() == "OK" ? 1 : -1;
  }
  if (s.LOSourceKind == "DLL" && IsVendorModel(s.LOSourceId)) {
    if (!vendorGen_) return -1;
    com::Variant status = com::Variant::I2(0);
    com::Variant args[] = {com::Variant::R8(mhz), com::Variant::R4(rt::CSng(level)), com::Variant::I2(0),
                           com::Variant::Ref(status)};
    com::CallByName(*vendorGen_, "SetFreqAndPower", args);
    platform::clock::Sleep(s.LOSourceId == "SSG-15G-RC" ? 4 : 2);
    return status.ToI2() == 1 ? 1 : -1;
  }
  if (s.LOSourceKind == "USB_COM" && s.LOSourceId == "TGR6000") {
    try {
      // A search closes and reopens ports, so the port may be closed here. It is reopened under
      // the number that ComPort_find stored.
      if (!MSComm1.PortOpen()) {
        MSComm1.SetCommPort(SerialPrt);
        MSComm1.SetPortOpen(true);
      }
      ComPort_SendSerial("FREQ " + rt::CStr(mhz) + "\nDBMLEV " + rt::CStr(level) + "\nRFON\n");
    } catch (const rt::Error&) {
      return -1;  // the port would not open again: nothing was set
    }
    // Serial commands are not acknowledged, so a fixed 200 ms gives them time to arrive and act
    // before the user's extra delay is added.
    Pause(200);
    if (loDelayMs_ > 1) platform::clock::Sleep(static_cast<uint32_t>(loDelayMs_));
    ui::DoEvents();
    return 1;
  }
  if (s.LOSourceKind == "GPIB" && s.LOSourceId == "TGR6000") {
    platform::gpib::ibwrt(gpibHandle_, "FREQ " + rt::CStr(mhz) + "\n");
    platform::gpib::ibwrt(gpibHandle_, "DBMLEV " + rt::CStr(level) + "\n");
    platform::gpib::ibwrt(gpibHandle_, "RFON\n");
    platform::clock::Sleep(50);
    if (loDelayMs_ > 1) platform::clock::Sleep(static_cast<uint32_t>(loDelayMs_));
    return -1;  // nothing is read back
  }
  return -1;
}

int16_t SelectInstrument::CloseLOSigGen() {
  ExternalInstrumentState& s = ExternalInstruments();
  // Without a found source there is nothing to release, and that counts as success.
  if (s.LOSourceFound == 0) {
    s.LOSourceConnected = 0;
    return 1;
  }
  try {
    if (s.LOSourceKind == "DLL" && s.LOSourceId == "vexasynth") {
      if (!vexaGen_) return -1;
      if (com::CallByName(*vexaGen_, "CloseSigGen").ToText() != "OK") return -1;
      s.LOSourceConnected = 0;
      return 1;
    }
    if (s.LOSourceKind == "DLL" && IsVendorModel(s.LOSourceId)) {
      if (!vendorGen_) return -1;
      com::Variant status = com::Variant::I2(0);
      com::Variant args[] = {com::Variant::Ref(status)};
      com::CallByName(*vendorGen_, "PowerOff", args);
      com::CallByName(*vendorGen_, "Disconnect");
      return 1;
    }
    if (s.LOSourceKind == "GPIB") {
      // Hands control back to the instrument's front panel.
      platform::gpib::ibloc(gpibHandle_);
      return -1;
    }
  } catch (const rt::Error&) {
    return -1;
  }
  return -1;  // serial: the port stays open for the next search
}

// ---------------------------------------------------------------- serial
int16_t SelectInstrument::ComPort_find(const std::string& InstId) {
  SerialPrt = 0;
  // The port control's errors are ignored throughout, as a port that will
  // not open or answer only means the source is not there.
  auto ignore = [](auto&& f) {
    try {
      f();
    } catch (const rt::Error&) {
    }
  };
  // Throws away bytes already waiting, so that an old reply is not taken for the answer to the
  // next command.
  auto discard = [&] {
    ignore([&] { ComPort_ReadSerial(static_cast<int16_t>(MSComm1.InBufferCount()), 100); });
  };
  for (int port = 1; port <= 16; ++port) {
    ignore([&] {
      // The port control does not allow its port number to change while a port is open.
      if (MSComm1.PortOpen()) MSComm1.SetPortOpen(false);
    });
    try {
      MSComm1.SetCommPort(port);
      MSComm1.SetSettings("9600,N,8,1");
      MSComm1.SetPortOpen(true);
    } catch (const rt::Error&) {
      // The port does not exist or is in use elsewhere, so the search goes on with the next
      // number.
      continue;
    }
    // The two handshake lines, so a USB serial adaptor passes data.
    ignore([&] { MSComm1.SetDTREnable(true); });
    ignore([&] { MSComm1.SetRTSEnable(true); });
    discard();
    ignore([&] { ComPort_SendSerial("*IDN?\n"); });
    // Stays empty if the read fails; the comparison below then fails and the search moves on.
    std::string reply;
    ignore([&] { reply = ComPort_ReadSerial(24, 200); });
    if (Mid(reply, 17, InstId.size()) == InstId) {
      Text1->setText(Q(InstId + " (USB COM port)"));
      SerialPrt = static_cast<int16_t>(port);
      Pause(10);
      discard();
      return SerialPrt;
    }
    // Stays visible only until a later port matches and writes the instrument's name over it.
    Text1->setText("Error");
  }
  return 0;
}

// Adds no line end, so callers include the newline in their text. Port errors pass through to the
// caller.
void SelectInstrument::ComPort_SendSerial(const std::string& data) { MSComm1.Output(data); }

// Reads until l characters have come or the line has been silent for more than `wait` ms. The wait
// restarts with each arrival, so it limits the gaps and not the total time: with l = 24 and wait =
// 200, a 20-character reply comes back about 200 ms after its last character. The result can be
// shorter than l, or longer when one Input call delivers several characters. With l = 0 it returns
// at once.
std::string SelectInstrument::ComPort_ReadSerial(int16_t l, double wait) {
  std::string result;
  uint32_t since = platform::clock::Now();
  while (static_cast<int>(result.size()) < l) {
    if (MSComm1.InBufferCount() > 0) {
      result += MSComm1.Input();
      since = platform::clock::Now();
      continue;
    }
    if (platform::clock::Elapsed(since) > wait) break;
    platform::clock::Sleep(1);
  }
  return result;
}

// ---------------------------------------------------------------- meters
int16_t SelectInstrument::FindPowerMeter() {
  ExternalInstrumentState& s = ExternalInstruments();
  if (s.PowerMeterKind == "USB") {
    try {
      platform::visa::ResourceManager& manager = platform::visa::CurrentResourceManager();
      // Drops the previous session first, so that a search that finds nothing leaves no meter and
      // GetPowerLev raises an error instead of reading the old one.
      meter_.reset();
      if (s.PowerMeterAddress.size() < 2) return -1;
      const std::vector<std::string> names = manager.FindResources(s.PowerMeterAddress);
      // With several matching meters the first one listed is used.
      if (names.empty() || names.front().size() < 2) return -1;
      meter_ = manager.Open(names.front(), 0, 2000, "");
      for (const char* command : {"SYST:PRES DEF", "CONF:POW:AC DEF,2,(@1)", "INIT:CONT OFF",
                                  "CONF DEF 3 (@1)", "SENS:MRATE FAST", "*IDN?"})
        meter_->Write(command, true);
      // The text is not used: a reply shows that the meter answers, and an error ends in the
      // handler below. Reading it also takes it out of the way, as otherwise the first READ? would
      // get the identification instead of a level.
      meter_->Read();
      Text2->setText(Q(names.front()));
      s.PowerMeterAddress = names.front();
      return 1;
    } catch (const rt::Error&) {
      ui::MsgBox(kIoErrorText);
      return -1;
    }
  }
  if (s.PowerMeterKind == "Internal") {
    Init_Int_PwrMeter();
    // Choosing the internal meter resets the cable loss each time, also in the cable loss window,
    // which is why the reminder follows.
    Set_P2_CableLoss(0);
    ui::MsgBox("Remember to set the port 2 cable loss value. See the Instrument drop down menu.");
    Text2->setText("Internal");
    s.PowerMeterAddress = "Internal";
    return 1;
  }
  return -1;
}

std::string SelectInstrument::Get_PwrMeter_adrs() const { return ExternalInstruments().PowerMeterAddress; }

// Returns the level in dBm at f Hz. The flag matters only for the internal meter, and a kind that
// is neither Internal nor USB gives 0.
float SelectInstrument::GetPowerLev(double f, int16_t flag) {
  const std::string& kind = ExternalInstruments().PowerMeterKind;
  if (kind == "Internal") return GetPowerLev_Int(f, flag);
  if (kind != "USB") return 0;
  if (!meter_) rt::Raise(91, kTitle, "No power meter is open: run Apply in Select instruments first.");
  meter_->SetTimeout(10000);
  platform::clock::Sleep(static_cast<uint32_t>(meterSettlingMs_));
  // The sensor corrects its reading for the frequency, so this must come before READ?. An f of 1e9
  // is sent as 1000 MHz.
  meter_->Write("Freq " + rt::CStr(f / 1e6) + "MHz", true);
  meter_->Write("READ?", true);
  const std::string reply = meter_->Read();
  std::string trimmed = reply;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  // A reply that is no number is no level: reading it as 0 dBm would pass a
  // plausible but false level into the calibration.
  const std::optional<double> value = rt::ParseNumber(trimmed);
  if (!value) rt::Raise(rt::ErrTypeMismatch, kTitle, "The power meter's reply is not a level: \"" + trimmed + "\"");
  return rt::CSng(*value);
}

// Decodes the sensor table into tableB_ and tableA_. Each entry has four bytes, two signed 16-bit
// numbers with the high byte first: the first over 1000 is the dB offset, the second over 10 the
// reference. For example, 01 F4 03 E8 gives 500 / 1000 = 0.5 and 1000 / 10 = 100. Bytes past the
// end count as 0, so a short or empty table leaves references of 0, which GetPowerLev_Int refuses.
void SelectInstrument::Init_Int_PwrMeter() {
  const std::string t = GetSensorFactorTable();
  auto byte = [&](size_t k) { return k < t.size() ? static_cast<uint8_t>(t[k]) : uint8_t{0}; };
  // The bytes are joined unsigned and only then read as signed, which keeps negative offsets: FF
  // 38 is 65336, becomes -200 and gives -0.2.
  auto word = [&](size_t k) { return static_cast<int16_t>(static_cast<uint16_t>(byte(k) << 8 | byte(k + 1))); };
  for (size_t i = 0; i < kTableEntries; ++i) {
    tableB_[i] = static_cast<float>(word(4 * i) / 1000.0);
    tableA_[i] = static_cast<float>(word(4 * i + 2) / 10.0);
  }
}

float SelectInstrument::GetPowerLev_Int(double f, int16_t flag) {
  // Frequencies outside 300 kHz to 6.01 GHz are read as the nearest limit, which also applies to
  // the table lookup and the cable loss below.
  if (f <= 300e3) f = 300e3;
  if (f > 6.01e9) f = 6.01e9;
  const int16_t i = SensorCalFactorIndex(f);
  const float a = tableA_.at(static_cast<size_t>(i)), b = tableB_.at(static_cast<size_t>(i));
  // An empty entry (tables not read, an erased EEPROM) has no reference to
  // divide by: fail the reading rather than report a level of it.
  if (a == 0)
    rt::Raise(rt::ErrDivByZero, kTitle,
              "The internal level table has no entry for " + rt::CStr(f / 1e6) +
                  " MHz. Read the instrument's tables again.");
  double r[8] = {};
  RequireCwReading(flag, [&] {
    return ReadPointReceivers(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], Plan().IFBWIndex,
                              flag);
  });
  // Of the eight receiver values only the last pair is used, as the real and imaginary parts of
  // one reading.
  const double m = CMag(r[6], r[7]);
  // The cable loss is the value at 1 GHz and grows with the square root of frequency. With m =
  // 0.1, a = 100, b = 0.5 and a loss of 0.3 at 4 GHz, the ratio 0.1 * 1000 / 100 = 1 gives 0 dB,
  // and the result is 0 + 0.5 + 2 * 0.3 = 1.1 dBm.
  return rt::CSng(20 * Log10Floor(m * 1000 / a) + b + std::sqrt(f / 1e9) * cableLoss_);
}

void SelectInstrument::Set_P2_CableLoss(double loss) {
  if (!(loss >= 0)) loss = 0;  // negative or not a number
  // The full value is kept for the calculation and only the display is rounded: 0.126 is used as
  // it is and shown as 0.13.
  cableLoss_ = loss;
  IFCableLossWindow().Text2->setText(Q(rt::CStr(rt::Round(loss, 2))));
}
