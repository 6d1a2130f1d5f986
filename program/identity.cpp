/*
 * Resets the instrument, loads its tables and establishes which instrument is connected. The
 * identity is read from the EEPROM record by record into a local array, and the serial number,
 * display texts and model check are derived from it only once all records have arrived whole. The
 * link's not-found flag, shared through Link(), carries a failed probe or a short reply to the
 * exits. A wrong model ends the program, except in demo mode, which returns before the check.
 */
#include "program/identity.h"

#include "link/cwtiming.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "program/mainstate.h"

namespace identity {
namespace {

// Positions count from 1, as in the record descriptions. The range check comes first because
// substr throws for a start beyond the end; a short record gives what it has.
std::string_view Chars(std::string_view s, size_t from1, size_t count) {
  const size_t at = from1 - 1;
  if (at >= s.size()) return {};
  return s.substr(at, count);
}

}  // namespace

// The full names are compared untrimmed. The trimmed name is tested only against the short sibling
// name, so trimming can never turn a record into this model, and an empty record is Foreign.
ModelCheck CheckModel(std::string_view record1) {
  if (record1 == kModel) return ModelCheck::ThisModel;
  if (record1 == kSiblingModelS) return ModelCheck::Sibling;
  // The ten-character sibling name fills its 11-character record with a pad
  // byte; compared as stored it would never match and pass for a foreign text.
  std::string_view name = record1;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0' || name.back() == '\xFF'))
    name.remove_suffix(1);
  if (name == kSiblingModel) return ModelCheck::Sibling;
  return ModelCheck::Foreign;
}

int32_t SerialNumberOf(std::string_view record2) {
  // For the record "1234500678X" this reads "00678", giving 678, while SerialNumberTextOf gives
  // "12345/00678".
  const double v = rt::Val(Chars(record2, 6, 5));
  // The number the five characters spell, taken as an integer is (halves to
  // even: "12.5" is 12). Five characters spell -9999 to 99999 in digits; an
  // exponent form beyond that ("9E+99") is no serial number and reads as the
  // missing one.
  if (!(v > -10000 && v < 100000)) return 0;
  // The range test above also keeps the value well within int32_t before the conversion.
  return rt::CLng(v);
}

std::string SerialNumberTextOf(std::string_view record2) {
  std::string text(Chars(record2, 1, 5));
  text += '/';
  text += Chars(record2, 6, 5);
  return text;
}

// Thirteen lines come from fifteen records: r[9] is left out in favour of the version, and r[2]
// with r[3] and r[7] with r[8] share a line each. Records go in as stored, pad bytes included.
std::string HardwareInfoText(const Records& r, std::string_view version) {
  const std::string tab = "\t", eol = "\r\n";
  std::string t;
  t += " Model: " + tab + tab + r[0] + eol;
  t += " S/N: " + tab + tab + SerialNumberTextOf(r[1]) + eol;
  t += " DWG: " + tab + tab + r[2] + "Iss: " + r[3] + eol;
  t += " Main board S/N: " + tab + r[4] + eol;
  t += " N/A: " + tab + tab + r[5] + eol;
  t += " N/A: " + tab + tab + r[6] + eol;
  t += " Controller DWG: " + tab + r[7] + "Iss:" + r[8] + eol;
  t += " Embedded S/W:" + tab + "V" + std::string(version) + eol;
  t += " N/A:" + tab + tab + r[10] + eol;
  t += " N/A:" + tab + tab + r[11] + eol;
  t += " N/A:" + tab + tab + r[12] + eol;
  t += " Build Date: " + tab + r[13] + eol;
  t += " Hardware S/N: " + tab + r[14] + eol;
  return t;
}

}  // namespace identity

namespace {

namespace ui = platform::ui;

// Closes the USB link before ending the program. It must not return: the cases in
// ReadInstrumentIdentity have no break and depend on that.
[[noreturn]] void EndWithMessage(const char* message) {
  ui::MsgBox(message, ui::vbOKOnly);
  UsbClose();
  EndProgram();
}

}  // namespace

// Each reset's acknowledgement is read before the next command goes out, so it cannot be taken for
// a later reply. The tables are loaded only after both resets.
void InitInstrument() {
  UsbWrite(protocol::Reset());
  ReadAck();
  DelayMs(500);
  UsbWrite(protocol::Reset());
  ReadAck();
  ResetBandTracking();
  SendInitYR();
  SetupStartTables();
  LoadLevelTables();
}

void ReadInstrumentIdentity(int32_t& serial) {
  identity::Records records;
  CheckInstrument();
  for (int k = 1; k <= identity::kRecords; ++k) {
    // Record 1 starts at address 0 and record 15 at 154, so the last byte read is 164.
    const int32_t a = identity::kRecordChars * (k - 1);
    // A record from a stream out of step would name another instrument or
    // serial number: it counts as unanswered.
    CountedReply exchange(CountedReply::Empty::kPurge);
    UsbWrite(protocol::EepromRead(identity::kRecordChars, a));
    records[static_cast<size_t>(k - 1)] = UsbRead(identity::kRecordChars);
    const bool framed = exchange.Whole(records[static_cast<size_t>(k - 1)].size(), identity::kRecordChars);
    CheckInstrument();
    // A short reply sets the same flag as a failed probe, so both leave through the message below,
    // before serial or any text has been changed.
    if (!framed) Link().InstrumentNotFound = true;
    if (Link().InstrumentNotFound) {
      ui::MsgBox("No Response", ui::vbCritical, "Hardware Info");
      return;
    }
  }
  UsbWrite(protocol::Version());
  const ByteString version = UsbRead(3);

  serial = identity::SerialNumberOf(records[1]);
  MainWin().SerialNumberText = identity::SerialNumberTextOf(records[1]);

  if (Link().DemoActive) {
    auto& state = MainWin();
    state.HardwareInfoText = identity::HardwareInfoText(records, version);
    // The hook may be unset; the text is kept in the main window's state either way.
    if (const auto& show = MainServices().SetHardwareInfoText) show(state.HardwareInfoText);
    return;
  }
  switch (identity::CheckModel(records[0])) {
    case identity::ModelCheck::ThisModel:
      return;
    case identity::ModelCheck::Sibling:
      EndWithMessage("Wrong model instrument. This software is for the KX5286-17R model. Aborting.");
    case identity::ModelCheck::Foreign:
      EndWithMessage("No instrument found. This software is for the KX5286-17R model. Aborting.");
  }
}

// Always assigns version, and the probe comes first so that nothing is sent to an instrument that
// is not there.
void ReadFirmwareVersion(std::string& version) {
  CheckInstrument();
  if (Link().InstrumentNotFound) {
    version = "0.0";
    return;
  }
  CountedReply exchange(CountedReply::Empty::kPurge);
  UsbWrite(protocol::Version());
  version = UsbRead(3).substr(0, 3);
  // A partial answer is replaced as a whole: two characters such as "1." become "0.0" and are not
  // passed on as a version.
  if (!exchange.Whole(version.size(), 3)) version = "0.0";
}
