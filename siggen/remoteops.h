#pragma once
// The generator behind FreqGen2's remote operations (GoSigGenFHop and the
// rest, FreqGen2.h). The operations' steps, checks, texts and window traces
// are one code in both builds; what differs between TavrinLink's build (the
// analyser's own source) and Synthan's (the VexaSource generator) is one
// RemoteGenerator: limits, point loader and its record stride, band-change
// writer, complex level word, trigger sender, where the frequency plan
// lives, the stepped start letters and the phase hop's words.
//
// TavrinLink's generator is LinkRemoteGenerator(). Synthan's engine, a
// layer above this one, installs its own in RemoteOpsHost().
#include <cstdint>
#include <filesystem>
#include <string>

#include "link/link.h"

class FreqGen2;

namespace siggen {

// The frequency plan's fields, wherever the build keeps them.
struct FrequencyPlanFields {
  double* list = nullptr;  // kPlanPoints entries, Hz
  int32_t* count = nullptr;
  bool* valid = nullptr;   // the readers' plan-valid flag
  float* level = nullptr;  // dBm
  int32_t* dwell = nullptr;  // us
};

class RemoteGenerator {
 public:
  virtual ~RemoteGenerator() = default;

  // Limits.
  double maxMHz = 6080;                         // hops, plan rows, "[FREQUENCY]", level sweep
  float minLevel = -20, maxLevel = 6;           // hops and level sweep
  float planMinLevel = -20, planMaxLevel = 10;  // plan levels and the frequency sweep
  // TavrinLink's frequency-dependent rules: +3 dBm above 4 GHz for the hops
  // and the level sweep (the level hop's message), +6 dBm above 3 GHz for
  // plan levels and the frequency sweep.
  bool levelRules = true;
  // Address units between points loaded one at a time.
  int32_t pointStride = 30;
  // What an operation answers when a write or a load failed.
  const char* failedWrite = "No Response";

  // TriggerModeNew 0 and sent.
  virtual void SendFreeRun() = 0;
  // One command in one write; false when it could not be written.
  virtual bool Send(const ByteString& command) = 0;
  // Reads a reply of n bytes, not examined.
  virtual void ReadReply(int32_t n) = 0;
  // One complex-table record: "W", 4, address, phase word, level word.
  virtual bool SendComplexRecord(int32_t address, int32_t phaseWord, int32_t levelWord) = 0;
  // count points from address, f = start + i step, at level dBm; false
  // when the load failed.
  virtual bool LoadPoints(int32_t address, int32_t count, double start, double step,
                          float level) = 0;
  // The band-change table of the frequency plan.
  virtual void BuildSweep(FreqGen2& w) = 0;
  virtual int32_t ComplexLevelWord(double f, float level) = 0;
  // The complex sweep's carrier point level.
  virtual float CarrierLevel() = 0;
  virtual FrequencyPlanFields FrequencyPlan(FreqGen2& w) = 0;
  virtual bool ComplexPlanValid(FreqGen2& w) = 0;
  // The frequency, level and complex sweeps start stepped ("Yb", "x", "Yd").
  virtual bool Stepped() = 0;
  virtual int32_t HopPhaseWord(int32_t word) = 0;
  // The plan of a frequency sweep start: false when there is none.
  virtual bool SweepPlan(FreqGen2& w) = 0;
  // After ReadFreqPlan2 with the plan valid at the end, and after a started
  // frequency sweep.
  virtual void FrequencyPlanReady() {}
  // The file a plan reader opens for a given name.
  virtual std::filesystem::path PlanPath(const std::string& name) = 0;
};

// TavrinLink's: the analyser's source through the link.
RemoteGenerator& LinkRemoteGenerator();

struct RemoteOpsHooks {
  RemoteGenerator* generator = nullptr;  // unset: LinkRemoteGenerator()
};
RemoteOpsHooks& RemoteOpsHost();

// Phase word of degrees: 16384 a turn, halves to even.
int32_t HopPhaseWordOf(double degrees);

}  // namespace siggen
