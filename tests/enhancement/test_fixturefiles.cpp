// Fixture network files ticked into the de-embedding frame: Touchstone files
// written by scikit-rf, resampled onto the plan and checked against its
// natural-spline resampling and its de-embedding; the failures; mutated files.
#include <QSignalBlocker>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "state/sweepplan.h"
#include "tests/enhancement/fixture.h"

namespace {

using kxtest::FixtureOracle;
namespace ui = platform::ui;
namespace fs = std::filesystem;

constexpr char kInvalid[] = "Invalid data. Check data is in Touchstone format. ";

class FixtureFiles : public kxtest::EnhancementWindow {
 protected:
  void SetUp() override {
    EnhancementWindow::SetUp();
    ASSERT_TRUE(FixtureOracle().ok) << "scikit-rf oracle did not run";
    SetPlan(30e6, 15e6, 201);
  }
  // Ticks the port's box and picks `file` in the open dialog.
  void Load(int port, const fs::path& file) {
    ui.backend.AnswerOpenFile(file.string());
    (port == 0 ? dialog->Check1 : dialog->Check2)->setChecked(true);
  }
  static fs::path File(const std::string& name) { return FixtureOracle().dir / name; }
  static double Net(int port, int j, int p) {
    return Deembedding().FixtureNet[static_cast<size_t>((port == 0 ? 0 : 8) + j)][static_cast<size_t>(p)];
  }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path dir = fs::temp_directory_path() / ("enhancement_files_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path f = dir / name;
    std::ofstream(f, std::ios::binary) << text;
    return f;
  }
};

struct FileCase {
  const char* file;
  const char* expected;  // oracle block
  int port;
};

class ResampledFile : public FixtureFiles, public ::testing::WithParamInterface<FileCase> {};

// Values are held in single precision as read; the spline keeps their
// relative error of 6e-8 within a few times that.
TEST_P(ResampledFile, MatchesTheNaturalSplineOfScikitRf) {
  const FileCase& c = GetParam();
  Load(c.port, File(c.file));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE((c.port == 0 ? Deembedding().DeembedPort1 : Deembedding().DeembedPort2));
  const kxtest::Block& want = FixtureOracle().blocks.at(c.expected);
  for (int p = 0; p < 201; ++p)
    for (size_t j = 0; j < want[0].size(); ++j)
      ASSERT_NEAR(Net(c.port, static_cast<int>(j), p), want[static_cast<size_t>(p)][j], 1e-6)
          << "point " << p + 1 << " array " << j + 1;
}

const FileCase kFiles[] = {
    {"ma.s2p", "ma", 0},       {"db.s2p", "db", 1},       {"ri.s2p", "ri", 0},
    {"z75.s2p", "z75", 1},     {"comments.s2p", "ma", 0}, {"noise.s2p", "ma", 1},
    {"bare.s2p", "ma", 0},
};
INSTANTIATE_TEST_SUITE_P(Files, ResampledFile, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

TEST_F(FixtureFiles, OnePortReplacesOnlyThePairOfS11) {
  Load(0, File("ri.s2p"));
  dialog->Check1->setChecked(false);
  Load(0, File("oneport.s1p"));
  ASSERT_TRUE(Messages().empty());
  const auto& one = FixtureOracle().blocks.at("oneport");
  const auto& ri = FixtureOracle().blocks.at("ri");
  for (int p : {0, 100, 200}) {
    EXPECT_NEAR(Net(0, 0, p), one[static_cast<size_t>(p)][0], 1e-6);
    EXPECT_NEAR(Net(0, 1, p), one[static_cast<size_t>(p)][1], 1e-6);
    for (int j = 2; j < 8; ++j) EXPECT_NEAR(Net(0, j, p), ri[static_cast<size_t>(p)][static_cast<size_t>(j)], 1e-6);
  }
}

// Tabs separate the fields as spaces do, also in a one-port line of three.
TEST_F(FixtureFiles, TabSeparatedFilesReadAsSpaced) {
  for (const char* name : {"ma.s2p", "oneport.s1p"}) {
    std::ifstream in(File(name), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      if (at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])))
        for (size_t k = at + 1; k < text.size() && text[k] != '\n'; ++k)
          if (text[k] == ' ') text[k] = '\t';
    const bool two = std::string(name) == "ma.s2p";
    Load(0, Write(std::string("tabs_") + name, text));
    ASSERT_TRUE(Messages().empty());
    const auto& want = FixtureOracle().blocks.at(two ? "ma" : "oneport");
    for (int p : {0, 77, 200})
      for (size_t j = 0; j < want[0].size(); ++j)
        EXPECT_NEAR(Net(0, static_cast<int>(j), p), want[static_cast<size_t>(p)][j], 1e-6);
    dialog->Check1->setChecked(false);
  }
}

