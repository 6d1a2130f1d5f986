/*
 * Fills the two kits with defaults, gives access to one port's kit by number, and checks kit names
 * and model values before they are taken. KitPort gives the solvers a read-only view and
 * CalKitPort gives writers references into the same CalKitState, so neither result may outlive
 * that state. The two checks change nothing: they return the first problem found as text, or an
 * empty string.
 */
#include "calibration/calkit.h"

#include <cmath>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "state/filecontrols.h"

void SetCalKitDefaults(CalKitState& k) {
  k.Kit1Name = k.Kit2Name = "Default";
  k.Kit1Male = true;
  k.Kit2Male = false;
  k.Kit1CF0 = k.Kit2CF0 = 2.5e-15;
  k.Kit1CF1 = k.Kit2CF1 = 2.9e-25;
  k.Kit1CF2 = k.Kit2CF2 = -1e-35;
  k.Kit1CF3 = k.Kit2CF3 = 2.4e-46;
  k.Kit1Koff = k.Kit2Koff = k.Kit1Koff2 = k.Kit2Koff2 = 0;
  k.Kit1OpenDelay = k.Kit2OpenDelay = k.Kit1ShortDelay = k.Kit2ShortDelay = 0;
  k.Kit1OffLoss1 = k.Kit2OffLoss1 = k.Kit1OffLoss2 = k.Kit2OffLoss2 = 0;
  // With the table flags off, the solvers use an ideal load, whatever the tables hold.
  k.Kit1LoadData = k.Kit2LoadData = false;
  k.Kit1LoadTableRead = k.Kit2LoadTableRead = false;
  k.KitThruData = false;
  k.Kit1MData = {};
  k.Kit2MData = {};
  k.KitTData = {};
}

KitPortModel KitPort(const CalKitState& k, int port) {
  KitPortModel m;
  if (port == 1) {
    // The values are positional and mostly of like type, so a swapped pair would still compile:
    // open delay comes before short delay, and OffLoss1 (open) before OffLoss2 (short). The
    // numbers are copied, but the tables are pointed to, so later changes to a table show through
    // the model.
    m = {k.Kit1CF0,      k.Kit1CF1,         k.Kit1CF2,      k.Kit1CF3,          k.Kit1ShortL,
         k.Kit1OpenDelay, k.Kit1ShortDelay, k.Kit1OffLoss1, k.Kit1OffLoss2,     k.Kit1LoadData,
         k.Kit1ShortOpenData, &k.Kit1MData, &k.Kit1ShortData, &k.Kit1OpenData};
  } else if (port == 2) {
    m = {k.Kit2CF0,      k.Kit2CF1,         k.Kit2CF2,      k.Kit2CF3,          k.Kit2ShortL,
         k.Kit2OpenDelay, k.Kit2ShortDelay, k.Kit2OffLoss1, k.Kit2OffLoss2,     k.Kit2LoadData,
         k.Kit2ShortOpenData, &k.Kit2MData, &k.Kit2ShortData, &k.Kit2OpenData};
  } else {
    rt::Raise(rt::ErrSubscript);
  }
  return m;
}

CalKitPortRefs CalKitPort(CalKitState& k, int port) {
  // The order here follows CalKitPortRefs and differs from KitPort's: the short's length, delay
  // and loss come before the open's.
  if (port == 1)
    return {k.Kit1Name,          k.Kit1Male,          k.Kit1Koff2,         k.Kit1ShortDelay,
            k.Kit1Koff,          k.Kit1OpenDelay,     k.Kit1CF0,           k.Kit1CF1,
            k.Kit1CF2,           k.Kit1CF3,           k.Kit1ShortL,        k.Kit1OffLoss2,
            k.Kit1OffLoss1,      k.Kit1LoadData,      k.Kit1LoadTableRead, k.Kit1MData,
            k.Kit1ShortOpenFlag, k.Kit1ShortOpenData, k.Kit1ShortData,     k.Kit1OpenData};
  if (port == 2)
    return {k.Kit2Name,          k.Kit2Male,          k.Kit2Koff2,         k.Kit2ShortDelay,
            k.Kit2Koff,          k.Kit2OpenDelay,     k.Kit2CF0,           k.Kit2CF1,
            k.Kit2CF2,           k.Kit2CF3,           k.Kit2ShortL,        k.Kit2OffLoss2,
            k.Kit2OffLoss1,      k.Kit2LoadData,      k.Kit2LoadTableRead, k.Kit2MData,
            k.Kit2ShortOpenFlag, k.Kit2ShortOpenData, k.Kit2ShortData,     k.Kit2OpenData};
  rt::Raise(rt::ErrSubscript);
}

std::string KitNameProblem(std::string_view name) {
  // Read as unsigned char, so bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return "A kit name holds no folder separator";
    // "D:kit" names another drive, "C:" the drive itself: the kit folder is on C.
    if (c == ':') return "A kit name holds no drive";
    if (c < 0x20 || c == 0x7F) return "A kit name holds no control character";
  }
  // Only the whole name is compared, so a name that merely contains dots passes this test.
  if (name == "." || name == "..") return "Not a kit name";
  // The kit file holds the name in Windows-1252: a character it lacks would
  // come back as another.
  if (!rt::FitsCp1252(name)) return "A kit name holds only characters of Windows-1252";
  if (TextChars(name) > static_cast<size_t>(kTextBoxChars))
    return "A kit name is at most " + std::to_string(kTextBoxChars) + " characters";
  return {};
}

std::string KitModelProblem(double cf0, double cf1, double cf2, double cf3, double shortL,
                            double shortDelay, double openDelay, double shortLoss,
                            double openLoss) {
  // Far above the top of any analyser of the kind: what stays finite here
  // stays finite on every plan.
  constexpr double f = 1e11, w = 2 * 3.14159265358979 * f;
  // The cubic in nested form; an infinite or NaN coefficient carries through to c. The default kit
  // gives 2.5e-15 + 2.9e-14 - 1e-13 + 2.4e-13 = 1.715e-13 F at 1e11 Hz.
  const double c = cf0 + f * (cf1 + f * (cf2 + f * cf3));
  if (!std::isfinite(c * w)) return "Open capacitance out of range";
  if (!std::isfinite(shortL * w)) return "Short inductance out of range";
  // Scaling by w also catches finite values that overflow in use: a delay of 1e300 passes by
  // itself but not times 6.28e11.
  if (!std::isfinite(shortDelay * w) || !std::isfinite(openDelay * w))
    return "Offset delay out of range";
  // Square-root growth of the loss with frequency, with 1e9 turning Gohm/s into ohm/s: about
  // 3.16e14 at the test frequency.
  const double loss = std::sqrt(f) * 1e9;
  if (!std::isfinite(shortLoss * loss * shortDelay) || !std::isfinite(openLoss * loss * openDelay) ||
      !std::isfinite(shortLoss * loss) || !std::isfinite(openLoss * loss))
    return "Offset loss out of range";
  return {};
}
