/*
 * Plays the person at the simulated bench: it turns the program's prompts and set-up pictures into
 * connections on the simulated instrument. InstallBenchOperator hooks a BenchOperator into the
 * user interface; its Hear and See look the text up in the tables, and Connect has Arrange apply
 * the set-up found. For each apartment the operator remembers the last picture shown and a stack
 * of open sessions, each marked once something has been connected in it. When the outermost
 * session ends and something was connected, the device under test goes back between the ports.
 */
#include "simulator/operator.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

#include "platform/ui.h"

namespace simulator {
namespace {

using S = BenchSetup;

// The prompts of the calibration steps, the self-test and the mixer and
// amplifier windows, as the program shows them. Kit offsets and lengths
// follow some of them ("Short Circuit on Port 1 (0.00mm)").
constexpr PromptRow kPrompts[] = {
    // One-port, response and enhanced-response kinds.
    {"Matched Load on Port 1", S::kPort1Load},
    {"Short Circuit on Port 1 (", S::kPort1Short},
    {"Open Circuit on Port 1 (", S::kPort1Open},
    {"Connect Through", S::kThru},
    {"Terminate Ports 1 & 2", S::kLoads},
    // Insertable kind.
    {"Matched Load on Ports 1 & 2", S::kLoads},
    {"Short Circuit on Ports 1 and 2 (", S::kShorts},
    {"Open Circuit on Ports 1 and 2 (", S::kOpens},
    {"Termination or DUT on Port 1, Termination or DUT on Port 2 ", S::kLoads},
    {"Short on Port 1, Open on Port 2 ", S::kShort1Open2},
    // Non-insertable kinds, one port order after the other.
    {"Matched Load on Port 1 / Short on Port 2", S::kLoad1Short2},
    {"Matched Load on Port 2 / Short on Port 1", S::kShort1Load2},
    {"Short on Port 1 / Open on Port 2", S::kShort1Open2},
    {"Open on Port 1 / Short on Port 2", S::kOpen1Short2},
    {"Open Circuit on Port 1  (", S::kOpens},
    {"Open Circuit on Port 2  (", S::kOpens},
    {"Connect through using Through Standard", S::kThruStandard},
    {"Connect through", S::kUnknownThru},
    // Self-test.
    {"Connect Port1 to Port2 with Low Loss Cable", S::kCablesJoined},
    {"Remove Connection from Port1 to Port2", S::kPortsOpen},
    // Amplifier windows (P1dB, AM to PM).
    {"Connect through (exclude DUT and IN/OUT attenuators)", S::kCablesJoined},
    {"Connect DUT", S::kAmplifier},
    // Mixer conversion loss.
    {"Connect calibration Short to port 1 and Open to port 2", S::kShort1Open2},
    {"Connect calibration Open to port 1 and Short to port 2", S::kOpen1Short2},
    {"Connect calibration Load to port 1", S::kPort1Load},
    {"Connect calibration Load to port 2", S::kLoads},
    {"Connect test cables using a low loss Thru adaptor", S::kCablesJoined},
    {"Connect test cables using calibrated Thru adaptor", S::kCablesJoined},
    {"Connect cable that connects to the RF port of the mixer to cable that connects the IF port to "
     "port 2 of the VNA.",
     S::kCablesJoined},
    {"Connect cable that connects to the RF port of the mixer to the power meter.", S::kSensor},
    // Mixer isolation.
    {"Connect RF test cable to IF Test cable", S::kCablesJoined},
    {"Connect LO test cable to IF Test cable", S::kLoCable},
    {"Connect mixer as shown", S::kAsShown},
};

// The set-up pictures of the mixer windows, by their descriptions: the
// conversion-loss and compression runs measure the mixer as the overview
// shows it, the isolation runs as the picture beside their button shows.
constexpr PromptRow kPictures[] = {
    {"Typical mixer test arrangement", S::kMixerIfOnPort2},
    {"Mixer RF port on the RF test cable, IF port on the IF test cable", S::kMixerIfOnPort2},
    {"Mixer RF port on the IF test cable, IF port terminated", S::kMixerRfOnPort2},
};

// The first termination faces port 1 and the second port 2; the cases in Arrange depend on that
// order.
Dut Reflect(const OnePort& a, const OnePort& b) { return dut::Reflect(a, b); }

}  // namespace

std::span<const PromptRow> BenchPrompts() { return kPrompts; }
std::span<const PromptRow> BenchPictures() { return kPictures; }

// A picture's description must match in full, unlike a prompt, which may carry kit values after
// the known text.
std::optional<BenchSetup> SetupForPicture(std::string_view description) {
  for (const PromptRow& row : kPictures)
    if (description == row.text) return row.setup;
  return std::nullopt;
}

// The longest row that begins the prompt wins, so the order of the table doesn't matter. "Connect
// through using Through Standard" also begins with "Connect through", but its own row is longer
// and gives kThruStandard, not kUnknownThru.
std::optional<BenchSetup> SetupForPrompt(std::string_view prompt) {
  const PromptRow* best = nullptr;
  size_t bestLength = 0;
  for (const PromptRow& row : kPrompts) {
    const std::string_view text = row.text;
    // The comparison is exact in case and spacing, and the table needs that: "Connect Through" is
    // the flush thru but "Connect through" the unknown one, and a second space before the bracket
    // tells "Open Circuit on Port 1  (" (both ports) from the one-port prompt. A prompt shorter
    // than the row just fails to match.
    if (prompt.substr(0, text.size()) == text && text.size() > bestLength) {
      best = &row;
      bestLength = text.size();
    }
  }
  if (!best) return std::nullopt;
  return best->setup;
}

const char* SetupName(BenchSetup setup) {
  // With no default case, a compiler that warns about unhandled enumerators can point here when a
  // set-up is added.
  switch (setup) {
    case S::kDut: return "the device under test";
    case S::kPort1Load: return "load on port 1";
    case S::kPort1Short: return "short on port 1";
    case S::kPort1Open: return "open on port 1";
    case S::kLoads: return "loads on both ports";
    case S::kShorts: return "shorts on both ports";
    case S::kOpens: return "opens on both ports";
    case S::kLoad1Short2: return "load on port 1, short on port 2";
    case S::kShort1Load2: return "short on port 1, load on port 2";
    case S::kShort1Open2: return "short on port 1, open on port 2";
    case S::kOpen1Short2: return "open on port 1, short on port 2";
    case S::kThru: return "the flush thru";
    case S::kThruStandard: return "the kit's through adaptor";
    case S::kUnknownThru: return "the unknown thru";
    case S::kPortsOpen: return "both cables open";
    case S::kCablesJoined: return "the test cables joined";
    case S::kSensor: return "the sensor on port 1";
    case S::kLoCable: return "the LO cable into port 2";
    case S::kMixerIfOnPort2: return "the mixer, IF into port 2";
    case S::kMixerRfOnPort2: return "the mixer, RF into port 2";
    case S::kAmplifier: return "the amplifier";
    case S::kAsShown: return "the set-up the window's picture shows";
  }
  return "?";
}

OnePort PolynomialOpen(double CF0, double CF1, double CF2, double CF3, double offsetDelayS) {
  // Captures the coefficients by value, because the returned function is called long after these
  // parameters are gone.
  return [=](double f) {
    // The fringing capacitance in farads, with f in Hz. At 1 GHz a capacitance of 50 fF makes y
    // about j0.0157, which turns the reflection by about -1.8 degrees; with no capacitance it is
    // exactly 1.
    const double c = CF0 + CF1 * f + CF2 * f * f + CF3 * f * f * f;
    // An admittance jwC; Gamma = (1 - jwCZ0) / (1 + jwCZ0), behind the offset.
    const Complex y(0, 2 * std::numbers::pi * f * c * 50);
    // The wave crosses the offset twice, hence 4 pi and not 2 pi: 25 ps at 1 GHz adds -18 degrees.
    return (1.0 - y) / (1.0 + y) * std::polar(1.0, -4 * std::numbers::pi * f * offsetDelayS);
  };
}

BenchKit SimulatedKit() {
  const SimulatedKitValues v;
  BenchKit k;
  // Both ports get the same standards, so a set-up with two opens or two shorts is symmetrical.
  k.open1 = k.open2 = PolynomialOpen(v.CF0, v.CF1, v.CF2, v.CF3);
  k.short1 = k.short2 = dut::Short();
  k.load1 = k.load2 = dut::Load();
  k.thru = dut::Thru();
  // The through adaptor and the unknown thru are one and the same model, with delay and loss,
  // whereas the flush thru above takes no values.
  k.thruStandard = k.unknownThru = dut::Thru(v.adaptorDelayS, v.adaptorLossDbAt1GHz);
  return k;
}

void Arrange(Instrument& in, BenchSetup setup, const BenchKit& k, const Dut& dut) {
  // Both calls are needed: an earlier set-up may have left the cables joined or a mixer connected,
  // and a new DUT alone would not change that connection. The set-ups further down that only call
  // SetConnection leave the DUT as it was.
  auto between = [&](Dut d) {
    in.SetDut(std::move(d));
    in.SetConnection(Connection::kDut);
  };
  switch (setup) {
    case S::kDut: return between(dut);
    // One-port standards leave port 2 open.
    case S::kPort1Load: return between(Reflect(k.load1, dut::Open()));
    case S::kPort1Short: return between(Reflect(k.short1, dut::Open()));
    case S::kPort1Open: return between(Reflect(k.open1, dut::Open()));
    case S::kLoads: return between(Reflect(k.load1, k.load2));
    case S::kShorts: return between(Reflect(k.short1, k.short2));
    case S::kOpens: return between(Reflect(k.open1, k.open2));
    case S::kLoad1Short2: return between(Reflect(k.load1, k.short2));
    case S::kShort1Load2: return between(Reflect(k.short1, k.load2));
    case S::kShort1Open2: return between(Reflect(k.short1, k.open2));
    case S::kOpen1Short2: return between(Reflect(k.open1, k.short2));
    case S::kThru: return between(k.thru);
    case S::kThruStandard: return between(k.thruStandard);
    case S::kUnknownThru: return between(k.unknownThru);
    case S::kPortsOpen: return between(Reflect(dut::Open(), dut::Open()));
    case S::kCablesJoined: return in.SetConnection(Connection::kCablesJoined);
    case S::kSensor: return in.SetConnection(Connection::kSensorOnPort1);
    case S::kLoCable: return in.SetConnection(Connection::kLoCableOnPort2);
    case S::kMixerIfOnPort2: return in.SetConnection(Connection::kMixerIfOnPort2);
    case S::kMixerRfOnPort2: return in.SetConnection(Connection::kMixerRfOnPort2);
    case S::kAmplifier: return in.SetConnection(Connection::kAmplifier);
    case S::kAsShown: return;  // the operator arranges the picture's set-up itself
  }
}

// Names must match exactly, in lower case; an unknown one gives nullopt, so the caller has to
// decide what to do.
std::optional<Dut> SimulatedDut(std::string_view name) {
  if (name == "thru") return dut::Thru();
  if (name == "attenuator") return dut::Attenuator(10);
  // A fifth-order 0.1 dB Chebyshev band-pass, 1.8 to 2.2 GHz, inductors of Q 150.
  if (name == "bandpass") return dut::BandPass(5, 2e9, 400e6, 0.1, 150);
  // A seventh-order 0.1 dB Chebyshev low-pass cutting off at 1.5 GHz.
  if (name == "lowpass") return dut::LowPass(7, 1.5e9, 0.1, 150);
  // Half a nanosecond of 60-ohm line with skin-effect loss.
  if (name == "line") return dut::LossyLine(60, 0.5e-9, 0.3);
  return std::nullopt;
}

// What the operator did not arrange is for whoever works on the bench's
// tables: a user of sim mode sees a line at every plain message box and
// can do nothing about it, so it is said only with KX52_SIM_VERBOSE=1.
namespace {

bool BenchVerbose() {
  const char* env = std::getenv("KX52_SIM_VERBOSE");
  // Unset, empty and exactly "0" mean quiet. Every other value turns the messages on, even
  // "false".
  return env && *env && std::strcmp(env, "0") != 0;
}

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
__attribute__((format(printf, 1, 2))) void TellBench(const char* format, ...) {
  if (!BenchVerbose()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace

BenchOperator::BenchOperator(BenchKit kit, Dut dut, std::function<Instrument*()> bench)
    : kit_(std::move(kit)), dut_(std::move(dut)), bench_(std::move(bench)) {}

// Returns true when the prompt led to a connection and false when the bench was left alone.
bool BenchOperator::Hear(const std::string& prompt) {
  const std::optional<BenchSetup> setup = SetupForPrompt(prompt);
  if (!setup) {
    TellBench("Simulated bench: nothing to connect for \"%s\"; the bench is left as it is.\n",
              prompt.c_str());
    return false;
  }
  // "Connect mixer as shown" names no set-up of its own, so the last picture seen in this
  // apartment decides. No picture row maps to kAsShown, so the set-up passed on is a concrete one.
  if (*setup == BenchSetup::kAsShown) {
    const std::optional<BenchSetup> shown = Mine().shown;
    if (!shown) {
      TellBench("Simulated bench: \"%s\", but no set-up was shown; the bench is left as it is.\n",
                prompt.c_str());
      return false;
    }
    return Connect(*shown);
  }
  return Connect(*setup);
}

bool BenchOperator::See(const std::string& description) {
  const std::optional<BenchSetup> setup = SetupForPicture(description);
  if (!setup) {
    TellBench("Simulated bench: no set-up known for the picture \"%s\"; the bench is left as it is.\n",
              description.c_str());
    return false;
  }
  // Kept for a later "as shown" prompt. If the cables are joined in between, that prompt can still
  // bring back the mixer arrangement of the picture.
  Mine().shown = setup;
  return Connect(*setup);
}

bool BenchOperator::Connect(BenchSetup setup) {
  // Without an instrument nothing is arranged, yet the session is still marked and the result is
  // true.
  if (Instrument* in = Bench()) Arrange(*in, setup, kit_, dut_);
  // Marks just the innermost session. Outside any session there is nothing to mark, and so no
  // session end will put the DUT back.
  if (std::vector<bool>& arranged = Mine().arranged; !arranged.empty()) arranged.back() = true;
  return true;
}

// Goes straight to Arrange and not through Connect, so putting the DUT back doesn't count as
// something a session arranged.
void BenchOperator::ConnectDut() {
  if (Instrument* in = Bench()) Arrange(*in, BenchSetup::kDut, kit_, dut_);
}

// Keyed by the address of the current apartment's state, so that windows running in different
// apartments don't mix up their pictures and sessions.
BenchOperator::Sessions& BenchOperator::Mine() { return sessions_[&platform::CurrentApartmentState()]; }

// Sessions nest, so each gets its own flag on the stack, false until Connect sets it.
void BenchOperator::SessionBegan() { Mine().arranged.push_back(false); }

void BenchOperator::SessionEnded() {
  Sessions& mine = Mine();
  mine.shown.reset();  // the pictures were the session's window's
  // Tolerates an end without a matching beginning.
  if (mine.arranged.empty()) return;
  const bool arranged = mine.arranged.back();
  mine.arranged.pop_back();
  // A session that connected nothing leaves the bench as it is, and the outer session's flag too.
  if (!arranged) return;
  // The DUT must not return while an outer session may still need the connection, so the mark
  // moves outward instead. With flags {false, true}, the inner end leaves {true}; the outer end
  // then empties the stack and reaches ConnectDut.
  if (!mine.arranged.empty()) {
    mine.arranged.back() = true;  // the outer session goes on
    return;
  }
  ConnectDut();
}

// The callbacks hold op as a plain pointer, so the operator must stay alive while installed. Call
// this with null before destroying it; that clears all the hooks.
void InstallBenchOperator(BenchOperator* op) {
  platform::ui::BenchWatcher& w = platform::ui::Bench();
  if (!op) {
    w = {};
    return;
  }
  w.Prompt = [op](const std::string& prompt, int style) {
    // Questions are decisions, not instructions to connect something.
    const int buttons = style & 7;
    if (buttons == platform::ui::vbOKOnly || buttons == platform::ui::vbOKCancel) op->Hear(prompt);
  };
  w.Setup = [op](const std::string& description) { op->See(description); };
  w.SessionBegan = [op] { op->SessionBegan(); };
  w.SessionEnded = [op] { op->SessionEnded(); };
}

}  // namespace simulator
