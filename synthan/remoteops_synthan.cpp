// The generator window's remote operations on the VexaSource generator:
// Synthan's limits (0.3 to 8192 MHz, -25 to +17 dBm, no frequency rule),
// its point writer at the 4.1 MHz offset and 14-byte records, its
// band-change table, its level words, its trigger sender, the shared plan
// state, the stepped start letters and the phase hop's band-divided words.
#include "synthan/remoteops_synthan.h"

#include "platform/paths.h"
#include "rfmath/bytepack.h"
#include "siggen/FreqGen2.h"
#include "siggen/remoteops.h"
#include "siggen/synthanplan.h"
#include "synthan/genmodes.h"
#include "synthan/SigGen_01_vexa.h"
#include "synthan/genplans.h"
#include "synthan/siggenlink.h"

namespace {

class VexaSource final : public siggen::RemoteGenerator {
 public:
  VexaSource() {
    maxMHz = 8192;
    minLevel = planMinLevel = -25;
    maxLevel = planMaxLevel = 17;
    levelRules = false;
    pointStride = 14;
    failedWrite = "Error. No instrument found.";
  }
  void SendFreeRun() override {
    SigGenLink().TriggerModeNew = 0;
    SigGenSetTrigger();
  }
  bool Send(const ByteString& command) override { return SigGenUsbWrite(command) == "OK"; }
  void ReadReply(int32_t n) override { SigGenUsbRead(n); }
  bool SendComplexRecord(int32_t address, int32_t phaseWord, int32_t levelWord) override {
    // Complex records overwrite the point table's records.
    SigGenLink().TablesHoldPlan = false;
    uint8_t a2 = 0, a1 = 0, a0 = 0;
    SplitTo3Bytes(address, a2, a1, a0);
    ByteString c = "W";
    for (int v : {4, int{a2}, int{a1}, int{a0}, (phaseWord >> 8) & 0xFF, phaseWord & 0xFF,
                  (levelWord >> 8) & 0xFF, levelWord & 0xFF})
      c += static_cast<char>(v);
    return Send(c);
  }
  bool LoadPoints(int32_t address, int32_t count, double start, double step,
                  float level) override {
    return SigGenLoadPoints(address, count, start, step, kSigGenOffsetHz, level, 3.0f);
  }
  void BuildSweep(FreqGen2&) override { SigGenBuildSweep(); }
  int32_t ComplexLevelWord(double f, float level) override { return SigGenLevelWord(f, level, 1); }
  // No setting supplies the carrier's level; the records' level words set
  // the output from the first record on.
  float CarrierLevel() override { return 0; }
  siggen::FrequencyPlanFields FrequencyPlan(FreqGen2& w) override {
    // The window's frequency-plan fields are Synthan's plan state.
    siggen::SigGenPlan& p = w.SigPlan;
    return {p.FreqList.data(), &p.FreqCount, &p.FreqPlanLoaded, &p.FreqPlanLevel,
            &p.FreqPlanDwell};
  }
  bool ComplexPlanValid(FreqGen2&) override { return Synthan().ComplexPlanValid; }
  bool Stepped() override { return Synthan().StepTrigger != 0 && SigGenLink().TriggerMode != 0; }
  int32_t HopPhaseWord(int32_t word) override {
    return SigGenPhaseWord(SigGenModes().CwFrequency, word);
  }
  bool SweepPlan(FreqGen2&) override {
    SynthanPlanState& plan = SynthanPlan();
    if (plan.FreqPlanValid) return true;
    if (!SigGenReadPlanFile(false, "")) return false;
    plan.FreqPlanValid = true;
    return true;
  }
  void FrequencyPlanReady() override { SynthanPlan().FreqPlanValid = true; }
  // Drive C is made current before a plan file is opened.
  std::filesystem::path PlanPath(const std::string& name) override {
    return platform::paths::OnDriveC(name);
  }
};

}  // namespace

namespace synthan_remote {

void InstallRemoteOps() {
  static VexaSource& source = *new VexaSource;  // never destroyed: see HACKING, statics
  siggen::RemoteOpsHost().generator = &source;
}

}  // namespace synthan_remote
