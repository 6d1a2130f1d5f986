#pragma once
// The VISA calls the power-sensor search and reading make: find resources by
// pattern, open with a time-out, write with END, read, set the time-out.
//
// The real back end reaches USB test-and-measurement instruments through the
// kernel's USBTMC driver: each /dev/usbtmcN is the resource
// "USB0::0xVVVV::0xPPPP::serial::INSTR" of the USB device sysfs holds it
// under. Tests install a fake resource manager.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::visa {

// VISA status codes raised as the error number.
inline constexpr int kErrTimeout = -1073807339;        // VI_ERROR_TMO
inline constexpr int kErrResourceNotFound = -1073807343;  // VI_ERROR_RSRC_NFOUND
inline constexpr int kErrIo = -1073807298;             // VI_ERROR_IO

class Session {
 public:
  virtual ~Session() = default;
  // One message, the last byte sent with END when `end` is set.
  virtual void Write(std::string_view text, bool end) = 0;
  // One reply; error kErrTimeout when none arrives within the time-out.
  virtual std::string Read() = 0;
  virtual void SetTimeout(uint32_t ms) = 0;
};

class ResourceManager {
 public:
  virtual ~ResourceManager() = default;
  // The resources whose names match `pattern` (MatchPattern); none is no error.
  virtual std::vector<std::string> FindResources(std::string_view pattern) = 0;
  // Error kErrResourceNotFound for a name that is not there.
  virtual std::unique_ptr<Session> Open(const std::string& name, int accessMode,
                                        uint32_t openTimeoutMs, const std::string& options) = 0;
};

// Installs the manager (not owned); nullptr selects the USBTMC back end.
void SetResourceManager(ResourceManager* manager);
ResourceManager& CurrentResourceManager();

// VISA's resource pattern: "?" is any one character, "*" repeats what stands
// before it zero or more times ("?*" any run); letters match in any case.
bool MatchPattern(std::string_view pattern, std::string_view name);

// A USBTMC device node as the kernel's driver serves it. read() is what asks
// the instrument for its reply (the driver sends REQUEST_DEV_DEP_MSG_IN there)
// and waits for it up to the time-out set with USBTMC_IOCTL_SET_TIMEOUT; the
// node never signals POLLIN for a reply nobody has read. Results and errno as
// the system calls give them.
class UsbtmcNode {
 public:
  virtual ~UsbtmcNode() = default;
  virtual long Write(const void* data, unsigned long n) = 0;
  virtual long Read(void* data, unsigned long n) = 0;
  virtual int Ioctl(unsigned long request, void* arg) = 0;
};
// The session over one node, as the USBTMC back end opens it.
std::unique_ptr<Session> MakeUsbtmcSession(std::unique_ptr<UsbtmcNode> node);

struct UsbtmcDevice {
  std::string resource;       // USB0::0x0957::0x2B18::MY1234::INSTR
  std::filesystem::path node;  // /dev/usbtmc0
};
// The USBTMC devices the kernel lists under sysfsRoot (/sys), their nodes
// under devRoot (/dev), in the order of their minor numbers.
std::vector<UsbtmcDevice> ListUsbtmc(const std::filesystem::path& sysfsRoot = "/sys",
                                     const std::filesystem::path& devRoot = "/dev");

}  // namespace platform::visa
