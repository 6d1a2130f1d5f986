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

  // Measurement and data methods.
  std::string Measure(const std::string& para);
  std::string GetData(const std::string& para, const std::string& MeasType, int16_t Pnt);
  std::string GetMem(const std::string& para, const std::string& MeasType, int16_t Pnt);
  std::string FndPt(float Freq, const std::string& para, const std::string& MeasType,
                    const std::string& Func);
  std::string SaveToMem(const std::string& para);
  std::string AppMemMath(const std::string& para, const std::string& Func);
  std::string SetRef(const std::string& para, const platform::com::Variant& k);
  // Limits and Z conversion trap every run-time error of their arguments.
  std::string SetLimits(const platform::com::Variant& Segment, const platform::com::Variant& para,
                        const platform::com::Variant& FreqLow,
                        const platform::com::Variant& FreqHigh, const platform::com::Variant& min,
                        const platform::com::Variant& max);
  std::string TestLimits(const platform::com::Variant& para, const platform::com::Variant& FreqLow,
                         const platform::com::Variant& FreqHigh,
                         const platform::com::Variant& MeasType);
  std::string ZConversion(const platform::com::Variant& ZoOld, const platform::com::Variant& ZoNew,
                          const platform::com::Variant& A11R, const platform::com::Variant& A11I,
                          const platform::com::Variant& A21R, const platform::com::Variant& A21I,
                          const platform::com::Variant& A12R, const platform::com::Variant& A12I,
                          const platform::com::Variant& A22R, const platform::com::Variant& A22I);

  // Amplifier tests through TavrinLink's P1dB and AM-to-PM windows; no
  // readiness gate.
  std::string DoP1dBCal(float Loss1, float Loss2, double Ftest);
  std::string DoP1dBMeas();
  std::string DoAMPMCal(float Loss1, float Loss2, double Ftest);
  std::string DoAMPMMeas(float Ptest);
  // Utility windows shown modally; all but SelectSaveMeas only when ready.
  void SelectSigGen();
  void SelectP1dB();
  void SelectAMPM();
  void SelectMixerFrm();
  void SelectSaveMeas();
  // Set-up methods: cal kit, plan, trigger, enhancement, calibration.
  std::string SelectKit(const std::string& filename, int16_t port);
  std::string SaveKit(const std::string& filename, int16_t port);
  std::string SetKit(const std::string& name, const std::string& Ksex,
                     const platform::com::Variant& Koff, const platform::com::Variant& Koff2,
                     const platform::com::Variant& CF0, const platform::com::Variant& CF1,
                     const platform::com::Variant& CF2, const platform::com::Variant& CF3,
                     const platform::com::Variant& ShortL, const platform::com::Variant& OffLoss1,
                     const platform::com::Variant& OffLoss2, int16_t port,
                     const std::string& MData, const std::string& filename,
                     const std::string& TData, const std::string& FileName2);
  std::string SetFreqPlan(const platform::com::Variant& Fstart, const platform::com::Variant& Fstep,
                          const platform::com::Variant& i, const platform::com::Variant& P,
                          const platform::com::Variant& ub);
  std::string SetCWmode(const platform::com::Variant& f, const platform::com::Variant& i,
                        const platform::com::Variant& U, const platform::com::Variant& T);
  std::string SetTrig(const std::string& para);
  std::string SetRXQ();
  std::string SetEnhance(const platform::com::Variant& para, const platform::com::Variant& k);
  std::string SetSysZo(int16_t SysZo, const platform::com::Variant& ExMatch);
  std::string SetSigGen(const platform::com::Variant& Mode, const platform::com::Variant& P1,
                        const platform::com::Variant& P2);
  std::string SelectCal(const std::string& filename);
  std::string SaveCal(const std::string& filename);
  std::string LoadCal(const platform::com::Variant& filename);
  std::string MeasCal(const std::string& caltype, const std::string& Standard);
  std::string AppCal(const std::string& caltype);

  std::optional<int32_t> IdOfName(std::string_view name) const override;
  platform::com::Variant Invoke(int32_t id, std::span<platform::com::Variant> args) override;

 private:
  // The set-up methods' rows of Invoke; nothing when n is none of them.
  std::optional<platform::com::Variant> InvokeSetUp(int32_t n,
                                                    std::span<platform::com::Variant> args);
};
