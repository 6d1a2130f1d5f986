// The QSerialPort back end of the serial seam. Reads never wait: each call
// lets the port take in what the driver holds, then answers from Qt's buffer.
#include <QSerialPort>
#include <QSerialPortInfo>
#include <cstdint>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/serial.h"

namespace platform::serial {

std::vector<std::string> PortNames() {
  std::vector<std::string> names;
  if (const char* env = std::getenv("KX52_SERIAL_PORTS"); env && *env) {
    std::string_view list(env);
    size_t start = 0;
    for (size_t i = 0; i <= list.size() && names.size() < 16; ++i)
      if (i == list.size() || list[i] == ',') {
        if (i > start) names.emplace_back(list.substr(start, i - start));
        start = i + 1;
      }
    return names;
  }
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    if (names.size() == 16) break;
    names.push_back(info.systemLocation().toStdString());
  }
  return names;
}

namespace {

class QtDevice : public SerialDevice {
 public:
  explicit QtDevice(std::unique_ptr<QSerialPort> port) : port_(std::move(port)) {}
  void Write(std::string_view bytes) override {
    port_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Out within a second, in steps through the clock: in a library a wait
    // there hands the window thread to the other clients.
    const uint32_t start = platform::clock::Now();
    while (port_->bytesToWrite() > 0 && platform::clock::Elapsed(start) < 1000)
      if (!port_->waitForBytesWritten(0)) platform::clock::Sleep(1);
  }
  std::string ReadNow() override {
    Pull();
    const QByteArray b = port_->readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
  }
  size_t Available() override {
    Pull();
    return static_cast<size_t>(port_->bytesAvailable());
  }
  // A line the driver cannot set (a pseudo-terminal has none) is ignored, as
  // the control ignores it.
  void SetDtr(bool on) override { port_->setDataTerminalReady(on); }
  void SetRts(bool on) override { port_->setRequestToSend(on); }

 private:
  void Pull() { port_->waitForReadyRead(0); }
  std::unique_ptr<QSerialPort> port_;
};

class QtProviderImpl : public SerialProvider {
 public:
  std::unique_ptr<SerialDevice> Open(int port, const PortSettings& s) override {
    const std::vector<std::string> names = PortNames();
    if (port < 1 || port > static_cast<int>(names.size())) return nullptr;
    auto p = std::make_unique<QSerialPort>();
    p->setPortName(QString::fromStdString(names[static_cast<size_t>(port - 1)]));
    if (!p->open(QIODevice::ReadWrite)) return nullptr;
    p->setBaudRate(s.baud);
    p->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    p->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    switch (s.parity) {
      case 'E': p->setParity(QSerialPort::EvenParity); break;
      case 'O': p->setParity(QSerialPort::OddParity); break;
      case 'M': p->setParity(QSerialPort::MarkParity); break;
      case 'S': p->setParity(QSerialPort::SpaceParity); break;
      default: p->setParity(QSerialPort::NoParity); break;
    }
    p->setFlowControl(QSerialPort::NoFlowControl);
    return std::make_unique<QtDevice>(std::move(p));
  }
};

}  // namespace

SerialProvider& QtProvider() {
  static QtProviderImpl provider;
  return provider;
}

}  // namespace platform::serial