// Fixture A on port 1 and B on port 2 around a device: the sweep's
// de-embedding of scikit-rf's cascade gives the device back.
TEST_F(FixtureFiles, DeembeddingRemovesBothFixtures) {
  Load(0, File("ma.s2p"));
  Load(1, File("ri.s2p"));
  dialog->Option1->setChecked(true);
  ASSERT_TRUE(Deembedding().DeembedOn);
  const auto& b = FixtureOracle().blocks.at("deembed");
  CorrectedDataState& d = CorrectedData();
  std::array<std::array<double, 10001>*, 8> arr = {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im,
                                                   &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im};
  for (size_t p = 0; p < 201; ++p)
    for (size_t j = 0; j < 8; ++j) (*arr[j])[p] = b[p][j];
  DeembedAll(0, 201);
  for (size_t p = 0; p < 201; ++p)
    for (size_t j = 0; j < 8; ++j) ASSERT_NEAR((*arr[j])[p], b[p][8 + j], 1e-5) << p << " " << j;
}

struct FailCase {
  const char* name;
  const char* text;  // nullptr: a file that does not exist
  const char* why;   // the reader's reason, which the message carries
};

std::string Lines(int n, int fields) {
  std::string s = "# MHz S RI R 50\n";
  for (int k = 1; k <= n; ++k) {
    s += std::to_string(k);
    for (int f = 0; f < fields; ++f) s += " 0.5";
    s += "\n";
  }
  return s;
}

const std::string kTooMany = Lines(10002, 2);
const std::string kNine = Lines(3, 9);
const FailCase kFails[] = {
    {"missing", nullptr, "File not found: "},
    // Text before an option line is passed over: a file without one has none.
    {"noOptionLine", "! only comments\n1 0 0\n", "noOptionLine.s2p: no option line (\"#\") was found"},
    {"nineFields", kNine.c_str(), "Line 2 of nineFields.s2p: a data row holds 2, 4, 6 or 8 values, this one 9"},
    {"tooManyLines", kTooMany.c_str(), "Line 10003 of tooManyLines.s2p: more than 10001 data rows"},
    {"noData", "# GHz S MA R 50\n! nothing\n\n", "noData.s2p: the file holds no data rows"},
    // A data line indented by a blank is data: here out of order.
    {"indentedRow", "# GHz S RI\n1 0.1 0\n 9.9 0.2 0\n2 0.3 0\n",
     "Line 4 of indentedRow.s2p: the frequency is not above the previous row's"},
    {"notS", "# GHz Z RI R 50\n1 0.1 0\n2 0.3 0\n",
     "Line 1 of notS.s2p: only S-parameters can be loaded, not \"Z\""},
    // A picture: said to be no text, none of its bytes quoted.
    {"picture", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "picture.s2p: not a text file"},
};

class FailedLoad : public FixtureFiles, public ::testing::WithParamInterface<FailCase> {};

// Port 2 fails: its box and flag clear, port 1 and de-embedding stay on,
// and the port-2 network is as it was.
TEST_P(FailedLoad, SaysWhyAndKeepsTheOtherPort) {
  Load(0, File("ma.s2p"));
  dialog->Option1->setChecked(true);
  const double before = Net(1, 2, 50);
  const fs::path f = GetParam().text ? Write(std::string(GetParam().name) + ".s2p", GetParam().text)
                                     : File("no such file.s2p");
  Load(1, f);
  ASSERT_EQ(Messages().size(), 1u);
  const ui::ShownDialog* m = LastMessage();
  EXPECT_EQ(m->prompt.rfind(std::string(kInvalid) + GetParam().why, 0), 0u) << m->prompt;
  EXPECT_EQ(m->title, "Load Data");
  EXPECT_EQ(m->style, ui::vbExclamation);
  EXPECT_FALSE(dialog->Check2->isChecked());
  EXPECT_FALSE(Deembedding().DeembedPort2);
  EXPECT_TRUE(Deembedding().DeembedPort1);
  EXPECT_TRUE(Deembedding().DeembedOn);
  EXPECT_EQ(Net(1, 2, 50), before);
}
INSTANTIATE_TEST_SUITE_P(Files, FailedLoad, ::testing::ValuesIn(kFails),
                         [](const auto& info) { return std::string(info.param.name); });

struct SplineFail {
  const char* name;
  const char* text;
  bool splineMessage;  // "Cubic Spline data error" shown before the load's message
  const char* why;     // the description after the load's message
};

class SplineFailure : public FixtureFiles, public ::testing::WithParamInterface<SplineFail> {};

