// The data comparison as a user runs it on the simulator: a full two-port
// calibration through the calibration window, a mismatched two-port swept,
// saved as Touchstone from the Save Measurements window, loaded into memory
// from the Load Data window, and compared with itself from Utilities >
// "Compare Data".
//
// Budget. The Touchstone file holds magnitudes to 1e-5 and phases to 0.01
// degree; at the plan's points the load returns the file's values. With
// |S| above 0.02 the round trip moves a level by at most
// 20 log10(1 + 5e-6 / 0.02) = 0.002 dB and a phase by 0.005 degree, so a
// budget of 0.05 dB and 0.5 degree passes every point.
#include <QAction>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../endtoend/endtoend_fixture.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "platform/paths.h"
#include "rfmath/complex.h"
#include "support/supportfiles.h"

namespace endtoend {
namespace {

namespace ui = platform::ui;

// A series R-L into a 6 dB pad: |S11| above 0.23 and |S22| above 0.05 at
// every frequency, so no level comes near the file's resolution.
Dut MismatchedTwoPort() {
  const double k = std::pow(10.0, 6.0 / 20);
  return dut::Network("mismatched two-port",
                      {{.kind = Element::kSeries, .r = 30, .l = 0.5e-9},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)},
                       {.kind = Element::kSeries, .r = 50 * (k * k - 1) / (2 * k)},
                       {.kind = Element::kShunt, .r = 50 * (k + 1) / (k - 1)}});
}

std::string Budget(const char* mag, const char* phase) {
  std::string t = "Budget of the test bench\r\n";
  for (const char* kind : {"[REFLECTION]", "[TRANSMISSION]"})
    t += std::string(kind) + "\r\n[RANGEDB]\r\n-60,20\r\n[FREQ]\r\n0.3,6000\r\n[MAGDB]\r\n" + mag +
         "\r\n[PHASE]\r\n" + phase + "\r\n";
  return t;
}

// Where the text box draws each tab-separated field of a line: the start
// of the field and the ink of its text (leading blanks skipped).
struct Field {
  double start, inkStart, inkEnd;
};
std::vector<Field> FieldsOf(const QPlainTextEdit& box, const QString& text) {
  QTextLayout layout(text, box.font());
  layout.setTextOption(box.document()->defaultTextOption());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e6);
  layout.endLayout();
  std::vector<Field> fields;
  int k = 0;
  while (k < text.size()) {
    while (k < text.size() && text[k] == '\t') ++k;
    if (k >= text.size()) break;
    int end = k;
    while (end < text.size() && text[end] != '\t') ++end;
    int ink = k;
    while (ink < end && text[ink] == ' ') ++ink;
    fields.push_back({line.cursorToX(k), line.cursorToX(ink), line.cursorToX(end)});
    k = end;
  }
  return fields;
}

// Each section's header and rows: a row's value k starts under the text of
// header k (the header's blanks move some labels over their values).
void ExpectColumnsUnderHeaders(const CompareDataForm& form) {
  const QStringList lines = form.Text1->toPlainText().split('\n');
  int headers = 0, rows = 0;
  std::vector<Field> header;
  for (const QString& l : lines) {
    if (l.startsWith("Freq (MHz)")) {
      header = FieldsOf(*form.Text1, l);
      ASSERT_EQ(header.size(), 14u) << l.toStdString();

      ++headers;
      continue;
    }
    if (header.empty() || l.isEmpty() || !l[0].isDigit()) continue;
    const std::vector<Field> row = FieldsOf(*form.Text1, l);
    ASSERT_EQ(row.size(), 14u) << l.toStdString();

    for (size_t k = 0; k < row.size(); ++k) {
      EXPECT_GE(row[k].start, header[k].start - 0.5) << k << ": " << l.toStdString();
      EXPECT_LT(row[k].start, header[k].inkEnd) << k << ": " << l.toStdString();
      if (k + 1 < row.size()) {
        EXPECT_LT(row[k].inkEnd, header[k + 1].inkStart) << k;
      }
    }
    ++rows;
  }
  EXPECT_GT(headers, 0);
  EXPECT_GT(rows, 10);
}

