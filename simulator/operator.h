#pragma once
// The simulated operator at the bench of sim mode: it reads each prompt the
// program shows and connects on the simulator what the prompt asks for,
// before the program goes on. The table from prompt text to arrangement is
// the one place that knows the program's prompts; the program's sim mode
// (apps/tavrin/device_choice.cpp) and the tests both go through it, so a
// prompt whose text changes no longer finds its arrangement.
//
//   std::optional<BenchSetup> s = SetupForPrompt("Matched Load on Ports 1 & 2");
//   Arrange(instrument, *s, kit, dut);   // both loads of the kit connected
//
// The kit is what the simulator connects for the standards. SimulatedKit()
// is the bench's own: the program's built-in "Default" kit as the kit model
// describes it (an open with its fringing capacitance, a flush short, a
// matched load) on both ports, the flush thru, and a characterised through
// adaptor for the kinds that need one ("Simulator.kit" in "Cal kits" holds
// its data).
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/state.h"
#include "simulator/circuits.h"
#include "simulator/simulator.h"

namespace simulator {

// What the operator connects.
enum class BenchSetup {
  kDut,             // the device under test between the ports
  kPort1Load,       // the kit's load on port 1, port 2 open
  kPort1Short,      // the kit's short on port 1, port 2 open
  kPort1Open,       // the kit's open on port 1, port 2 open
  kLoads,           // a load on each port
  kShorts,          // a short on each port
  kOpens,           // an open on each port
  kLoad1Short2,     // load on port 1, short on port 2
  kShort1Load2,     // short on port 1, load on port 2
  kShort1Open2,     // short on port 1, open on port 2
  kOpen1Short2,     // open on port 1, short on port 2
  kThru,            // the flush thru between the ports
  kThruStandard,    // the kit's characterised through adaptor
  kUnknownThru,     // the through of the unknown-thru kind
  kPortsOpen,       // nothing connected: both test cables open
  kCablesJoined,    // the two test cables joined (level and mixer references)
  kSensor,          // the power sensor on the port-1 cable
  kLoCable,         // the LO source's cable into port 2
  kMixerIfOnPort2,  // the mixer, RF from port 1, IF into port 2
  kMixerRfOnPort2,  // the mixer, RF port into port 2
  kAmplifier,       // the amplifier, input on port 1
  kAsShown,         // what the window's picture for the step shows
};

// One row of the table: a prompt that begins with `text` asks for `setup`
// (the longest such beginning wins: "Matched Load on Port 1 / Short on
// Port 2" before "Matched Load on Port 1").
struct PromptRow {
  const char* text;
  BenchSetup setup;
};
std::span<const PromptRow> BenchPrompts();
std::optional<BenchSetup> SetupForPrompt(std::string_view prompt);
// The set-up pictures a window points the user at (platform::ui::ShowSetup),
// by their descriptions as the program gives them.
std::span<const PromptRow> BenchPictures();
std::optional<BenchSetup> SetupForPicture(std::string_view description);
// The setup's name as a test reports it ("kit load on port 1", ...).
const char* SetupName(BenchSetup setup);

// The standards and throughs the operator connects.
struct BenchKit {
  OnePort open1, short1, load1;
  OnePort open2, short2, load2;
  Dut thru;          // "Connect Through"
  Dut thruStandard;  // "Connect through using Through Standard"
  Dut unknownThru;   // the unknown-thru kind's "Connect through"
};

// The built-in kit's capacitance polynomial (F, F/Hz, F/Hz^2, F/Hz^3) and the
// through adaptor's line: what SimulatedKit() connects.
struct SimulatedKitValues {
  double CF0 = 2.5e-15, CF1 = 2.9e-25, CF2 = -1e-35, CF3 = 2.4e-46;
  double adaptorDelayS = 66.7e-12;  // about 20 mm of air line
  double adaptorLossDbAt1GHz = 0.02;
};
BenchKit SimulatedKit();
// An open at the reference plane whose fringing capacitance is the kit
// model's polynomial in frequency.
OnePort PolynomialOpen(double CF0, double CF1, double CF2, double CF3, double offsetDelayS = 0);

// The receivers' noise (rms of a complex reading, in the readings' units
// where a 0 dBm reference reads about 0.8) at an IF bandwidth (Hz): what the
// simulated instrument's uncertainty budget is made from.
double ReceiverNoiseRms(double bandwidthHz);

// Connects `setup` on the instrument: standards and throughs as the device
// under test of the kDut connection, the other set-ups as the bench's
// connections.
void Arrange(Instrument& instrument, BenchSetup setup, const BenchKit& kit, const Dut& dut);

// The devices under test of sim mode by name ("thru", "attenuator",
// "bandpass", "lowpass", "line"); nullopt for another name.
std::optional<Dut> SimulatedDut(std::string_view name);
inline constexpr char kDefaultSimulatedDut[] = "bandpass";

// The operator: hears the prompts and connects; once the session of a
// prompt is over, the device under test stands between the ports again.
class BenchOperator {
 public:
  // `bench` gives the instrument the program talks to now (nullptr: none).
  BenchOperator(BenchKit kit, Dut dut, std::function<Instrument*()> bench);
  // A prompt shown: arranges what it asks for. A prompt the table does not
  // know leaves the bench as it is, says so on stderr with
  // KX52_SIM_VERBOSE=1, and returns false.
  bool Hear(const std::string& prompt);
  // A set-up picture pointed at: arranges what it shows, and a prompt
  // "as shown" that follows keeps it. An unknown picture leaves the bench
  // as it is, says so on stderr with KX52_SIM_VERBOSE=1, and returns false.
  bool See(const std::string& description);
  // The device under test back between the ports.
  void ConnectDut();
  // A session (platform::ui::BenchSession: a modal window, a calibration
  // step, a library call) begins or ends. When prompts were arranged in it,
  // the device under test goes back at its end, unless an outer session
  // goes on: that one's end puts it back.
  void SessionBegan();
  void SessionEnded();
  // A library's client apartment has ended: its sessions go with it.
  void Forget(const platform::ApartmentState& apartment) { sessions_.erase(&apartment); }
  const Dut& DeviceUnderTest() const { return dut_; }
  const BenchKit& Kit() const { return kit_; }
  Instrument* Bench() const { return bench_ ? bench_() : nullptr; }

 private:
  bool Connect(BenchSetup setup);
  // Each client's bench has its own sessions: the calls of two clients
  // overlap when one waits in a window while the other measures.
  struct Sessions {
    std::vector<bool> arranged;
    std::optional<BenchSetup> shown;  // the last picture's set-up
  };
  Sessions& Mine();
  BenchKit kit_;
  Dut dut_;
  std::function<Instrument*()> bench_;
  std::map<const platform::ApartmentState*, Sessions> sessions_;
};

// Makes the operator hear every OK and OK/Cancel message box of the process,
// see the set-up pictures the windows point at and follow its sessions
// (platform::ui::Bench()); nullptr removes it.
void InstallBenchOperator(BenchOperator* op);

}  // namespace simulator