// A zero-width interval found by the evaluation (one row) is said first;
// equal frequencies are refused by the reader before any fit.
TEST_P(SplineFailure, FailsTheLoad) {
  const SplineFail& c = GetParam();
  Load(0, Write(std::string(c.name) + ".s1p", c.text));
  const auto m = Messages();
  ASSERT_EQ(m.size(), c.splineMessage ? 2u : 1u);
  if (c.splineMessage) {
    EXPECT_EQ(m[0], "Cubic Spline data error");
    EXPECT_EQ(ui.backend.Shown()[1].title, "Load Measurements");
  }
  EXPECT_EQ(m.back(), std::string(kInvalid) + c.why);
  EXPECT_FALSE(dialog->Check1->isChecked());
  // With neither port loaded, de-embedding is off.
  EXPECT_TRUE(dialog->Option2->isChecked());
  EXPECT_FALSE(Deembedding().DeembedOn);
}
INSTANTIATE_TEST_SUITE_P(Files, SplineFailure,
                         ::testing::Values(SplineFail{"oneLine", "# GHz S RI R 50\n1 0.1 0\n", true, "Division by zero"},
                                           SplineFail{"equal", "# GHz S RI R 50\n1 0.1 0\n2 0.2 0\n2 0.3 0\n3 0.4 0\n", false,
                                                      "Line 4 of equal.s1p: the frequency is not above the previous row's"},
                                           SplineFail{"equalPair", "# GHz S RI R 50\n2 0.1 0\n2 0.2 0\n", false,
                                                      "Line 3 of equalPair.s1p: the frequency is not above the previous row's"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixtureFiles, CancelUnticksSilently) {
  ui.backend.AnswerOpenFile(std::nullopt);
  dialog->Check1->setChecked(true);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(dialog->Check1->isChecked());
  EXPECT_FALSE(Deembedding().DeembedPort1);
  const ui::FileDialogOptions& o = ui.backend.Shown().at(0).file;
  EXPECT_EQ(o.filter, "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|");
}

TEST_F(FixtureFiles, DeembedOnNeedsANetwork) {
  dialog->Option1->setChecked(true);
  const ui::ShownDialog* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->prompt, "No embedding networks loaded");
  EXPECT_EQ(m->title, "Measurement enhancement");
  EXPECT_TRUE(dialog->Option2->isChecked());
  EXPECT_FALSE(Deembedding().DeembedOn);
}

// A new point grid entered in the calibration window: the networks are
// taken again from their files onto the new points, as a load on that plan
// gives them; a file gone by then is named and its port no longer
// de-embedded.
class FixturesOnANewPlan : public FixtureFiles {
 protected:
  void SetUp() override {
    FixtureFiles::SetUp();
    UseSimulator(30e6, 15e6, 201);
    Plan().FreqMax = 6.02e9;  // as the start-up sets it
  }
  void TearDown() override {
    delete &CalibrationWindow();
    FixtureFiles::TearDown();
  }
  // The calibration window's "Apply" of 101 points from 40 to 2040 MHz.
  static void EnterNewPlan() {
    Calibration& c = CalibrationWindow();
    c.Option1->click();  // MHz
    c.Text1->setText("40");
    c.Text2->setText("2040");
    c.PntsCombo->setCurrentIndex(sweepplan::PointCountIndex(101));
    c.Command1->click();
    ASSERT_EQ(Plan().NumPoints, 101);
    ASSERT_EQ(Plan().FreqStart, 40e6);
  }
  static std::vector<double> Port1() {
    std::vector<double> v;
    for (int j = 0; j < 8; ++j)
      for (int p = 0; p < 101; ++p) v.push_back(Net(0, j, p));
    return v;
  }
};

TEST_F(FixturesOnANewPlan, AreResampledOntoItsPoints) {
  const fs::path file = Write("fixture_ma.s2p", [] {
    std::ifstream in(File("ma.s2p"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }());
  Load(0, file);
  ASSERT_TRUE(Messages().empty());
  const std::vector<double> onOldPlan = Port1();
  EnterNewPlan();
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Deembedding().DeembedPort1);
  const std::vector<double> resampled = Port1();
  EXPECT_NE(resampled, onOldPlan);
  // What a load on the new plan gives.
  dialog->Check1->setChecked(false);
  Load(0, file);
  EXPECT_EQ(Port1(), resampled);
}

TEST_F(FixturesOnANewPlan, AFileGoneIsNamedAndItsPortIsOff) {
  const fs::path file = Write("fixture_gone.s2p", [] {
    std::ifstream in(File("ma.s2p"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }());
  Load(0, file);
  dialog->Option1->setChecked(true);  // de-embedding on
  ASSERT_TRUE(Deembedding().DeembedOn);
  fs::remove(file);
  EnterNewPlan();
  const ui::ShownDialog* m = LastMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->prompt.find(file.string()), std::string::npos) << m->prompt;
  EXPECT_NE(m->prompt.find("port 1 is no longer de-embedded"), std::string::npos) << m->prompt;
  EXPECT_FALSE(dialog->Check1->isChecked());
  EXPECT_FALSE(Deembedding().DeembedPort1);
  EXPECT_FALSE(Deembedding().DeembedOn);
}

// Random byte edits of a good file (fixed seed) load or fail with the
// message, never crash.
TEST_F(FixtureFiles, MutatedFilesNeverCrash) {
  std::ifstream in(File("ma.s2p"), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  std::mt19937 rng(24);
  const std::string alphabet = "0123456789.-+eE !#\t\n,\"SMARDBIGHZ";
  for (int trial = 0; trial < 150; ++trial) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < edits; ++k) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + rng() % 20); break;
        default: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      }
    }
    ui.backend.Clear();
    Load(0, Write("mutated.s2p", text));
    for (const std::string& m : Messages())
      EXPECT_TRUE(m.rfind(kInvalid, 0) == 0 || m == "Cubic Spline data error") << m;
    const QSignalBlocker block(dialog->Check1);
    dialog->Check1->setChecked(false);
  }
}

}  // namespace
