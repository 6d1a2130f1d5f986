// VNA_17R.GetInfo: settings, calibration and kit data, identity and status
// as text. Numbers are general text (rt::CStr: a period in every locale, as
// the answers are comma-joined); "REFP" keeps the classic form with its blank.
#include <cctype>
#include <cmath>

#include "calibration/calkit.h"
#include "link/link.h"
#include "link/senders.h"
#include "platform/runtime.h"
#include "remote/commands.h"
#include "remote/remotestate.h"
#include "remote/vna17r.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace {
// Indexed by IFBWIndex, so the order of the entries is the meaning of the index: 0 is 140000 and
// 10 is 10.
constexpr std::array<const char*, 11> kBandwidthHz = {
    "140000", "70000", "35000", "15000", "10000", "5000", "1000", "500", "100", "50", "10"};

// The comma depends on the text so far, not on the position: {"a", "", "b"} gives "a,,b", but an
// empty first part leaves no comma behind.
std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

// The last test that holds wins, so the order of the lines is the precedence: with CalS11S21 and
// CalS11 both set the answer is "S11".
std::string CalType() {
  const CalibrationState& cal = Cal();
  std::string type = "UnCal";
  if (cal.Cal12Term && !cal.CalUnknownThru) type = "12 Term";
  if (cal.Cal12Term && cal.CalUnknownThru) type = "12 Term (U/T)";
  if (cal.CalS11S21) type = "S11+S21";
  if (cal.CalS11) type = "S11";
  if (cal.CalS21) type = "S21";
  return type;
}

// "201", then per row the frequency in MHz and the other columns.
template <int Cols>
std::string KitTableText(const KitTable<Cols>& table) {
  // The row count is fixed text while the loop runs to kKitRows; a change of the table size has to
  // change both.
  std::string out = "201";
  for (int row = 0; row < kKitRows; ++row) {
    out += ',';
    out += rt::CStr(static_cast<double>(table(row, 0)) / 1e6);
    for (int col = 1; col < Cols; ++col) {
      out += ',';
      out += rt::CStr(table(row, col));
    }
  }
  return out;
}

// Splits a key into keyword and port, "KITC2" into "KITC" and 2. Nothing means that the key is no
// kit keyword, and GetInfo goes on with its own tests. The whole head is compared, so "KITOPENOFF"
// and "KITOPENOFFLOSS" cannot be confused.
std::optional<std::string> KitAnswer(const std::string& key) {
  // Keywords that end in the port number.
  if (key.empty()) return std::nullopt;
  const char last = key.back();
  if (last != '1' && last != '2') return std::nullopt;
  const std::string head = key.substr(0, key.size() - 1);
  const int port = last - '0';
  CalKitState& state = CalKit();
  CalKitPortRefs kit = CalKitPort(state, port);
  if (head == "CALKIT") return kit.Name;
  if (head == "KITSEX") return std::string(kit.Male ? "Male" : "Female");
  if (head == "KITC")
    return Join({rt::CStr(kit.CF0), rt::CStr(kit.CF1), rt::CStr(kit.CF2), rt::CStr(kit.CF3)});
  if (head == "KITIND") return rt::CStr(kit.ShortL);
  // The delay is narrowed to single for the text only; the kit keeps its own value.
  if (head == "KITOPENOFF") return Join({rt::CStr(kit.Koff), rt::CStr(static_cast<float>(kit.OpenDelay))});
  if (head == "KITSHORTOFF")
    return Join({rt::CStr(kit.Koff2), rt::CStr(static_cast<float>(kit.ShortDelay))});
  if (head == "KITOPENOFFLOSS") return rt::CStr(static_cast<float>(kit.OffLoss1));
  if (head == "KITSHORTOFFLOSS") return rt::CStr(static_cast<float>(kit.OffLoss2));
  if (head == "KITL") return std::string(kit.LoadData ? "1" : "0");
  if (head == "KITD") return KitTableText(kit.MData);
  return std::nullopt;
}
}  // namespace

