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
#include <vector>
#include <cmath>
#include <fstream>

#include "../endtoend/endtoend_fixture.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "platform/paths.h"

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
      if (k + 1 < row.size()) EXPECT_LT(row[k].inkEnd, header[k + 1].inkStart) << k;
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
};

TEST_F(CompareEndToEnd, MeasurementComparedWithItsOwnTouchstoneFilePasses) {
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
    inst.SetDut(MismatchedTwoPort());
    c.App_Cal->click();
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Cal().Cal12Term);
  Sweep(CalKind::Insertable, 2);
  for (int k = 0; k < Plan().NumPoints; ++k) {
    ASSERT_GT(std::hypot(CorrectedData().S11Re[k], CorrectedData().S11Im[k]), 0.02) << k;
    ASSERT_GT(std::hypot(CorrectedData().S22Re[k], CorrectedData().S22Im[k]), 0.02) << k;
  }

  // Saved as Touchstone.
  const std::filesystem::path file = dataDir / "dut.s2p";
  SaveMeas& save = SaveMeasWindow();
  save.Option3->click();
  dialogs.AnswerSaveFile(file.string());
  save.Command1->click();
  ASSERT_TRUE(std::filesystem::exists(file));

  // Loaded into the memory of the four graphs showing S11, S21, S12, S22.
  const char* params[4] = {"S11", "S21", "S12", "S22"};
  for (int g = 1; g <= 4; ++g) Graphs().GraphSetup(g).Parameter = params[g - 1];
  Graphs().DisplayLayout = "all";
  LoadMeas& load = LoadMeasWindow();
  load.Option1->click();
  dialogs.AnswerOpenFile(file.string());
  load.Command1->click();
  for (int g = 1; g <= 4; ++g) ASSERT_EQ(Graphs().GraphSetup(g).MemoryParameter, params[g - 1]);

  // Utilities > "Compare Data".
  QAction* entry = form->findChild<QAction*>("CompareData");
  ASSERT_TRUE(entry && entry->isEnabled());
  entry->trigger();
  CompareDataForm& compare = CompareDataFormWindow();
  EXPECT_TRUE(compare.isVisible());
  std::filesystem::create_directories(platform::paths::CalKitsFolder());
  const std::filesystem::path budget = platform::paths::CalKitsFolder() / "bench.dat";
  const auto loadBudget = [&](const char* mag, const char* phase) {
    std::ofstream(budget, std::ios::binary) << Budget(mag, phase);
    dialogs.AnswerOpenFile(budget.string());
    compare.Command1->click();
    ASSERT_TRUE(compare.State.UncertLoaded);
  };
  loadBudget("0.05", "0.5");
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

}  // namespace
}  // namespace endtoend
