/*
 * Gives the program message-level access to USB instruments through the kernel's USBTMC device
 * nodes. A search lists the devices from sysfs, builds a resource name for each and keeps those
 * that fit the pattern. Opening lists them again, finds the name and wraps its node in a session,
 * which turns messages into read and write calls and failed calls into raised error numbers. Which
 * manager serves the callers hangs on one shared pointer, with the USBTMC manager standing in
 * while it is null.
 */
#include "platform/visa.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/rterror.h"

namespace platform::visa {

namespace fs = std::filesystem;

// Recursive matcher that consumes one token of the pattern per level and succeeds only when
// pattern and name run out together. With "USB?*INSTR" and "USB0::INSTR", the "?*" first tries no
// characters, then one, two and three ("0::"), after which "INSTR" matches the rest.
bool MatchPattern(std::string_view p, std::string_view s) {
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  // Token k of the pattern, followed by a "*", may match any number of times.
  if (p.empty()) return s.empty();
  const char token = p[0];
  auto matchesOne = [&](char c) { return token == '?' || same(token, c); };
  if (p.size() >= 2 && p[1] == '*') {
    std::string_view rest = p.substr(2);
    // The tail is tried before the length test, so the empty tail at n == s.size() still gets its
    // turn, as a pattern ending in "?*" needs. The test then stops n before substr could go out of
    // range.
    for (size_t n = 0;; ++n) {
      if (MatchPattern(rest, s.substr(n))) return true;
      if (n >= s.size() || !matchesOne(s[n])) return false;
    }
  }
  return !s.empty() && matchesOne(s[0]) && MatchPattern(p.substr(1), s.substr(1));
}

namespace {

// A file that is missing or unreadable gives an empty string, the same as an empty one; ListUsbtmc
// relies on this to skip devices without ids.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Upper case, padded on the left to four digits: "957" becomes "0x0957". Longer text is kept
// whole.
std::string Hex4(const std::string& id) {
  std::string up = id;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + std::string(up.size() < 4 ? 4 - up.size() : 0, '0') + up;
}

// The open device node.
class FdNode : public UsbtmcNode {
 public:
  // Takes ownership of the descriptor, which is closed exactly once, when the session holding this
  // node goes.
  explicit FdNode(int fd) : fd_(fd) {}
  ~FdNode() override { ::close(fd_); }
  long Write(const void* data, unsigned long n) override { return ::write(fd_, data, n); }
  long Read(void* data, unsigned long n) override { return ::read(fd_, data, n); }
  int Ioctl(unsigned long request, void* arg) override { return ::ioctl(fd_, request, arg); }

