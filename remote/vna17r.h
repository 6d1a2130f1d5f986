#pragma once
// The automation class VNA_17R: its member table, the readiness gate, the
// connection and status methods and the information query. Each method runs
// to its end in the caller's apartment and answers with a status text (FND
// and FNDSN with the serial number).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/comobj.h"

inline constexpr char kVnaProgId[] = "TavrinLink.VNA_17R";
inline constexpr char kVnaClsid[] = "{5D3C8A71-0E52-4B86-917A-4B5352C80117}";
inline constexpr int32_t kVnaMemberBase = 0x60030000;
inline constexpr char kWrongInstrumentText[] =
    "Wrong instrument connected. This software operates with the KX52-86-17R instrument. "
    "Aborting.";

// The interface's 42 methods in their order; member id = base + position.
extern const std::array<platform::com::Member, 42> kVnaMembers;

// Opens the first "FT240X USB FIFO", checks the model, sets the defaults and
// initialises the instrument; the serial number, 0 when none was accepted.
int32_t OpenVNA();
// The same for the device with this USB serial number, without the model check.
int32_t OpenVNABySerial(const std::string& serialNumber);
// The first 10 characters of the "*IDN?" reply; empty when the probe fails.
std::string QueryIdn();

class VNA_17R : public platform::com::Dispatch {
 public:
  VNA_17R();
  ~VNA_17R() override;

  std::string DLLVer();
  int32_t FND();
  int32_t FNDSN(const std::string& sn);
  std::string CloseVNA();
  std::string InsDiag();
  std::string ResetErr();
  std::string InitVar();
  std::string GetInfo(const std::string& para);

  std::optional<int32_t> IdOfName(std::string_view name) const override;
  platform::com::Variant Invoke(int32_t id, std::span<platform::com::Variant> args) override;
};
