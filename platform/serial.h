#pragma once
// The serial-port control the LO search drives (CommPort, Settings,
// PortOpen, InBufferCount, Input, Output), over a device seam like the FT
// one: a provider opens COM port n, the device moves bytes without waiting.
//
// The real back end is QSerialPort: COM1..COM16 are the devices listed in
// $KX52_SERIAL_PORTS (comma separated paths or names), else the first 16
// serial ports Qt lists, in its order. Tests install a fake provider.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::serial {

// Errors of the port control, numbered as the control numbers them.
inline constexpr int kErrInvalidPort = 8002;   // "Invalid port number"
inline constexpr int kErrPortOpen = 8005;      // "Port already open"
inline constexpr int kErrPortNotOpen = 8012;   // "The device is not open"
inline constexpr int kErrBadSettings = 380;    // "Invalid property value"

struct PortSettings {
  int baud = 9600;
  char parity = 'N';  // N, E, O, M, S
  int dataBits = 8;
  int stopBits = 1;
};
// "9600,N,8,1"; nothing when the text is not of that form.
std::optional<PortSettings> ParseSettings(std::string_view text);

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The bytes received so far; never waits.
  virtual std::string ReadNow() = 0;
  virtual size_t Available() = 0;
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
};

class SerialProvider {
 public:
  virtual ~SerialProvider() = default;
  // COM port `port` (from 1) with these settings; nullptr when it cannot open.
  virtual std::unique_ptr<SerialDevice> Open(int port, const PortSettings& settings) = 0;
};

// Installs the provider (not owned); nullptr selects QSerialPort.
void SetProvider(SerialProvider* provider);
SerialProvider& CurrentProvider();

// The QSerialPort back end's device names of COM1, COM2, ... (at most 16).
std::vector<std::string> PortNames();

// MSComm1: the properties the program uses. Errors are rt::Error with the
// control's numbers above.
class CommControl {
 public:
  int CommPort() const { return port_; }
  void SetCommPort(int port);  // 8005 while open, 8002 outside 1..16
  const std::string& Settings() const { return settings_; }
  void SetSettings(std::string_view text);  // 380 when malformed
  bool PortOpen() const { return device_ != nullptr; }
  // Opening a port that cannot open raises 8002; closing a closed one does nothing.
  void SetPortOpen(bool open);
  // The handshake lines, applied now when open and at every opening.
  void SetDTREnable(bool on);
  void SetRTSEnable(bool on);
  bool DTREnable() const { return dtr_; }
  bool RTSEnable() const { return rts_; }
  // Received bytes waiting (8012 when closed).
  int InBufferCount();
  // Takes every waiting byte (8012 when closed).
  std::string Input();
  void Output(std::string_view data);  // 8012 when closed

 private:
  int port_ = 1;
  std::string settings_ = "9600,N,8,1";
  bool dtr_ = false, rts_ = false;
  std::unique_ptr<SerialDevice> device_;
};

}  // namespace platform::serial