 private:
  int fd_;
};

// Callers pass errno as the failed call left it, before anything else can change it.
[[noreturn]] void RaiseIo(int error) {
  if (error == ETIMEDOUT) rt::Raise(kErrTimeout, "VISA", "Timeout expired before operation completed.");
  rt::Raise(kErrIo, "VISA", "Could not perform operation because of I/O error.");
}

class UsbtmcSession : public Session {
 public:
  explicit UsbtmcSession(std::unique_ptr<UsbtmcNode> node) : node_(std::move(node)) {}
  // The driver ends each write()'s last transfer with END (EOM).
  void Write(std::string_view text, bool) override {
    size_t done = 0;
    while (done < text.size()) {
      const long n = node_->Write(text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 sets no errno, so it is reported as EIO; carrying on would loop forever
      // without progress.
      if (n <= 0) RaiseIo(n < 0 ? errno : EIO);
      done += static_cast<size_t>(n);
    }
  }
  // The reply is asked for by read() itself: waiting for the node to become
  // readable first would wait for a reply that is never requested.
  std::string Read() override {
    std::string reply;
    char buf[4096];
    for (;;) {
      // A reply of 5000 bytes takes two reads, 4096 and then 904, and the short second one ends
      // the message.
      const long n = node_->Read(buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) RaiseIo(errno);
      reply.append(buf, static_cast<size_t>(n));
      // A full buffer leaves the rest of the message for the next read.
      if (static_cast<size_t>(n) < sizeof buf) return reply;
    }
  }
  void SetTimeout(uint32_t ms) override {
    // The driver refuses time-outs below its minimum of 100 ms; a driver
    // without the call keeps its own (5 s).
    uint32_t driverMs = std::max<uint32_t>(ms, 100);
    node_->Ioctl(USBTMC_IOCTL_SET_TIMEOUT, &driverMs);
  }

 private:
  std::unique_ptr<UsbtmcNode> node_;
};

class UsbtmcManager : public ResourceManager {
 public:
  std::vector<std::string> FindResources(std::string_view pattern) override {
    std::vector<std::string> out;
    for (const UsbtmcDevice& d : ListUsbtmc())
      if (MatchPattern(pattern, d.resource)) out.push_back(d.resource);
    return out;
  }
  std::unique_ptr<Session> Open(const std::string& name, int, uint32_t openTimeoutMs,
                                const std::string&) override {
    // The listed name serves as the pattern, and the equal length makes this a whole-name
    // comparison that ignores case. The access mode and the options are not used.
    for (const UsbtmcDevice& d : ListUsbtmc())
      if (MatchPattern(d.resource, name) && d.resource.size() == name.size()) {
        const int fd = ::open(d.node.c_str(), O_RDWR | O_CLOEXEC);
        // A node that exists but cannot be opened ends in the same "not found" error as an absent
        // one.
        if (fd < 0) break;
        auto s = MakeUsbtmcSession(std::make_unique<FdNode>(fd));
        s->SetTimeout(openTimeoutMs);
        return s;
      }
    rt::Raise(kErrResourceNotFound, "VISA",
              "Insufficient location information or the requested device or resource is not "
              "present in the system.");
  }
};

// Not owned, so an installed manager must outlive its use here.
ResourceManager* g_manager = nullptr;

}  // namespace

std::vector<UsbtmcDevice> ListUsbtmc(const fs::path& sysfsRoot, const fs::path& devRoot) {
  std::vector<std::pair<int, UsbtmcDevice>> found;
  std::error_code ec;
  const fs::path cls = sysfsRoot / "class" / "usbmisc";
  // With the error code passed, a missing class directory yields an empty list instead of an
  // exception.
  for (const fs::directory_entry& e : fs::directory_iterator(cls, ec)) {
    const std::string node = e.path().filename().string();
    if (node.rfind("usbtmc", 0) != 0) continue;
    // The number is kept beside the device for sorting; names with no number after "usbtmc" are
    // skipped.
    int minor = 0;
    if (std::sscanf(node.c_str() + 6, "%d", &minor) != 1) continue;
    // device -> the USB interface; its parent is the USB device with the ids.
    const fs::path iface = fs::canonical(e.path() / "device", ec);
    if (ec) continue;
    const fs::path usb = iface.parent_path();
    const std::string vid = ReadLine(usb / "idVendor"), pid = ReadLine(usb / "idProduct");
    if (vid.empty() || pid.empty()) continue;
    std::string serial = ReadLine(usb / "serial");
    if (serial.empty()) serial = "0";
    found.push_back({minor, {"USB0::" + Hex4(vid) + "::" + Hex4(pid) + "::" + serial + "::INSTR",
                             devRoot / node}});
  }
  // Directory order is unspecified, and sorting by text would put usbtmc10 before usbtmc2.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UsbtmcDevice> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::unique_ptr<Session> MakeUsbtmcSession(std::unique_ptr<UsbtmcNode> node) {
  return std::make_unique<UsbtmcSession>(std::move(node));
}

void SetResourceManager(ResourceManager* manager) { g_manager = manager; }
ResourceManager& CurrentResourceManager() {
  if (g_manager) return *g_manager;
  // Built on the first call that finds no installed manager, then kept for the rest of the run.
  static UsbtmcManager usbtmc;
  return usbtmc;
}

}  // namespace platform::visa
