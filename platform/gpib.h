#pragma once
// The GPIB calls the LO search makes (ibdev, ibwrt, ibrd, ibloc), over a bus
// seam. The real back end is linux-gpib's library, loaded when first used
// (Debian packages none, so it is there only where a user installed it);
// without it every call raises error 53 "File not found: libgpib.so.0",
// which the search reports as a missing IO library.
#include <memory>
#include <string>
#include <string_view>

namespace platform::gpib {

// Status bits of ibsta.
inline constexpr int kErr = 0x8000;
inline constexpr int kTimo = 0x4000;
inline constexpr int kEnd = 0x2000;

class Bus {
 public:
  virtual ~Bus() = default;
  // A device handle, or -1 with the failure in the status.
  virtual int Dev(int board, int pad, int sad, int tmo, int eot, int eos) = 0;
  // The status (ibsta) of each transfer.
  virtual int Write(int ud, std::string_view data) = 0;
  // Reads at most buffer.size() bytes over the start of buffer.
  virtual int Read(int ud, std::string& buffer) = 0;
  virtual int Local(int ud) = 0;
};

// linux-gpib through dlopen of `library`.
class LinuxGpibBus : public Bus {
 public:
  explicit LinuxGpibBus(std::string library = "libgpib.so.0");
  ~LinuxGpibBus() override;
  int Dev(int board, int pad, int sad, int tmo, int eot, int eos) override;
  int Write(int ud, std::string_view data) override;
  int Read(int ud, std::string& buffer) override;
  int Local(int ud) override;

 private:
  struct Api;
  Api& Load();
  std::string library_;
  std::unique_ptr<Api> api_;
};

// Installs the bus (not owned); nullptr selects linux-gpib.
void SetBus(Bus* bus);
Bus& CurrentBus();

inline int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
  return CurrentBus().Dev(board, pad, sad, tmo, eot, eos);
}
inline int ibwrt(int ud, std::string_view data) { return CurrentBus().Write(ud, data); }
inline int ibrd(int ud, std::string& buffer) { return CurrentBus().Read(ud, buffer); }
inline int ibloc(int ud) { return CurrentBus().Local(ud); }

}  // namespace platform::gpib