// One exact comparison after another on the upper-cased key; a key that none of them knows is
// answered with "Error". Most keys read shared state, but some, such as MODEL, SN and TEMP, talk
// to the instrument.
std::string VNA_17R::GetInfo(const std::string& para) {
  std::string key = para;
  // Through unsigned char, because toupper is undefined for the negative values a plain char can
  // have.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const SweepPlanState& plan = Plan();
  const CalibrationState& cal = Cal();
  const EnhancementSettings& enh = Enhancement();
  const DeembedState& fixture = Deembedding();
  const SweepState& sweep = Sweep();

  if (key == "AVERSET") return rt::CStr(sweep.NumAverages);
  if (key == "SMOOSET") return rt::CStr(Traces().SmoothPercent);
  // The index is checked before it reaches the table, so one outside 0..10 answers "Error".
  if (key == "BWSET")
    return plan.IFBWIndex >= 0 && plan.IFBWIndex <= 10 ? kBandwidthHz[static_cast<size_t>(plan.IFBWIndex)]
                                                       : "Error";
  // RefPlane is an electrical length; divided by the root of RefPlaneEr it becomes physical, 2
  // with RefPlaneEr 4 giving 1.
  if (key == "REFP")
    return rt::Str(enh.RefPlane / std::sqrt(static_cast<double>(enh.RefPlaneEr))) + ", " +
           rt::Str(enh.RefPlaneEr);
  if (key == "CALTYPE") return CalType();
  if (key == "CALPOWER") return rt::CStr(plan.CalLevel);
  if (key == "CALAVER") return rt::CStr(cal.CalAverages);
  // "DEM1" and "DEM2" end in a port digit too; they get past this call because their head matches
  // no kit keyword. "KIT1T" and "KIT1TD" end in a letter and are turned away at once.
  if (std::optional<std::string> kit = KitAnswer(key)) return *kit;
  if (key == "KIT1T") return CalKit().KitThruData ? "1" : "0";
  if (key == "KIT1TD") return KitTableText(CalKit().KitTData);
  if (key == "SYSZO") return rt::CStr(enh.SysZo);
  if (key == "EXMATCH") return enh.ExtZoMatch ? "1" : "0";
  if (key == "DEM1") return fixture.DeembedPort1 ? "Loaded" : "Not loaded";
  if (key == "DEM2") return fixture.DeembedPort2 ? "Loaded" : "Not loaded";
  if (key == "APPLYDEM") return fixture.DeembedOn ? "On" : "Off";
  // A CW plan answers four fields, a frequency sweep five; "CWMODE" tells a client which form to
  // expect.
  if (key == "FREQPLAN") {
    if (plan.CWMode)
      return Join({rt::CStr(plan.FreqStart), rt::CStr(plan.NumPoints), rt::CStr(plan.TestLevel),
                   rt::CStr(plan.CWTimePerPoint)});
    return Join({rt::CStr(plan.FreqStart), rt::CStr(plan.FreqStop), rt::CStr(plan.FreqStep),
                 rt::CStr(plan.NumPoints), rt::CStr(plan.TestLevel)});
  }
  // The level comes from the sweep plan, as for "CALPOWER"; the other four fields are those stored
  // with the calibration.
  if (key == "CFREQPLAN")
    return Join({rt::CStr(cal.CalPlan.CalFreqStart), rt::CStr(cal.CalPlan.CalFreqStop),
                 rt::CStr(cal.CalPlan.CalFreqStep), rt::CStr(cal.CalPlan.CalNumPoints),
                 rt::CStr(plan.CalLevel)});
  if (key == "INTERPOL") return cal.CalInterpolated ? "Yes" : "No";
  if (key == "MODEL") return QueryIdn().substr(0, 10);
  // When an identity block did not arrive the answer is empty, not "Error".
  if (key == "SN") {
    const std::optional<double> serial = ReadHardwareInfoBlocks();
    return serial ? rt::CStr(*serial) : std::string{};
  }
  if (key == "HWSN") return ReadHardwareSerialNo();
  if (key == "STAT") return CheckInstrument();
  // Reading the flag does not clear it.
  if (key == "ERRFLAG") return Remote().ErrFlag ? "Error" : "OK";
  // The optional fields shift those behind them: "Res" puts its resistance before the window, and
  // "KaiserB" adds its order at the end. The answer therefore has five to seven fields and must be
  // read from the mode onwards.
  if (key == "TDP") {
    const TimeDomainState& td = TimeDomain();
    std::string out = Join({rt::CStr(plan.TimeStart), rt::CStr(plan.TimeStop), rt::CStr(plan.TimeStep),
                            td.TDDCMode});
    if (td.TDDCMode == "Res") out += "," + rt::CStr(td.TDTermR);
    out += "," + td.TDWindow;
    if (td.TDWindow == "KaiserB") out += "," + rt::CStr(td.TDKaiserOrder);
    return out;
  }
  // This is the mode asked for; it comes into force only when RemSetTriggerMode sends it.
  if (key == "TRIG") return rt::CStr(sweep.TriggerModeNew);
  if (key == "CWMODE") return plan.CWMode ? "True" : "False";
  // The reading is left in the senders' state, so the call has to come before the value is taken.
  if (key == "TEMP") {
    ReadTemperature();
    return rt::CStr(Senders().InstTemperature);
  }
  return "Error";
}
