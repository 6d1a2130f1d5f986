#pragma once
// The automation class SigGen_01_vexa of Synthan: its member table, the
// per-apartment state of the generator's clients and the methods. Each
// method runs to its end in the caller's apartment and answers with a status
// text (FND and FNDSN with the serial number). The object itself holds
// nothing: releasing it leaves the link open.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/comobj.h"
#include "platform/state.h"

inline constexpr char kSigGenProgId[] = "Synthan.SigGen_01_vexa";
inline constexpr char kSigGenClsid[] = "{8E4B1F53-27C6-4D0A-9B31-5645584131C7}";
inline constexpr char kSigGenHelpText[] = "QM407 Sig Gen DLL library";
inline constexpr int32_t kSigGenMemberBase = 0x60030000;
// The title of Synthan's message boxes that name none.
inline constexpr char kSigGenCaption[] = "Synthan";

// The interface's 14 methods in their order; member id = base + position.
extern const std::array<platform::com::Member, 14> kSigGenMembers;

// The state of one client apartment; everything starts at zero.
struct SynthanState {
  bool SigGenConnected = false;
  // The serial number of the last FND/FNDSN, 0 when none. 32 bits: serial
  // numbers run past 32767, as TavrinLink's do.
  int32_t SigGenSerial = 0;
  bool ComplexPlanValid = false;
  int16_t StepTrigger = 0;
  // The next load of the generator window is ShowUI's, which starts from a
  // cleared plan; a load inside another call keeps the plan the client set.
  bool WindowLoadForShow = false;
};
inline SynthanState& Synthan() { return platform::ModuleState<SynthanState>(); }

class SigGen_01_vexa : public platform::com::Dispatch {
 public:
  SigGen_01_vexa();
  ~SigGen_01_vexa() override;

  int32_t FND();
  int32_t FNDSN(const std::string& SN);
  std::string CloseSigGen();
  std::string GenOff();
  std::string ShowUI();
  std::string SetFrequency(const platform::com::Variant& Freq, const platform::com::Variant& Pwr);
  std::string SetPhase(const platform::com::Variant& Ph);
  std::string ReadFplan(const std::string& FileName);
  std::string SetFreqPlan(const platform::com::Variant& F1, const platform::com::Variant& Fs,
                          const platform::com::Variant& k, const platform::com::Variant& T,
                          const platform::com::Variant& P0);
  std::string GoFreqSweep();
  std::string ClearFPlan();
  std::string DLLVer();
  std::string LockStatus();
  // One entry for every output mode: Mode names it (any letter case), P1..P5
  // carry its values. "Error. No instrument found." for every word without a
  // connection, the empty text for a word that names no mode.
  std::string SetSigGen(const platform::com::Variant& Mode, const platform::com::Variant& P1,
                        const platform::com::Variant& P2, const platform::com::Variant& P3,
                        const platform::com::Variant& P4, const platform::com::Variant& P5);

  std::optional<int32_t> IdOfName(std::string_view name) const override;
  platform::com::Variant Invoke(int32_t id, std::span<platform::com::Variant> args) override;
};

// Adds the class to this library's class factory (idempotent).
void RegisterSigGenClass();
