#pragma once
// Sim mode's simulated operator (simulator/operator.h) at a test's own
// simulator for the scope's lifetime: the prompts the program shows connect
// what the bench's prompt table makes of them, as in sim mode, so a prompt
// whose text changes no longer connects anything.
#include <utility>

#include "simulator/operator.h"
#include "simulator/simulator.h"

namespace kxtest {

class OperatorScope {
 public:
  explicit OperatorScope(simulator::Instrument& bench, simulator::Dut dut = simulator::dut::Thru(),
                         simulator::BenchKit kit = simulator::SimulatedKit())
      : op_(std::move(kit), std::move(dut), [&bench] { return &bench; }) {
    simulator::InstallBenchOperator(&op_);
  }
  ~OperatorScope() { simulator::InstallBenchOperator(nullptr); }
  OperatorScope(const OperatorScope&) = delete;
  OperatorScope& operator=(const OperatorScope&) = delete;
  simulator::BenchOperator& Operator() { return op_; }

 private:
  simulator::BenchOperator op_;
};

}  // namespace kxtest
