#include "calibration/kitfile.h"

#include <array>
#include <charconv>
#include <string>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "calibration/kitvalues.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "rfmath/complex.h"

namespace {

[[noreturn]] void FailAt(const rt::TextReader& in, int number, int line, const std::string& item) {
  std::string msg = rt::ErrorText(number);
  msg += " (" + in.Name() + ", line " + std::to_string(line);
  if (!item.empty()) msg += ": \"" + rt::Excerpt(item) + '"';
  msg += ')';
  rt::Raise(number, in.Name(), msg);
}

// A value that converts but describes no kit: the reason, then where.
[[noreturn]] void FailWith(const rt::TextReader& in, const std::string& reason, int line,
                           const std::string& item) {
  std::string msg = reason + " (" + in.Name() + ", line " + std::to_string(line);
  if (!item.empty()) msg += ": \"" + rt::Excerpt(item) + '"';
  msg += ')';
  rt::Raise(rt::ErrInvalidCall, in.Name(), msg);
}

// A flag item; `item` is the text already taken (the short/open flag is read
// as a plain item first, to tell it from EOF).
bool FlagOf(const rt::TextReader& in, int line, const std::string& item) {
  try {
    return rt::CBool(item);
  } catch (const rt::Error&) {
    FailAt(in, rt::ErrTypeMismatch, line, item);
  }
}

// A value checked against its row of the kit table (calibration/kitvalues.h).
double Checked(rt::TextReader& in, const filevalues::Rule& rule, double scale = 1) {
  const int line = in.Line();
  filevalues::NoteItem(in.Name(), line);
  const double v = in.InputDouble() * scale;
  filevalues::NoteRule(rule);
  if (std::string why = filevalues::NumberProblem(rule, v); !why.empty())
    FailWith(in, why, line, rt::CStr(v / scale));
  return v;
}
// A Single: a number beyond the Single range is the runtime's overflow, then
// its row's range.
float CheckedSingle(rt::TextReader& in, const filevalues::Rule& rule, double scale = 1) {
  const int line = in.Line();
  filevalues::NoteItem(in.Name(), line);
  const double v = in.InputDouble() * scale;
  filevalues::NoteRule(rule);
  if (!(std::abs(v) <= std::numeric_limits<float>::max())) FailAt(in, rt::ErrOverflow, line, {});
  if (std::string why = filevalues::NumberProblem(rule, v); !why.empty())
    FailWith(in, why, line, rt::CStr(v / scale));
  return static_cast<float>(v);
}
template <class T>
T CheckedNumber(rt::TextReader& in, const filevalues::Rule& rule) {
  if constexpr (std::is_same_v<T, float>)
    return CheckedSingle(in, rule);
  else
    return Checked(in, rule);
}
bool CheckedFlag(rt::TextReader& in, const filevalues::Rule& rule) {
  filevalues::NoteItem(in.Name(), in.Line());
  const bool b = in.InputBool();
  filevalues::NoteRule(rule);
  return b;
}

// Every table a kit file holds is in use: its frequencies rise and its
// values are passive.
template <int Cols>
void ReadRows(rt::TextReader& in, KitTable<Cols>& table, const filevalues::Rule& value) {
  std::array<int, kKitRows> lines{};
  for (int row = 0; row < kKitRows; ++row) {
    // The file holds MHz; the frequency is a Double there and a Single here.
    filevalues::NoteItem(in.Name(), in.Line());
    const double mhz = in.InputDouble();
    const int line = in.ItemLine();
    lines[static_cast<size_t>(row)] = line;
    filevalues::NoteRule(kitvalues::TableFreq);
    const double hz = mhz * 1000000.0;
    if (!(std::abs(hz) <= std::numeric_limits<float>::max())) FailAt(in, rt::ErrOverflow, line, {});
    if (const std::string why = kitvalues::TableFreqProblem(hz); !why.empty())
      FailWith(in, why, line, rt::CStr(mhz));
    table.column[0][static_cast<size_t>(row)] = static_cast<float>(hz);
    // Each row is one line of Cols values: a short or long one is named at
    // its own line, not at the next row's.
    for (int col = 1; col < Cols; ++col) {
      if (in.Line() != line) FailWith(in, kitvalues::RowShapeProblem(col, Cols), line, {});
      table.column[static_cast<size_t>(col)][static_cast<size_t>(row)] = CheckedSingle(in, value);
      if (in.ItemLine() != line) FailWith(in, kitvalues::RowShapeProblem(col, Cols), line, {});
    }
    if (in.Line() == line && !in.Eof()) FailWith(in, kitvalues::RowShapeProblem(Cols + 1, Cols), line, {});
  }
  int row = 0;
  if (const std::string why = kitvalues::TableProblem(table, value, &row); !why.empty())
    FailWith(in, why, lines[static_cast<size_t>(row - 1)], {});
}

// Shortest text that reads back as the same value in its type, in the
// runtime's notation (".5", "-.25", "2.5E-15").
template <class T>
std::string NumberText(T x) {
  if (!std::isfinite(x)) rt::Raise(rt::ErrOverflow);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  if (s.starts_with("0."))
    s.erase(0, 1);
  else if (s.starts_with("-0."))
    s.erase(1, 1);
  return s;
}

template <int Cols>
void WriteRows(rt::TextWriter& out, const KitTable<Cols>& table) {
  std::string line;
  for (int row = 0; row < kKitRows; ++row) {
    const auto r = static_cast<size_t>(row);
    line = NumberText(static_cast<double>(table.column[0][r]) / 1000000.0);
    for (int col = 1; col < Cols; ++col) {
      line += ',';
      line += NumberText(table.column[static_cast<size_t>(col)][r]);
    }
    out.LinePrint(line);
  }
}

std::string WritableName(std::string name) {
  for (char& c : name) {
    if (c == '"') c = '\'';
    if (c == '\r' || c == '\n') c = ' ';
  }
  return name;
}


// Phase step in degrees between two points, unwrapped across the +-180 seam.
float PhaseStep(double reA, double imA, double reB, double imB) {
  float d = PhaseDeg(reA, imA) - PhaseDeg(reB, imB);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace

KitFile ReadKitFile(rt::TextReader& in, ThruBlock thru) {
  namespace kv = kitvalues;
  KitFile k;
  const int nameLine = in.Line();
  filevalues::NoteItem(in.Name(), nameLine);
  k.Name = in.InputString();
  filevalues::NoteRule(kv::Name);
  if (const std::string why = KitNameProblem(k.Name); !why.empty())
    FailWith(in, why, nameLine, k.Name);
  k.Male = CheckedFlag(in, kv::Male);
  const int modelLine = in.Line();
  k.Koff2 = CheckedSingle(in, kv::ShortOffset);
  k.ShortDelay = CheckedNumber<KitOffsetValue>(in, kv::ShortDelay);
  k.Koff = CheckedSingle(in, kv::OpenOffset);
  k.OpenDelay = CheckedNumber<KitOffsetValue>(in, kv::OpenDelay);
  k.CF0 = Checked(in, kv::CF0);
  k.CF1 = Checked(in, kv::CF1);
  k.CF2 = Checked(in, kv::CF2);
  k.CF3 = Checked(in, kv::CF3);
  k.ShortL = Checked(in, kv::ShortL);
  k.OffLoss2 = CheckedNumber<KitOffsetValue>(in, kv::ShortLoss);
  k.OffLoss1 = CheckedNumber<KitOffsetValue>(in, kv::OpenLoss);
  if (const std::string why = KitModelProblem(k.CF0, k.CF1, k.CF2, k.CF3, k.ShortL, k.ShortDelay,
                                              k.OpenDelay, k.OffLoss2, k.OffLoss1);
      !why.empty())
    FailWith(in, why, modelLine, {});

  k.LoadData = CheckedFlag(in, kv::LoadData);
  if (k.LoadData) ReadRows(in, k.MData, kv::Reflection);

  k.ThruData = CheckedFlag(in, kv::ThruData);
  if (k.ThruData) {
    if (thru == ThruBlock::Keep) {
      ReadRows(in, k.TData, kv::Transmission);
    } else {
      for (int row = 0; row < kKitRows; ++row) in.LineInput();
    }
  }

  const int line = in.Line();
  filevalues::NoteItem(in.Name(), line);
  const rt::InputField next = in.InputItem();
  if (next.text == "EOF") {
    filevalues::NoteStructure();
    return k;  // no short/open tables
  }
  filevalues::NoteRule(kv::ShortOpenFlag);
  k.ShortOpenFlag = FlagOf(in, line, next.text);
  if (*k.ShortOpenFlag) {
    ReadRows(in, k.ShortData, kv::Reflection);
    ReadRows(in, k.OpenData, kv::Reflection);
  }
  // Every writer ends the kit with "EOF": a file without it was cut.
  const int endLine = in.Line();
  if (!in.Eof()) filevalues::NoteItem(in.Name(), endLine);
  filevalues::NoteStructure();
  if (in.Eof() || in.InputItem().text != "EOF")
    FailWith(in, "The kit file does not end with \"EOF\" (cut short?)", endLine, {});
  return k;
}

KitFile ReadKitFile(const std::filesystem::path& path, ThruBlock thru) {
  rt::TextReader in = rt::TextReader::Open(path);
  return ReadKitFile(in, thru);
}

void WriteKitFile(rt::TextWriter& out, const KitFile& k) {
  out.Write(WritableName(k.Name)).WriteLine();
  out.Write(rt::BoolText(k.Male)).WriteLine();
  out.LinePrint(NumberText(k.Koff2) + ',' + NumberText(k.ShortDelay) + ',' + NumberText(k.Koff) +
                ',' + NumberText(k.OpenDelay) + ',' + NumberText(k.CF0) + ',' + NumberText(k.CF1) +
                ',' + NumberText(k.CF2) + ',' + NumberText(k.CF3));
  out.LinePrint(NumberText(k.ShortL));
  out.LinePrint(NumberText(k.OffLoss2) + ',' + NumberText(k.OffLoss1));
  out.Write(rt::BoolText(k.LoadData)).WriteLine();
  if (k.LoadData) WriteRows(out, k.MData);
  out.Write(rt::BoolText(k.ThruData)).WriteLine();
  if (k.ThruData) WriteRows(out, k.TData);
  const bool shortOpen = k.ShortOpenFlag.value_or(false);
  out.Write(rt::BoolText(shortOpen)).WriteLine();
  if (shortOpen) {
    WriteRows(out, k.ShortData);
    WriteRows(out, k.OpenData);
  }
  out.LinePrint("EOF");
}

bool SaveKitFile(const std::filesystem::path& path, const KitFile& kit, std::string* error) {
  rt::TextWriter out;
  try {
    WriteKitFile(out, kit);
  } catch (const rt::Error& e) {
    if (error) *error = e.Description();
    return false;
  }
  return out.Commit(path, error);
}

void ReadStandardRows(rt::TextReader& in, KitStandardTable& table) {
  ReadRows(in, table, kitvalues::Reflection);
}
void ReadThruRows(rt::TextReader& in, KitThruTable& table) {
  ReadRows(in, table, kitvalues::Transmission);
}

float OffsetLengthFromTable(const KitStandardTable& t, int point) {
  const int a = point - 1, b = point;  // rows of points n and n + 1
  const float d = PhaseStep(t(a, 1), t(a, 2), t(b, 1), t(b, 2));
  const float step = t(b, 0) - t(a, 0);
  if (step == 0) rt::Raise(rt::ErrDivByZero);
  const float radians = rt::CSng(d * 3.1415927 / 180);
  const float perHz = rt::CSng(radians / step);
  return rt::CSng(perHz / 12.5663708 * 299792458);
}

void DeriveShortOpenOffsets(CalKitState& kits, int port) {
  CalKitPortRefs p = CalKitPort(kits, port);
  // Both lengths first, so a failing table leaves the models as they were.
  const float shortLength = OffsetLengthFromTable(p.ShortData, 200);
  const float openLength = OffsetLengthFromTable(p.OpenData, 100);
  p.ShortOpenData = true;
  p.Koff2 = shortLength;
  p.OffLoss2 = 0;
  p.ShortL = 0;
  p.Koff = openLength;
  p.OffLoss1 = 0;
  p.CF0 = p.CF1 = p.CF2 = p.CF3 = 0;
}

double ThruLengthMm(const KitThruTable& t) {
  constexpr int a = 199, b = 200;  // points 200 and 201
  const float d = PhaseStep(t(a, 5), t(a, 6), t(b, 5), t(b, 6));
  const float step = t(b, 0) - t(a, 0);
  if (step == 0) rt::Raise(rt::ErrDivByZero);
  return std::abs(d * 3.1415927 / 180 / step / 6.2831854 * 299792458 * 1000);
}

void IdealThruModel(double lengthM, double lossGohm, double lossFreqHz, KitThruTable& t) {
  const double tau = lengthM / kKitLightSpeed;
  const double A = lossGohm * 1e9 * 4.3429 * tau / 50;  // dB at the loss frequency
  if (lossFreqHz == 0) rt::Raise(rt::ErrDivByZero);
  for (int k = 1; k <= kKitRows; ++k) {
    const double f = IdealThruFrequency(k);
    const double ratio = f / lossFreqHz;
    if (ratio < 0) rt::Raise(rt::ErrInvalidCall);  // square root of a negative number
    const double loss = -A * std::sqrt(ratio);
    float re = 0, im = 0;
    PolarToRect(std::pow(10.0, loss / 20), -2 * 3.1415927 * f * tau, re, im);
    const int row = k - 1;
    t(row, 0) = static_cast<float>(f);
    t(row, 1) = t(row, 2) = 0;  // S11
    t(row, 3) = re;             // S21
    t(row, 4) = im;
    t(row, 5) = re;  // S12
    t(row, 6) = im;
    t(row, 7) = t(row, 8) = 0;  // S22
  }
}

void ApplyKitFileToPort(CalKitState& kits, int port, const KitFile& f) {
  CalKitPortRefs p = CalKitPort(kits, port);
  p.Name = f.Name;
  p.Male = f.Male;
  p.Koff2 = f.Koff2;
  p.ShortDelay = f.ShortDelay;
  p.Koff = f.Koff;
  p.OpenDelay = f.OpenDelay;
  p.CF0 = f.CF0;
  p.CF1 = f.CF1;
  p.CF2 = f.CF2;
  p.CF3 = f.CF3;
  p.ShortL = f.ShortL;
  p.OffLoss2 = f.OffLoss2;
  p.OffLoss1 = f.OffLoss1;

  p.LoadData = f.LoadData;
  if (port == 1) kits.KitThruData = false;
  if (f.LoadData) {
    p.MData = f.MData;
    p.LoadTableRead = true;
  }
  if (port == 1) {
    kits.KitThruData = f.ThruData;
    if (f.ThruData) kits.KitTData = f.TData;
  }

  p.ShortOpenData = false;
  if (!f.ShortOpenFlag) return;
  p.ShortOpenFlag = *f.ShortOpenFlag;
  if (p.ShortOpenFlag) {
    p.ShortData = f.ShortData;
    p.OpenData = f.OpenData;
    // Measured short and open replace the offsets, losses and the
    // capacitance and inductance models.
    DeriveShortOpenOffsets(kits, port);
  }
}

void LoadKitIntoPort(CalKitState& kits, int port, const std::filesystem::path& path) {
  if (port != 1 && port != 2) rt::Raise(rt::ErrSubscript);
  const auto file =
      std::make_unique<KitFile>(ReadKitFile(path, port == 1 ? ThruBlock::Keep : ThruBlock::Skip));
  auto copy = std::make_unique<CalKitState>(kits);
  try {
    ApplyKitFileToPort(*copy, port, *file);
    // The window shows the through's length from the new table; a table it
    // cannot measure is refused with the rest of the file.
    if (port == 1 && copy->KitThruData) ThruLengthMm(copy->KitTData);
  } catch (const rt::Error& e) {
    // The tables read, but their values fail: say which file.
    rt::Raise(e.Number(), path.string(), e.Description() + " (" + path.string() + ")");
  }
  kits = *copy;
}
