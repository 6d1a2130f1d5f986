/*
 * Keeps a serial port's number, settings and handshake lines, and passes bytes to the device that
 * the current provider opens. Whether a device is held is the open state, and it decides which
 * calls raise an error. Settings text is checked before it is stored and parsed again at opening.
 * The provider pointer is shared by the whole process and has no lock.
 */
#include "platform/serial.h"

#include <cctype>
#include <charconv>

#include "platform/rterror.h"

namespace platform::serial {

namespace {
SerialProvider* g_provider = nullptr;

// The whole field must be a number: "8x", " 8", "+8", an empty field and a value too big for int
// all give nothing.
std::optional<int> Int(std::string_view s) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}
}  // namespace

SerialProvider& QtProvider();  // serial_qt.cpp

void SetProvider(SerialProvider* provider) { g_provider = provider; }
SerialProvider& CurrentProvider() { return g_provider ? *g_provider : QtProvider(); }

std::optional<PortSettings> ParseSettings(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end so that the last field is stored too: "9600,N,8,1" gives four
  // parts, while a trailing comma gives a fifth and is refused.
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ',') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (parts.size() != 4 || parts[1].size() != 1) return std::nullopt;
  PortSettings s;
  const auto baud = Int(parts[0]), bits = Int(parts[2]), stop = Int(parts[3]);
  // toupper is undefined for negative values, hence the cast; "n" is accepted as 'N'.
  const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
  if (!baud || *baud <= 0 || !bits || *bits < 5 || *bits > 8 || !stop || (*stop != 1 && *stop != 2) ||
      std::string_view("NEOMS").find(parity) == std::string_view::npos)
    return std::nullopt;
  s.baud = *baud;
  s.parity = parity;
  s.dataBits = *bits;
  s.stopBits = *stop;
  return s;
}

void CommControl::SetCommPort(int port) {
  if (device_) rt::Raise(kErrPortOpen, "MSComm", "Port already open");
  if (port < 1 || port > 16) rt::Raise(kErrInvalidPort, "MSComm", "Invalid port number");
  port_ = port;
}

void CommControl::SetSettings(std::string_view text) {
  if (!ParseSettings(text)) rt::Raise(kErrBadSettings, "MSComm", "Invalid property value");
  settings_ = std::string(text);
}

void CommControl::SetPortOpen(bool open) {
  if (!open) {
    device_.reset();
    return;
  }
  if (device_) rt::Raise(kErrPortOpen, "MSComm", "Port already open");
  // The dereference holds because settings_ is either the valid default or text that SetSettings
  // has parsed.
  device_ = CurrentProvider().Open(port_, *ParseSettings(settings_));
  if (!device_) rt::Raise(kErrInvalidPort, "MSComm", "Invalid port number");
  device_->SetDtr(dtr_);
  device_->SetRts(rts_);
}

void CommControl::SetDTREnable(bool on) {
  dtr_ = on;
  if (device_) device_->SetDtr(on);
}
void CommControl::SetRTSEnable(bool on) {
  rts_ = on;
  if (device_) device_->SetRts(on);
}

int CommControl::InBufferCount() {
  if (!device_) rt::Raise(kErrPortNotOpen, "MSComm", "The device is not open");
  return static_cast<int>(device_->Available());
}
std::string CommControl::Input() {
  if (!device_) rt::Raise(kErrPortNotOpen, "MSComm", "The device is not open");
  return device_->ReadNow();
}
void CommControl::Output(std::string_view data) {
  if (!device_) rt::Raise(kErrPortNotOpen, "MSComm", "The device is not open");
  device_->Write(data);
}

}  // namespace platform::serial