class CompareEndToEnd : public EndToEndTest {
 protected:
  void TearDown() override {
    delete &CompareDataFormWindow();
    delete &LoadMeasWindow();
    delete &SaveMeasWindow();
    EndToEndTest::TearDown();
  }

  // A full two-port calibration through the calibration window on a
  // 51-point plan, then `dut` swept twice.
  void CalibrateAndMeasure(const Dut& dut) {
    port1 = port2 = KitDef{.name = "ideal"};
    thru = dut::Thru();
    AtCalibrationWindow([&](Calibration& c) {
      EnterPlan(c, "0.3", "6000", 0, "0");
      ASSERT_EQ(Plan().NumPoints, 51);
      InstallKit(1, port1);
      InstallKit(2, port2);
      c.Option5->click();
      for (Standard s :
           {Standard::Load, Standard::Short, Standard::Open, Standard::Thru, Standard::Isolation}) {
        MeasureStandard(c, CalKind::Insertable, s);
        if (HasFatalFailure()) return;
      }
      inst.SetDut(dut);
      c.App_Cal->click();
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Cal().Cal12Term);
    Sweep(CalKind::Insertable, 2);
  }

  // Saved as Touchstone from the Save Measurements window and loaded into
  // the memory of the four graphs showing S11, S21, S12, S22.
  void SaveAndLoadIntoMemory() {
    const std::filesystem::path file = dataDir / "dut.s2p";
    SaveMeas& save = SaveMeasWindow();
    save.Option3->click();
    dialogs.AnswerSaveFile(file.string());
    save.Command1->click();
    ASSERT_TRUE(std::filesystem::exists(file));
    const char* params[4] = {"S11", "S21", "S12", "S22"};
    for (int g = 1; g <= 4; ++g) Graphs().GraphSetup(g).Parameter = params[g - 1];
    Graphs().DisplayLayout = "all";
    LoadMeas& load = LoadMeasWindow();
    load.Option1->click();
    dialogs.AnswerOpenFile(file.string());
    load.Command1->click();
    for (int g = 1; g <= 4; ++g) ASSERT_EQ(Graphs().GraphSetup(g).MemoryParameter, params[g - 1]);
  }

  // Utilities > "Compare Data", with the instrument's budget from `budget`.
  CompareDataForm& OpenCompare(const std::filesystem::path& budget) {
    QAction* entry = form->findChild<QAction*>("CompareData");
    EXPECT_TRUE(entry && entry->isEnabled());
    if (entry) entry->trigger();
    CompareDataForm& compare = CompareDataFormWindow();
    EXPECT_TRUE(compare.isVisible());
    dialogs.AnswerOpenFile(budget.string());
    compare.Command1->click();
    EXPECT_TRUE(compare.State.UncertLoaded);
    return compare;
  }

  static std::vector<std::string> Verdicts(const std::vector<std::string>& rows) {
    std::vector<std::string> v;
    for (int k = 0; k < Plan().NumPoints; ++k) {
      const std::string& r = rows[static_cast<size_t>(k)];
      const size_t tab = r.rfind('\t');
      v.push_back(r.substr(tab + 1, r.size() - tab - 3));  // less CR LF
    }
    return v;
  }
};

TEST_F(CompareEndToEnd, MeasurementComparedWithItsOwnTouchstoneFilePasses) {
  CalibrateAndMeasure(MismatchedTwoPort());
  ASSERT_FALSE(HasFatalFailure());
  for (int k = 0; k < Plan().NumPoints; ++k) {
    ASSERT_GT(std::hypot(CorrectedData().S11Re[k], CorrectedData().S11Im[k]), 0.02) << k;
    ASSERT_GT(std::hypot(CorrectedData().S22Re[k], CorrectedData().S22Im[k]), 0.02) << k;
  }
  SaveAndLoadIntoMemory();
  ASSERT_FALSE(HasFatalFailure());

  std::filesystem::create_directories(platform::paths::CalKitsFolder());
  const std::filesystem::path budget = platform::paths::CalKitsFolder() / "bench.dat";
  std::ofstream(budget, std::ios::binary) << Budget("0.05", "0.5");
  CompareDataForm& compare = OpenCompare(budget);
  compare.Check1->click();
  compare.Command3->click();
  EXPECT_TRUE(compare.State.AllPassed);
  const int n = Plan().NumPoints;
  for (const auto* rows : {&compare.State.S11Rows, &compare.State.S21Rows, &compare.State.S12Rows,
                           &compare.State.S22Rows})
    for (int k = 0; k < n; ++k)
      EXPECT_EQ((*rows)[k].substr((*rows)[k].size() - 6), "Pass\r\n") << (*rows)[k];
  EXPECT_EQ(compare.Text1Value().rfind(" [Test passed]\r\n", 0), 0u);

  // The page as the window lays it out: every value under its header.
  ExpectColumnsUnderHeaders(compare);
  compare.Command5->click();  // the next page
  ExpectColumnsUnderHeaders(compare);

  for (const ui::ShownDialog& d : dialogs.Shown())
    EXPECT_TRUE(d.style != ui::vbExclamation && d.style != ui::vbCritical)
        << "\"" << d.prompt << "\" (" << d.title << ")";
  EXPECT_EQ(dialogs.PendingReplies(), 0u);
}

// A short on port 1 and an open on port 2 under the shipped budget of the
// simulated instrument: their reflections read 0 dB give or take the noise
// (above 0 dB at some points), their transmissions are what is left of the
// leakage (far below -100 dB). Every one of those readings has its entry,
// so every row is judged: against their own file they pass, against a
// reference 1 dB off they fail, however near total their reflection.
TEST_F(CompareEndToEnd, ShortAndOpenAreJudgedByTheShippedBudget) {
  CalibrateAndMeasure(dut::Reflect(dut::Short(), dut::Open()));
  ASSERT_FALSE(HasFatalFailure());
  const int n = Plan().NumPoints;
  double highest = -1e9, lowest = 1e9;
  for (int k = 0; k < n; ++k) {
    highest = std::max(highest, CdB(CorrectedData().S11Re[k], CorrectedData().S11Im[k]));
    lowest = std::min(lowest, CdB(CorrectedData().S21Re[k], CorrectedData().S21Im[k]));
  }
  EXPECT_GT(highest, 0);    // the case the bands ending at 0 dB left out
  EXPECT_LT(lowest, -100);  // and the one below their lowest
  SaveAndLoadIntoMemory();
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<std::filesystem::path> shipped =
      support::WriteSimulatorUncertainty(platform::paths::DataFolder());
  ASSERT_EQ(shipped.size(), 1u);
  EXPECT_EQ(shipped[0], platform::paths::CalKitsFolder() / "Simulator uncertainty.dat");
  CompareDataForm& compare = OpenCompare(shipped[0]);
  compare.Check1->click();
  compare.Command3->click();
  const std::vector<std::string> pass(static_cast<size_t>(n), "Pass");
  EXPECT_EQ(Verdicts(compare.State.S11Rows), pass);
  EXPECT_EQ(Verdicts(compare.State.S22Rows), pass);
  EXPECT_EQ(Verdicts(compare.State.S21Rows), pass);
  EXPECT_EQ(Verdicts(compare.State.S12Rows), pass);
  EXPECT_TRUE(compare.State.AllPassed);

  // The reference 1 dB below the measurement on S11 and S22.
  const double k1dB = std::pow(10.0, -1.0 / 20);
  for (int g : {1, 4})
    for (int k = 1; k <= n; ++k)
      for (int part : {1, 2}) Graphs().MemoryData(g, k, part) *= k1dB;
  compare.Command3->click();
  const std::vector<std::string> fail(static_cast<size_t>(n), "Fail");
  EXPECT_EQ(Verdicts(compare.State.S11Rows), fail);
  EXPECT_EQ(Verdicts(compare.State.S22Rows), fail);
  EXPECT_FALSE(compare.State.AllPassed);
}

}  // namespace
}  // namespace endtoend
