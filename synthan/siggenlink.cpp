// The generator's USB link: whole-command writes, block reads, the quick
// recovery, the presence probe and the trigger sender.
#include <algorithm>

#include "platform/ftd2xx.h"
#include "platform/ui.h"
#include "synthan/siggenlink.h"

namespace {

void Remember(const std::string& id, bool serial) {
  auto& s = SigGenLink();
  s.DeviceId = id;
  s.DeviceIdIsSerial = serial;
}

bool IsPresent(const ByteString& reply) {
  return reply.size() == 1 && (reply[0] == 'R' || reply[0] == 'S' || reply[0] == 'T');
}

bool WriteOnce(const ByteString& command) {
  auto& s = SigGenLink();
  s.LastWritten = 0;
  uint32_t written = 0;
  s.LastStatus = FT_Write(Link().UsbHandle, command.data(), static_cast<uint32_t>(command.size()), &written);
  s.LastWritten = written;
  return s.LastStatus == FT_OK;
}

}  // namespace

SigGenHooks& SigGenProgressHost() {
  static SigGenHooks& hooks = *new SigGenHooks;  // never destroyed: see HACKING, statics
  return hooks;
}

std::string SigGenUsbOpen(const std::string& description) {
  // Another generator, or one switched off meanwhile, holds no plan of ours.
  SigGenLink().TablesHoldPlan = false;
  std::string result = UsbOpen(description);
  if (result == "OK") Remember(description, false);
  return result;
}

std::string SigGenUsbOpenBySerial(const std::string& serial) {
  SigGenLink().TablesHoldPlan = false;
  std::string result = UsbOpenSerial(serial);
  if (result == "OK") Remember(serial, true);
  return result;
}

std::string SigGenUsbWrite(const ByteString& command) {
  if (WriteOnce(command)) return "OK";
  SigGenQuickRecover();
  if (WriteOnce(command)) return "OK";
  ++SigGenLink().WriteFailures;
  return "Error";
}

ByteString SigGenUsbRead(int32_t n) {
  auto& s = SigGenLink();
  s.TimeOut = false;
  s.Error = false;
  s.Total = 0;
  ByteString result;
  if (n <= 0) return result;
  const uint32_t want = static_cast<uint32_t>(n);
  // Read straight into the reply: a read that waits hands the window thread
  // to the other clients, whose reads would share a thread's buffer.
  result.resize(want);
  while (s.Total < want && !s.TimeOut && !s.Error) {
    s.LastDelivered = 0;
    uint32_t got = 0;
    s.LastStatus = FT_Read(Link().UsbHandle, result.data() + s.Total, want - s.Total, &got);
    got = std::min(got, want - s.Total);
    s.LastDelivered = got;
    if (s.LastStatus != FT_OK && s.LastStatus != FT_IO_ERROR) {
      s.Error = true;
    } else if (got > 0) {
      s.Total += got;
    } else {
      s.TimeOut = true;
    }
  }
  result.resize(s.Total);
  return result;
}

void SigGenQuickRecover() {
  const auto& s = SigGenLink();
  // It purges: a counted reply read across it has lost bytes.
  ++Link().Recoveries;
  UsbCyclePort();
  // A cycled handle is dead whether the cycle succeeded or not.
  UsbClose();
  if (s.DeviceIdIsSerial)
    UsbOpenSerial(s.DeviceId);
  else
    UsbOpen(s.DeviceId.empty() ? std::string(kSigGenDescription) : s.DeviceId);
  UsbPurge();
}

void CheckInstrument() {
  Link().InstrumentNotFound = false;
  SigGenUsbWrite("Q");
  bool present = IsPresent(SigGenUsbRead(1));
  if (!present && SigGenUsbOpen(kSigGenDescription) == "OK") {
    DelayMs(500);
    UsbPurge();
    SigGenUsbWrite("Q");
    present = IsPresent(SigGenUsbRead(1));
  }
  if (!present) Link().InstrumentNotFound = true;
}

void SigGenSetTrigger() {
  auto& s = SigGenLink();
  UsbPurge();
  DelayMs(20);
  CheckInstrument();
  if (Link().InstrumentNotFound) {
    platform::ui::MsgBox("No Response", platform::ui::vbCritical, "Trigger mode");
    return;
  }
  SigGenUsbWrite(ByteString("YT") + static_cast<char>(s.TriggerModeNew & 0xFF));
  s.TriggerMode = s.TriggerModeNew;
}
