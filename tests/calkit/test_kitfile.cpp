// Kit files: the layout both ways, the reading rules, the offset and
// through-length derivations, and refused files leaving the kits unchanged.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>

#include "calibration/kitfile.h"
#include "kit_test_support.h"
#include "platform/rterror.h"
#include "platform/runtime.h"

namespace {

using namespace kittest;

// ---------------------------------------------------------------------------
// Round trip: every field comes back exactly, with and without each block.

struct Blocks {
  const char* name;
  bool load, thru, shortOpen;
};

class RoundTrip : public DataFolderTest, public testing::WithParamInterface<Blocks> {};

// Values that encode where they belong: column c of row r is
// (offset + c) / 100 + r / 1000000 (passive, as a kit's are), frequencies
// (r + 1) x 30 MHz + 0.3 MHz, so any transposition shows.
template <int Cols>
void Encode(KitTable<Cols>& t, float offset) {
  for (int r = 0; r < kKitRows; ++r) {
    t(r, 0) = 300000.0f + 30000000.0f * static_cast<float>(r);
    for (int c = 1; c < Cols; ++c)
      t(r, c) = (offset + static_cast<float>(c)) / 100.0f + static_cast<float>(r) / 1000000.0f;
  }
}

std::unique_ptr<KitFile> SampleKit(const Blocks& b) {
  auto k = std::make_unique<KitFile>();
  k->Name = "Kit, with comma";
  k->Male = false;
  k->Koff2 = 1.0f / 3.0f / 100.0f;
  k->ShortDelay = k->Koff2 / kKitLightSpeed;
  k->Koff = 0.0123456789f;
  k->OpenDelay = 1.0 / 7.0 * 1e-11;
  k->CF0 = 2.5e-15;
  k->CF1 = -1.0 / 3.0 * 1e-27;
  k->CF2 = 0.1e-36;
  k->CF3 = 2.4e-46;
  k->ShortL = 0.1e-12;
  k->OffLoss2 = 2.2;
  k->OffLoss1 = -0.5;
  k->LoadData = b.load;
  k->ThruData = b.thru;
  k->ShortOpenFlag = b.shortOpen;
  if (b.load) Encode(k->MData, 10);
  if (b.thru) Encode(k->TData, 20);
  if (b.shortOpen) {
    Encode(k->ShortData, 30);
    Encode(k->OpenData, 40);
  }
  return k;
}

TEST_P(RoundTrip, EveryFieldReadsBackAsWritten) {
  const Blocks& b = GetParam();
  const auto kit = SampleKit(b);
  const fs::path path = dir_ / "Cal kits" / "trip.kit";
  std::string error;
  ASSERT_TRUE(SaveKitFile(path, *kit, &error)) << error;

  const auto back = std::make_unique<KitFile>(ReadKitFile(path));
  EXPECT_EQ(back->Name, kit->Name);
  EXPECT_EQ(back->Male, kit->Male);
  EXPECT_EQ(back->Koff2, kit->Koff2);
  EXPECT_EQ(back->ShortDelay, kit->ShortDelay);
  EXPECT_EQ(back->Koff, kit->Koff);
  EXPECT_EQ(back->OpenDelay, kit->OpenDelay);
  EXPECT_EQ(back->CF0, kit->CF0);
  EXPECT_EQ(back->CF1, kit->CF1);
  EXPECT_EQ(back->CF2, kit->CF2);
  EXPECT_EQ(back->CF3, kit->CF3);
  EXPECT_EQ(back->ShortL, kit->ShortL);
  EXPECT_EQ(back->OffLoss2, kit->OffLoss2);
  EXPECT_EQ(back->OffLoss1, kit->OffLoss1);
  EXPECT_EQ(back->LoadData, b.load);
  EXPECT_EQ(back->ThruData, b.thru);
  ASSERT_TRUE(back->ShortOpenFlag.has_value());  // the writer always writes the flag line
  EXPECT_EQ(*back->ShortOpenFlag, b.shortOpen);
  EXPECT_TRUE(back->MData.column == kit->MData.column);
  EXPECT_TRUE(back->TData.column == kit->TData.column);
  EXPECT_TRUE(back->ShortData.column == kit->ShortData.column);
  EXPECT_TRUE(back->OpenData.column == kit->OpenData.column);

  // A reader that skips the through takes the same kit without it.
  const auto skipped = std::make_unique<KitFile>(ReadKitFile(path, ThruBlock::Skip));
  EXPECT_EQ(skipped->ThruData, b.thru);
  EXPECT_TRUE(skipped->TData.column == KitThruTable{}.column);
  EXPECT_TRUE(skipped->OpenData.column == kit->OpenData.column);

  // Every table row on a line of its own: 9 lines plus the rows.
  const std::string bytes = Read(path);
  size_t lines = 0;
  for (size_t p = bytes.find("\r\n"); p != std::string::npos; p = bytes.find("\r\n", p + 2))
    ++lines;
  EXPECT_EQ(lines, 9u + kKitRows * (b.load + b.thru + 2 * b.shortOpen));
  EXPECT_TRUE(bytes.ends_with("\r\nEOF\r\n"));
}

INSTANTIATE_TEST_SUITE_P(KitFile, RoundTrip,
                         testing::Values(Blocks{"noBlocks", false, false, false},
                                         Blocks{"loadOnly", true, false, false},
                                         Blocks{"thruOnly", false, true, false},
                                         Blocks{"shortOpenOnly", false, false, true},
                                         Blocks{"allBlocks", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

using KitFileLayout = DataFolderTest;

TEST_F(KitFileLayout, StringsAndFlagsQuotedNumbersPlainEofLast) {
  KitFile k;
  k.Name = "A \"quoted\" name";
  k.Male = true;
  k.Koff2 = 0.5f;
  k.CF0 = 2.5e-15;
  const fs::path path = dir_ / "layout.kit";
  ASSERT_TRUE(SaveKitFile(path, k, nullptr));
  const std::string bytes = Read(path);
  // The quote could not be read back, so it is replaced.
  EXPECT_TRUE(
      bytes.starts_with("\"A 'quoted' name\"\r\n\"True\"\r\n.5,0,0,0,2.5E-15,0,0,0\r\n0\r\n0,0\r\n"
                        "\"False\"\r\n\"False\"\r\n\"False\"\r\nEOF\r\n"))
      << bytes;
  EXPECT_EQ(ReadKitFile(path).Name, "A 'quoted' name");
}

TEST_F(KitFileLayout, SameBytesUnderAnotherLocale) {
  const auto kit = SampleKit({"all", true, true, true});
  rt::TextWriter c;
  WriteKitFile(c, *kit);
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  rt::TextWriter de;
  WriteKitFile(de, *kit);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(de.Bytes(), c.Bytes());
}

TEST_F(KitFileLayout, ValueOutsideItsTypeStopsTheWrite) {
  KitFile k;
  k.CF1 = std::nan("");
  std::string error;
  const fs::path path = dir_ / "nan.kit";
  EXPECT_FALSE(SaveKitFile(path, k, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(path));
}

// ---------------------------------------------------------------------------
// Reading rules.

struct FlagSpelling {
  const char* name;
  const char* text;
  bool value;
};

class FlagSpellings : public DataFolderTest, public testing::WithParamInterface<FlagSpelling> {};

TEST_P(FlagSpellings, ReadAsTheirValue) {
  const FlagSpelling& f = GetParam();
  KitText t;
  t.male = f.text;
  t.shortOpenFlag = f.text;  // the flag read after the EOF check
  if (f.value) {
    t.shortRows = Rows([](int n) { return PhaseRow(StepAt(200, n), 0); });
    t.openRows = Rows([](int n) { return PhaseRow(StepAt(100, n), 0); });
  }
  rt::TextReader in(t.Text(), "flags.kit");
  const auto k = std::make_unique<KitFile>(ReadKitFile(in));
  EXPECT_EQ(k->Male, f.value);
  ASSERT_TRUE(k->ShortOpenFlag.has_value());
  EXPECT_EQ(*k->ShortOpenFlag, f.value);
}

INSTANTIATE_TEST_SUITE_P(KitFile, FlagSpellings,
                         testing::Values(FlagSpelling{"quotedTrue", "\"True\"", true},
                                         FlagSpelling{"lowerTrue", "\"true\"", true},
                                         FlagSpelling{"upperTrue", "\"TRUE\"", true},
                                         FlagSpelling{"minusOne", "-1", true},
                                         FlagSpelling{"hashTrue", "#TRUE#", true},
                                         FlagSpelling{"quotedFalse", "\"False\"", false},
                                         FlagSpelling{"zero", "0", false},
                                         FlagSpelling{"hashFalse", "#FALSE#", false}),
                         [](const auto& info) { return std::string(info.param.name); });

using KitFileReading = DataFolderTest;

TEST_F(KitFileReading, TableFrequenciesAreMegahertz) {
  KitText t;
  t.loadFlag = "\"True\"";
  t.loadRows = Rows([](int n) { return Num(n == 1 ? 0.3 : 30.3 * n) + ",.01,-.02"; });
  rt::TextReader in(t.Text(), "mhz.kit");
  const auto k = std::make_unique<KitFile>(ReadKitFile(in));
  EXPECT_EQ(k->MData(0, 0), 300000.0f);
  EXPECT_EQ(k->MData(1, 0), 60600000.0f);
  EXPECT_EQ(k->MData(0, 1), 0.01f);
  EXPECT_EQ(k->MData(0, 2), -0.02f);
}

TEST_F(KitFileReading, EofAfterTheThruBlockMeansNoShortOpenTables) {
  KitText t;  // no short/open line
  const fs::path path = Write("plain.kit", t.Text());
  CalKitState& kits = CalKit();
  kits.Kit1ShortOpenData = true;
  kits.Kit1ShortOpenFlag = true;
  LoadKitIntoPort(kits, 1, path);
  EXPECT_FALSE(kits.Kit1ShortOpenData);
  EXPECT_TRUE(kits.Kit1ShortOpenFlag);  // only a flag in the file changes it
  // The models stay as read.
  EXPECT_EQ(kits.Kit1Koff2, 0.001f);
  EXPECT_EQ(kits.Kit1Koff, 0.002f);
  EXPECT_EQ(kits.Kit1CF1, 2.9e-25);
  EXPECT_EQ(kits.Kit1ShortL, 1.5e-12);
  EXPECT_EQ(kits.Kit1OffLoss2, 1.25);
  EXPECT_EQ(kits.Kit1OffLoss1, 2.5);
  EXPECT_EQ(kits.Kit1Name, "Test kit");
}

TEST_F(KitFileReading, PortOneLoadsTheThroughAndLoadFlagsAsTheFileSays) {
  CalKitState& kits = CalKit();
  FillKits(kits);
  const KitStandardTable oldLoad = kits.Kit1MData;
  KitText t;  // load flag False, no through
  LoadKitIntoPort(kits, 1, Write("nothru.kit", t.Text()));
  EXPECT_FALSE(kits.Kit1LoadData);
  EXPECT_TRUE(kits.Kit1LoadTableRead);  // the table read earlier is still there
  EXPECT_TRUE(kits.Kit1MData.column == oldLoad.column);
  EXPECT_FALSE(kits.KitThruData);

  t.loadFlag = "\"True\"";
  t.loadRows = Rows([](int n) { return Num(n) + ",.5,.25"; });
  t.thruFlag = "#TRUE#";
  t.thruRows = Rows([](int n) { return Num(n) + ",.11,.12,.21,.22,.125,.1275,.225,.2275"; });
  kits.Kit1LoadTableRead = false;
  LoadKitIntoPort(kits, 1, Write("thru.kit", t.Text()));
  EXPECT_TRUE(kits.Kit1LoadData);
  EXPECT_TRUE(kits.Kit1LoadTableRead);
  EXPECT_EQ(kits.Kit1MData(200, 0), 201e6f);
  EXPECT_EQ(kits.Kit1MData(3, 2), 0.25f);
  EXPECT_TRUE(kits.KitThruData);
  EXPECT_EQ(kits.KitTData(7, 0), 8e6f);
  EXPECT_EQ(kits.KitTData(7, 3), .21f);    // S21 re
  EXPECT_EQ(kits.KitTData(7, 6), .1275f);  // S12 im
  EXPECT_EQ(kits.KitTData(7, 8), .2275f);  // S22 im
}

TEST_F(KitFileReading, PortTwoSkipsTheThroughAndLeavesPortOnesAlone) {
  CalKitState& kits = CalKit();
  FillKits(kits);
  const auto before = std::make_unique<CalKitState>(kits);
  KitText t;
  t.name = "\"Second\"";
  t.male = "\"False\"";
  t.thruFlag = "\"True\"";
  // Rows a field reader could not take: skipped as whole lines.
  t.thruRows = Rows([](int) { return "not, numbers, at all"; });
  LoadKitIntoPort(kits, 2, Write("p2.kit", t.Text()));
  EXPECT_EQ(kits.Kit2Name, "Second");
  EXPECT_FALSE(kits.Kit2Male);
  EXPECT_EQ(kits.Kit2Koff, 0.002f);
  EXPECT_TRUE(kits.KitThruData);
  EXPECT_TRUE(kits.KitTData.column == before->KitTData.column);
  EXPECT_EQ(kits.Kit1Name, before->Kit1Name);
  EXPECT_TRUE(kits.Kit1MData.column == before->Kit1MData.column);
}

// ---------------------------------------------------------------------------
// Offsets derived from the short and open tables.

struct Derivation {
  const char* name;
  double short200, short201;  // phases (degrees) of the short at points 200, 201
  double open100, open101;    // and of the open at points 100, 101
  const char* shortMm;        // as the selection window shows them
  const char* openMm;
};

class OffsetDerivation : public DataFolderTest, public testing::WithParamInterface<Derivation> {};

TEST_P(OffsetDerivation, LengthsFromThePhaseStep) {
  const Derivation& d = GetParam();
  KitText t;
  t.shortOpenFlag = "\"True\"";
  t.shortRows = Rows([&](int n) {
    return PhaseRow(StepAt(200, n), n == 200 ? d.short200 : n == 201 ? d.short201 : 0);
  });
  // The open's last two points step by 20 degrees: only points 100 and 101 count.
  t.openRows = Rows([&](int n) {
    const double deg = n == 100 ? d.open100 : n == 101 ? d.open101 : n == 200 ? 20.0 : 0.0;
    return PhaseRow(StepAt(100, n), deg);
  });
  const fs::path path = Write("so.kit", t.Text());
  for (int port : {1, 2}) {
    SCOPED_TRACE(port);
    platform::ResetModuleState<CalKitState>();
    CalKitState& kits = CalKit();
    kits.Kit1OffLoss1 = kits.Kit2OffLoss1 = 9;  // replaced by the derivation
    LoadKitIntoPort(kits, port, path);
    const bool p1 = port == 1;
    EXPECT_EQ(rt::Format(1000.0 * (p1 ? kits.Kit1Koff2 : kits.Kit2Koff2), "#0.000"), d.shortMm);
    EXPECT_EQ(rt::Format(1000.0 * (p1 ? kits.Kit1Koff : kits.Kit2Koff), "#0.000"), d.openMm);
    EXPECT_TRUE(p1 ? kits.Kit1ShortOpenData : kits.Kit2ShortOpenData);
    EXPECT_TRUE(p1 ? kits.Kit1ShortOpenFlag : kits.Kit2ShortOpenFlag);
    // Measured tables replace the models; the delays keep their file values.
    EXPECT_EQ(p1 ? kits.Kit1OffLoss2 : kits.Kit2OffLoss2, 0);
    EXPECT_EQ(p1 ? kits.Kit1OffLoss1 : kits.Kit2OffLoss1, 0);
    EXPECT_EQ(p1 ? kits.Kit1ShortL : kits.Kit2ShortL, 0);
    EXPECT_EQ(p1 ? kits.Kit1CF0 : kits.Kit2CF0, 0);
    EXPECT_EQ(p1 ? kits.Kit1CF3 : kits.Kit2CF3, 0);
    EXPECT_EQ(p1 ? kits.Kit1ShortDelay : kits.Kit2ShortDelay, KitOffsetValue(3.33564095198152E-12));
    EXPECT_EQ(p1 ? kits.Kit1OpenDelay : kits.Kit2OpenDelay, KitOffsetValue(6.67128190396304E-12));
  }
}

// A 10 degree fall over 30 MHz is a 0.13879 m line (138.793 mm).
INSTANTIATE_TEST_SUITE_P(
    KitFile, OffsetDerivation,
    testing::Values(Derivation{"tenDegreeFall", 40, 30, -20, -30, "138.793", "138.793"},
                    Derivation{"fallAcrossTheSeam", -175, 175, 178, 168, "138.793", "138.793"},
                    Derivation{"riseAcrossTheSeam", 175, -175, 0, 10, "-138.793", "-138.793"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OffsetLength, MetresOfTheWorkedExample) {
  KitStandardTable t;
  t(199, 0) = 1000e6f;
  t(200, 0) = 1030e6f;
  t(199, 1) = static_cast<float>(std::cos(Rad(-5)));
  t(199, 2) = static_cast<float>(std::sin(Rad(-5)));
  t(200, 1) = static_cast<float>(std::cos(Rad(-15)));
  t(200, 2) = static_cast<float>(std::sin(Rad(-15)));
  EXPECT_NEAR(OffsetLengthFromTable(t, 200), 0.13879, 5e-6);
}

TEST(ThruLength, FromTheS12PhaseStepOfTheLastTwoPoints) {
  struct Case {
    const char* name;
    double p200, p201;
    const char* shown;
  };
  const Case cases[] = {{"fall", 100, 90, "277.59"},
                        {"fallAcrossTheSeam", -175, 175, "277.59"},
                        {"rise", 90, 100, "277.59"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_unique<KitThruTable>();
    for (int r : {199, 200}) {
      const double deg = r == 199 ? c.p200 : c.p201;
      (*t)(r, 0) = r == 199 ? 1000e6f : 1030e6f;
      (*t)(r, 5) = static_cast<float>(std::cos(Rad(deg)));  // S12
      (*t)(r, 6) = static_cast<float>(std::sin(Rad(deg)));
      (*t)(r, 3) = r == 199 ? 1.0f : -1.0f;  // S21 steps by 180 degrees; not used
    }
    EXPECT_EQ(rt::Format(ThruLengthMm(*t), "#0.00"), c.shown);
  }
}

TEST(ThruLength, EqualFrequenciesAreADivisionByZero) {
  auto t = std::make_unique<KitThruTable>();
  (*t)(199, 0) = (*t)(200, 0) = 1e9f;
  try {
    ThruLengthMm(*t);
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrDivByZero);
  }
}

// ---------------------------------------------------------------------------
// Refused files: the message names the file and line, the kits are unchanged.

struct Refusal {
  const char* name;
  int port;
  std::function<std::string()> text;  // nullptr: no file at all
  int error;
};

class RefusedKitFile : public DataFolderTest, public testing::WithParamInterface<Refusal> {};

std::string WithShortOpen(double shortStepFreq200, double shortStepFreq201) {
  KitText t;
  t.shortOpenFlag = "\"True\"";
  t.shortRows = Rows([&](int n) {
    return PhaseRow(n == 200   ? shortStepFreq200
                    : n == 201 ? shortStepFreq201
                               : StepAt(200, n),
                    n == 201 ? 10 : 0);
  });
  t.openRows = Rows([](int n) { return PhaseRow(StepAt(100, n), n == 101 ? 10 : 0); });
  return t.Text();
}

TEST_P(RefusedKitFile, ReportsAndChangesNoKit) {
  const Refusal& r = GetParam();
  CalKitState& kits = CalKit();
  FillKits(kits);
  const auto before = std::make_unique<CalKitState>(kits);
  const fs::path path = r.text ? Write("bad.kit", r.text()) : dir_ / "missing.kit";
  try {
    LoadKitIntoPort(kits, r.port, path);
    FAIL() << "accepted";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), r.error) << e.what();
    EXPECT_NE(e.Description().find(path.filename().string()), std::string::npos) << e.what();
  }
  ExpectSameKits(kits, *before);
}

INSTANTIATE_TEST_SUITE_P(
    KitFile, RefusedKitFile,
    testing::Values(Refusal{"endsInTheEightValueLine", 1,
                            [] { return std::string("\"K\"\r\n\"True\"\r\n.001,3E-12,.002\r\n"); },
                            rt::ErrPastEnd},
                    Refusal{"numberThatIsText", 2,
                            [] {
                              KitText t;
                              t.values = ".001,3E-12,two mm,0,0,0,0,0";
                              return t.Text();
                            },
                            rt::ErrTypeMismatch},
                    Refusal{"flagThatIsNoFlag", 1,
                            [] {
                              KitText t;
                              t.loadFlag = "\"Maybe\"";
                              return t.Text();
                            },
                            rt::ErrTypeMismatch},
                    Refusal{"loadTableCutShort", 2,
                            [] {
                              KitText t;
                              t.loadFlag = "\"True\"";
                              t.loadRows = Rows([](int n) { return Num(n) + ",0,0"; });
                              std::string s = t.Text();
                              return s.substr(0, s.find("100,0,0"));
                            },
                            rt::ErrPastEnd},
                    Refusal{"noEofAndNoFlagAfterTheThru", 1,
                            [] {
                              KitText t;
                              t.eof = false;
                              return t.Text();
                            },
                            rt::ErrPastEnd},
                    Refusal{"openTableMissing", 1,
                            [] {
                              KitText t;
                              t.shortOpenFlag = "\"True\"";
                              t.shortRows = Rows([](int n) { return PhaseRow(StepAt(200, n), 0); });
                              t.eof = false;
                              return t.Text();
                            },
                            rt::ErrPastEnd},
                    Refusal{"singleOutOfRange", 2,
                            [] {
                              KitText t;
                              t.values = "1E+39,0,0,0,0,0,0,0";
                              return t.Text();
                            },
                            rt::ErrOverflow},
                    // A table's frequencies rise: two rows at one frequency
                    // are refused before any offset is divided out of them.
                    Refusal{"shortPointsAtOneFrequency", 2,
                            [] { return WithShortOpen(1000, 1000); }, rt::ErrInvalidCall},
                    Refusal{"thruPointsAtOneFrequency", 1,
                            [] {
                              KitText t;
                              t.thruFlag = "\"True\"";
                              t.thruRows = Rows([](int n) {
                                return Num(n >= 200 ? 1000 : n) + ",0,0,1,0,1,0,0,0";
                              });
                              return t.Text();
                            },
                            rt::ErrInvalidCall},
                    Refusal{"noSuchFile", 1, nullptr, rt::ErrFileNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The editor's ideal through.

TEST(IdealThru, LossAndPhaseOfTheWorkedExample) {
  // 5 mm, 2.0 Gohm/s at 1 GHz: A = 0.0028973 dB; -0.0000502 dB at 300 kHz and
  // -0.0070970 dB at 6000.3 MHz.
  auto t = std::make_unique<KitThruTable>();
  IdealThruModel(0.005, 2.0, 1e9, *t);
  auto dB = [&](int row, int col) {
    return 20 * std::log10(std::hypot((*t)(row, col), (*t)(row, col + 1)));
  };
  EXPECT_EQ((*t)(0, 0), 300000.0f);
  EXPECT_EQ((*t)(200, 0), 6000300000.0f);
  EXPECT_NEAR(dB(0, 3), -0.0000502, 1e-6);
  EXPECT_NEAR(dB(200, 3), -0.0070970, 1e-6);
  for (int row : {0, 100, 200}) {
    EXPECT_EQ((*t)(row, 1), 0);  // S11
    EXPECT_EQ((*t)(row, 2), 0);
    EXPECT_EQ((*t)(row, 7), 0);  // S22
    EXPECT_EQ((*t)(row, 8), 0);
    EXPECT_EQ((*t)(row, 3), (*t)(row, 5));  // S21 = S12
    EXPECT_EQ((*t)(row, 4), (*t)(row, 6));
  }
  // Phase -2 pi f tau: at 30.3 MHz over 5 mm, -0.18191 degrees.
  EXPECT_NEAR(std::atan2((*t)(1, 4), (*t)(1, 3)) * 180 / 3.14159265358979,
              -360 * 30.3e6 * 0.005 / 299792458, 1e-6);
}

TEST(IdealThru, NoLossFrequencyIsRefused) {
  auto t = std::make_unique<KitThruTable>();
  const struct {
    double fr;
    int error;
  } cases[] = {{0, rt::ErrDivByZero}, {-1e9, rt::ErrInvalidCall}};
  for (const auto& c : cases) {
    try {
      IdealThruModel(0.005, 2.0, c.fr, *t);
      ADD_FAILURE() << c.fr;
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.Number(), c.error);
    }
  }
}

}  // namespace
