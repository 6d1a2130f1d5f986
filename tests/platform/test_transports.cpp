// The external instruments' transports on their real back ends: the
// serial-port control over QSerialPort on a pseudo-terminal, USBTMC resource
// naming over a made-up sysfs tree, VISA's resource patterns, and GPIB
// without linux-gpib installed.
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpib.h"
#include "platform/rterror.h"
#include "platform/serial.h"
#include "platform/visa.h"
#include "tests/qt_app.h"

namespace transports {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose device side is COM2 ($KX52_SERIAL_PORTS lists a
// device that is not there as COM1).
class PtySerial : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::App();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    device = ptsname(master);
    setenv("KX52_SERIAL_PORTS", ("/dev/kx-no-such-tty," + device).c_str(), 1);
    platform::serial::SetProvider(nullptr);
  }
  void TearDown() override {
    unsetenv("KX52_SERIAL_PORTS");
    close(master);
  }
  // What the instrument side receives within a second.
  std::string MasterRead(size_t want) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
      }
    }
    return got;
  }
  int master = -1;
  std::string device;
};

TEST_F(PtySerial, PortNamesComeFromTheEnvironment) {
  const std::vector<std::string> names = platform::serial::PortNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], device);
}

TEST_F(PtySerial, ControlTalksThroughQSerialPort) {
  platform::serial::CommControl com;
  com.SetCommPort(1);
  try {
    com.SetPortOpen(true);
    ADD_FAILURE() << "COM1 opened";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), platform::serial::kErrInvalidPort);
  }
  EXPECT_FALSE(com.PortOpen());
  com.SetCommPort(2);
  com.SetSettings("9600,N,8,1");
  com.SetPortOpen(true);
  ASSERT_TRUE(com.PortOpen());
  com.SetDTREnable(true);  // a pseudo-terminal has no lines; ignored
  com.SetRTSEnable(true);
  com.Output("*IDN?\n");
  EXPECT_EQ(MasterRead(6), "*IDN?\n");
  const std::string reply = "THURLBY THANDAR,TGR6000,1,1\r\n";
  ASSERT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  std::string in;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (in.size() < reply.size() && std::chrono::steady_clock::now() < end) {
    if (com.InBufferCount() > 0)
      in += com.Input();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(in, reply);
  EXPECT_EQ(com.InBufferCount(), 0);
  EXPECT_THROW(com.SetCommPort(3), rt::Error);  // 8005 while open
  com.SetPortOpen(false);
  EXPECT_THROW(com.Output("x"), rt::Error);     // 8012 when closed
  EXPECT_THROW(com.SetSettings("9600,N,8"), rt::Error);
}

// A sysfs tree as the kernel lays it out: the usbmisc class entry's device
// link names the USB interface, whose parent holds the device's ids.
TEST(Usbtmc, ResourceNamesFromSysfs) {
  const fs::path root = fs::temp_directory_path() / ("kx-sysfs-" + std::to_string(getpid()));
  fs::remove_all(root);
  auto device = [&](const std::string& usb, const std::string& vid, const std::string& pid,
                    const std::string& serial, const std::string& node) {
    const fs::path dev = root / "devices/pci0000:00/0000:00:14.0/usb1" / usb;
    const fs::path iface = dev / (usb + ":1.0");
    fs::create_directories(iface / "usbmisc" / node);
    std::ofstream(dev / "idVendor") << vid << "\n";
    std::ofstream(dev / "idProduct") << pid << "\n";
    if (!serial.empty()) std::ofstream(dev / "serial") << serial << "\n";
    fs::create_directories(root / "class/usbmisc");
    fs::create_directory_symlink(iface / "usbmisc" / node, root / "class/usbmisc" / node);
    fs::create_directory_symlink("../../../" + usb + ":1.0", iface / "usbmisc" / node / "device");
  };
  device("1-4", "2a8d", "2b18", "MY57200145", "usbtmc1");
  device("1-2", "0957", "a18", "", "usbtmc0");
  fs::create_directories(root / "class/usbmisc/hiddev0");
  const auto list = platform::visa::ListUsbtmc(root, "/devroot");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].resource, "USB0::0x0957::0x0A18::0::INSTR");
  EXPECT_EQ(list[0].node, fs::path("/devroot/usbtmc0"));
  EXPECT_EQ(list[1].resource, "USB0::0x2A8D::0x2B18::MY57200145::INSTR");
  EXPECT_EQ(list[1].node, fs::path("/devroot/usbtmc1"));
  fs::remove_all(root);
}

