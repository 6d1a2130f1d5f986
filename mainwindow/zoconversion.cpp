/*
 * Renormalises stored S-parameters from one reference impedance to another and overwrites them in
 * place. Both entry points convert the corrected sweep data first and then the valid memory
 * channels. They differ in what stands in for parameters that no memory channel holds:
 * ConvertBackTo50 takes them from EnhStore, while Convert uses placeholders and stores the
 * converted set in EnhStore. Since the results replace the input, `from` must be the impedance the
 * data are held at, and a repeated call converts them again.
 */
#include "mainwindow/zoconversion.h"

#include <algorithm>
#include <array>
#include <string>

#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "rfmath/twoport.h"
#include "state/sweepstate.h"

namespace zoconversion {
namespace {

constexpr double kPh = 1e-6;  // the sweep's placeholder for a parameter not measured

// Parameter slots in RenormaliseZ0's order; EnhStore keeps the same order.
enum Slot : int { kS11 = 0, kS12 = 1, kS21 = 2, kS22 = 3 };

// The -1 for any other name makes ValidChannels drop the channel.
int SlotOf(const std::string& p) {
  return p == "S11" ? kS11 : p == "S12" ? kS12 : p == "S21" ? kS21 : p == "S22" ? kS22 : -1;
}

struct Set {
  std::array<double, 4> re{}, im{};
};

// All four parameters go in together because each converted one depends on the others; that is why
// unmeasured slots still need a value.
Set Renormalise(float from, float to, const Set& s) {
  Set o;
  RenormaliseZ0(from, to, s.re[kS11], s.im[kS11], s.re[kS12], s.im[kS12], s.re[kS21], s.im[kS21],
                s.re[kS22], s.im[kS22], o.re[kS11], o.im[kS11], o.re[kS12], o.im[kS12],
                o.re[kS21], o.im[kS21], o.re[kS22], o.im[kS22]);
  return o;
}

// The clamp keeps the index inside the arrays; a plan of 0 points still converts one point.
int Points() { return std::clamp<int>(Plan().NumPoints, 1, kMaxPoints); }

void ConvertCorrected(float from, float to) {
  const CalibrationState& cal = Cal();
  CorrectedDataState& d = CorrectedData();
  // Listed in Slot order, so q picks the same parameter here, in `measured` and in a Set.
  std::array<std::array<double, kMaxPoints>*, 4> re = {&d.S11Re, &d.S12Re, &d.S21Re, &d.S22Re};
  std::array<std::array<double, kMaxPoints>*, 4> im = {&d.S11Im, &d.S12Im, &d.S21Im, &d.S22Im};
  std::array<bool, 4> measured{true, true, true, true};
  Set placeholder;
  placeholder.re = {kPh, kPh, kPh, kPh};
  // The first flag set decides; with none of the three set, all four parameters are read and
  // written back.
  if (cal.CalS11) {
    measured = {true, false, false, false};
  } else if (cal.CalS21) {
    measured = {false, false, true, false};
    placeholder.im[kS12] = kPh;  // as the S21 loop converts
  } else if (cal.CalS11S21) {
    measured = {true, false, true, false};
  }
  const int n = Points();
  for (int k = 0; k < n; ++k) {
    Set s = placeholder;
    for (int q = 0; q < 4; ++q)
      if (measured[static_cast<size_t>(q)]) {
        s.re[static_cast<size_t>(q)] = (*re[static_cast<size_t>(q)])[static_cast<size_t>(k)];
        s.im[static_cast<size_t>(q)] = (*im[static_cast<size_t>(q)])[static_cast<size_t>(k)];
      }
    const Set o = Renormalise(from, to, s);
    for (int q = 0; q < 4; ++q)
      if (measured[static_cast<size_t>(q)]) {
        (*re[static_cast<size_t>(q)])[static_cast<size_t>(k)] = o.re[static_cast<size_t>(q)];
        (*im[static_cast<size_t>(q)])[static_cast<size_t>(k)] = o.im[static_cast<size_t>(q)];
      }
  }
}

// The valid memory channels and the slot each holds.
struct Channel {
  int channel;
  int slot;
};

int ValidChannels(std::array<Channel, 4>& out) {
  GraphState& g = Graphs();
  int count = 0;
  // Rising channel order matters: ConvertMemoryPoint lets the later entry supply a shared
  // parameter.
  for (int c = 1; c <= graph::kChannels; ++c) {
    const GraphSettings& s = g.GraphSetup(c);
    const int slot = SlotOf(s.MemoryParameter);
    if (s.MemoryValid && slot >= 0) out[static_cast<size_t>(count++)] = {c, slot};
  }
  return count;
}

// Each valid channel's memory point converted within `base`: the set holds
// every channel's parameter (the higher channel where two share one), and a
// channel whose parameter another one supplied converts from its own value.
// Returns the set of the supplying channels' conversion.
Set ConvertMemoryPoint(float from, float to, const Set& base, int p,
                       const std::array<Channel, 4>& ch, int count) {
  GraphState& g = Graphs();
  Set in = base;
  // For each slot, the index into ch of the channel whose value went into the set, or -1 if none
  // did.
  std::array<int, 4> supplier{-1, -1, -1, -1};
  for (int i = 0; i < count; ++i) {
    const auto slot = static_cast<size_t>(ch[static_cast<size_t>(i)].slot);
    in.re[slot] = g.MemoryData(ch[static_cast<size_t>(i)].channel, p, 1);
    in.im[slot] = g.MemoryData(ch[static_cast<size_t>(i)].channel, p, 2);
    supplier[slot] = i;
  }
  const Set out = Renormalise(from, to, in);
  for (int i = 0; i < count; ++i) {
    const Channel& c = ch[static_cast<size_t>(i)];
    const auto slot = static_cast<size_t>(c.slot);
    double re = out.re[slot], im = out.im[slot];
    // If channels 1 and 3 both hold S11, channel 3 supplies the set; channel 1 is converted
    // separately with its own S11 and the same other three parameters.
    if (supplier[slot] != i) {
      Set own = in;
      own.re[slot] = g.MemoryData(c.channel, p, 1);
      own.im[slot] = g.MemoryData(c.channel, p, 2);
      const Set o = Renormalise(from, to, own);
      re = o.re[slot];
      im = o.im[slot];
    }
    g.MemoryData(c.channel, p, 1) = re;
    g.MemoryData(c.channel, p, 2) = im;
  }
  return out;
}

}  // namespace

void ConvertBackTo50(float from) {
  ConvertCorrected(from, 50);
  std::array<Channel, 4> ch{};
  const int count = ValidChannels(ch);
  if (count == 0) return;
  const EnhancementSettings& e = Enhancement();
  const int n = Points();
  for (int p = 1; p <= n; ++p) {
    Set base;
    for (size_t q = 0; q < 4; ++q) {
      // Real and imaginary rows alternate, so S21 (q = 2) is in rows 4 and 5. Points count from 0
      // here but from 1 in MemoryData.
      base.re[q] = e.EnhStore[2 * q][static_cast<size_t>(p) - 1];
      base.im[q] = e.EnhStore[2 * q + 1][static_cast<size_t>(p) - 1];
    }
    ConvertMemoryPoint(from, 50, base, p, ch, count);
  }
}

void Convert(float from, float to) {
  ConvertCorrected(from, to);
  std::array<Channel, 4> ch{};
  const int count = ValidChannels(ch);
  EnhancementSettings& e = Enhancement();
  const int n = Points();
  Set base;
  base.re = {kPh, kPh, kPh, kPh};
  for (int p = 1; p <= n; ++p) {
    // With no valid channel this still runs, and EnhStore receives the converted placeholders.
    const Set out = ConvertMemoryPoint(from, to, base, p, ch, count);
    for (size_t q = 0; q < 4; ++q) {
      e.EnhStore[2 * q][static_cast<size_t>(p) - 1] = out.re[q];
      e.EnhStore[2 * q + 1][static_cast<size_t>(p) - 1] = out.im[q];
    }
  }
}

}  // namespace zoconversion