// The kernel's usbtmc driver as the session meets it: a query's reply stays
// in the instrument until read() asks for it, read() without a reply to give
// fails with ETIMEDOUT after the driver's time-out (5 s until the time-out
// ioctl sets another; below 100 ms it refuses), and nothing ever makes the
// node readable before read() is called.
class DriverNode : public platform::visa::UsbtmcNode {
 public:
  explicit DriverNode(std::vector<std::string>* log) : log_(log) {}
  long Write(const void* data, unsigned long n) override {
    const std::string message(static_cast<const char*>(data), n);
    log_->push_back("write " + message);
    if (message == "*IDN?") reply_ = "Keysight Technologies,U2041XA,MY57200145,A1.02.01\n";
    if (message == "LONG?") reply_ = std::string(5000, 'x') + "\n";
    return static_cast<long>(n);
  }
  long Read(void* data, unsigned long n) override {
    log_->push_back("read after " + std::to_string(timeoutMs_) + " ms");
    if (reply_.empty()) {
      waitedMs += timeoutMs_;
      errno = ETIMEDOUT;
      return -1;
    }
    const size_t k = std::min<size_t>(n, reply_.size());
    std::copy_n(reply_.data(), k, static_cast<char*>(data));
    reply_.erase(0, k);
    return static_cast<long>(k);
  }
  int Ioctl(unsigned long request, void* arg) override {
    if (request != USBTMC_IOCTL_SET_TIMEOUT) {
      errno = ENOTTY;
      return -1;
    }
    const uint32_t ms = *static_cast<uint32_t*>(arg);
    if (ms < 100) {
      errno = EINVAL;
      return -1;
    }
    timeoutMs_ = ms;
    log_->push_back("timeout " + std::to_string(ms));
    return 0;
  }
  bool Readable() const { return false; }  // what poll() would report
  uint32_t waitedMs = 0;

 private:
  std::vector<std::string>* log_;
  std::string reply_;
  uint32_t timeoutMs_ = 5000;
};

TEST(Usbtmc, SessionReadsAsTheDriverServes) {
  std::vector<std::string> log;
  auto owned = std::make_unique<DriverNode>(&log);
  DriverNode& node = *owned;
  auto session = platform::visa::MakeUsbtmcSession(std::move(owned));
  session->SetTimeout(10000);
  session->Write("*IDN?", true);
  EXPECT_FALSE(node.Readable());
  EXPECT_EQ(session->Read(), "Keysight Technologies,U2041XA,MY57200145,A1.02.01\n");
  EXPECT_EQ(log, (std::vector<std::string>{"timeout 10000", "write *IDN?", "read after 10000 ms"}));
  EXPECT_EQ(node.waitedMs, 0u);

  // A reply longer than one read's buffer arrives whole.
  session->Write("LONG?", true);
  EXPECT_EQ(session->Read(), std::string(5000, 'x') + "\n");

  // No reply: the driver's time-out runs out once, and that is VISA's time-out.
  session->SetTimeout(1);  // the driver's minimum instead of a refusal
  try {
    session->Read();
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), platform::visa::kErrTimeout);
  }
  EXPECT_EQ(node.waitedMs, 100u);
}

struct PatternCase {
  const char* pattern;
  const char* name;
  bool match;
};
TEST(Visa, ResourcePatterns) {
  const PatternCase cases[] = {
      {"USB?*::0x2A8D::0x?*18::?*INSTR", "USB0::0x2A8D::0x2B18::MY57200145::INSTR", true},
      {"USB?*::0x2A8D::0x?*18::?*INSTR", "usb0::0x2a8d::0x2b18::my1::instr", true},  // any case
      {"USB?*::0x2A8D::0x?*18::?*INSTR", "USB0::0x2A8D::0x2B19::MY1::INSTR", false},
      {"USB?*::0x0957::0x?*18::?*INSTR", "USB0::0x2A8D::0x2B18::MY1::INSTR", false},
      {"USB?*::0x0957::0x?*18::?*INSTR", "USB0::0x0957::0x18::MY1::INSTR", true},  // "?*" may be empty
      {"GPIB?::1?::INSTR", "GPIB0::11::INSTR", true},
      {"GPIB?::1?::INSTR", "GPIB0::1::INSTR", false},
      {"AB*C", "ABBBC", true},  // "*" repeats the character before it
      {"AB*C", "AC", true},
      {"AB*C", "AXC", false},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(platform::visa::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(Gpib, MissingLibraryIsFileNotFound) {
  platform::gpib::LinuxGpibBus bus("libkx-no-such-gpib.so.0");
  try {
    bus.Dev(0, 11, 0, 11, 1, 0);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrFileNotFound);
    EXPECT_EQ(e.Description(), "File not found: libkx-no-such-gpib.so.0");
  }
}

}  // namespace
}  // namespace transports
