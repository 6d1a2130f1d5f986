// "Display Set Up" as the main window wires it: Apply's checks in order,
// with what each refusal leaves in the controls and that the record stays
// as it was; the units a format preselects and accepts; the record filled
// back into the controls; the active channel with its labels and reference
// plane; the readout box and its notices; Autoscale on the shown trace; the
// "Display" button and Close.
#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "platform/runtime.h"
#include "state/enhancement.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace {

using kxtest::BackColour;
using kxtest::DialogsTest;

// Matches the list text exactly, so a renamed entry fails here by name. The ASSERT leaves this
// helper only: the calling test goes on with the old entry still selected. Qt reports an index
// change only when the index differs, so picking the entry already shown runs no change handler.
void Pick(QComboBox* list, const char* text) {
  const int i = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  ASSERT_GE(i, 0) << text;
  list->setCurrentIndex(i);
}

// The record fields Apply writes.
struct RecordView {
  std::string units, parameter, format;
  double ref, scale;
  int refPosition;
  // Compares the doubles exactly, which suits snapshots: an untouched field is bit for bit the
  // same.
  bool operator==(const RecordView&) const = default;
};
// Returns a copy, so a snapshot taken before Apply stays as it was. The initialiser follows the
// struct's order, reference before scale; swapping the two would still compile.
RecordView View(int n) {
  const GraphSettings& s = Graphs().GraphSetup(n);
  return {s.Units, s.Parameter, s.Format, s.RefValue, s.Scale, s.RefPosition};
}
// Writes the record directly, past the dialog and its checks. The controls show it once the
// channel is selected again. Scale comes before reference here, the other way round from
// RecordView.
void Set(int n, const char* parameter, const char* format, const char* units, double scale,
         double ref, int refPosition) {
  GraphSettings& s = Graphs().GraphSetup(n);
  s.Parameter = parameter;
  s.Format = format;
  s.Units = units;
  s.Scale = scale;
  s.RefValue = ref;
  s.RefPosition = static_cast<int16_t>(refPosition);
}

class DisplaySetUp : public DialogsTest {
 protected:
  DisplayPara& D() { return DisplayParaWindow(); }
  // Channel(3) checks CHSelect[0] and then CHSelect[2]; Channel(1) goes through CHSelect[1]. The
  // switch fills the controls from the record, so edits not yet applied are lost.
  void Channel(int n) {
    // Another channel first, so the option's click runs.
    D().CHSelect[static_cast<size_t>(n == 1 ? 1 : 0)]->setChecked(true);
    D().CHSelect[static_cast<size_t>(n - 1)]->setChecked(true);
  }
  // The user's edits of channel n's controls.
  void Edit(int n, const char* parameter, const char* format, const char* units,
            const char* scale) {
    // The order matters: the channel switch refills the controls, and picking a format can
    // preselect units, so the channel comes first and the units follow the format. The reference
    // box keeps the record's value; a test that needs another sets it after this call.
    Channel(n);
    Pick(D().ListParameters, parameter);
    Pick(D().ListGraphType, format);
    Pick(D().ListUnits, units);
    D().SensInput->setText(scale);
  }
  // The controls show graph n's record.
  void ExpectShowsRecord(int n) {
    const GraphSettings& s = Graphs().GraphSetup(n);
    EXPECT_EQ(D().ListParameters->currentText().toStdString(), s.Parameter);
    if (s.Format == "Smith")
      EXPECT_EQ(D().ListGraphType->currentText(), "Smith (S11, S22)");
    else
      EXPECT_EQ(D().ListGraphType->currentText().toStdString(), s.Format);
    EXPECT_EQ(D().ListUnits->currentText().toStdString(), s.Units);
    // Compared as numbers, since the box may format the value differently from the record: "10.00"
    // and 10 agree.
    EXPECT_DOUBLE_EQ(rt::Val(D().SensInput->text().toStdString()), s.Scale);
    EXPECT_DOUBLE_EQ(rt::Val(D().REFinput->text().toStdString()), s.RefValue);
    // The list index is the stored position itself, counted from 0.
    EXPECT_EQ(D().ListRefPos->currentIndex(), s.RefPosition);
  }
};

// --- Apply's refusals ---------------------------------------------------------

struct RefusalCase {
  const char* name;
  int channel;
  const char *parameter, *format, *units, *scale;
  // A pointer to member, because the table is built before any window exists; the test binds it to
  // the current dialog.
  QRadioButton* DisplayPara::*layout;
  // Counted from 0, so index 0 makes graph 1 the active channel.
  int activeIndex;  // ActChSel
  // Becomes the plan's point count, which decides the time domain rows: 1024 is even and passes
  // that check, 1001 is odd and does not.
  int32_t points;
  const char* message;
  bool restored;  // else the user's entries stay
  const char* ref = "0";  // REFinput
};

// The rows rely on the records the test sets first. Graph 1 already holds TD, so TD on channel 3
// is a second one, while the odd point count is tried on channel 1 itself. Option4 shows graphs 3
// and 4, which hides active channel 1. As a single, 1e-300 becomes 0, 1e-39 is below the smallest
// normal value of about 1.2e-38, and 1e300 is past the largest, about 3.4e38. The last row has
// both scale and reference out of range and expects the scale's message, so the scale is checked
// first.
const RefusalCase kRefusals[] = {
    {"smithOnTransmission", 2, "S21", "Smith (S11, S22)", "U", "1", &DisplayPara::Option1, 0, 201,
     "Smith only available with Reflection Parameter", true},
    {"swrOnTransmission", 2, "S12", "SWR", "U", "1", &DisplayPara::Option1, 0, 201,
     "SWR only available with Reflection Parameter", true},
    {"tdOnASecondChannel", 3, "S11", "TD", "U", "1", &DisplayPara::Option1, 0, 1024,
     "TD only allowed on one channel", true},
    {"tdWithAnOddPointCount", 1, "S11", "TD", "U", "1", &DisplayPara::Option1, 0, 1001,
     "Warning: TD Only with calibration using even number of Sweep points", true},
    {"scaleNotANumber", 2, "S11", "LogMag", "dB", "abc", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false},
    {"scaleZero", 2, "S11", "LogMag", "dB", "0", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false},
    {"scaleNegative", 2, "S11", "LogMag", "dB", "-2", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false},
    {"logMagInUnits", 2, "S11", "LogMag", "U", "1", &DisplayPara::Option1, 0, 201,
     "Invalid Units Selection", false},
    {"groupDelayInMilliUnits", 2, "S21", "Group Delay", "mU", "1", &DisplayPara::Option1, 0, 201,
     "Invalid Units Selection", false},
    {"activeChannelHidden", 2, "S11", "LogMag", "dB", "1", &DisplayPara::Option4, 0, 201,
     "Active channel must be Displayed", false},
    // Values the graph cannot draw: it would lose every graph until a sane
    // Apply.
    {"scaleZeroAsASingle", 2, "S11", "LogMag", "dB", "1e-300", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false},
    {"scaleADenormalSingle", 2, "S11", "LogMag", "dB", "1e-39", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false},
    {"scaleBeyondTheGraph", 2, "S11", "LogMag", "dB", "1e300", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false},
    {"referenceBeyondTheGraph", 2, "S11", "LogMag", "dB", "10", &DisplayPara::Option1, 0, 201,
     "Invalid Reference Value", false, "-1e300"},
    {"gridLinesBeyondTheGraph", 2, "S11", "LogMag", "dB", "1e308", &DisplayPara::Option1, 0, 201,
     "Invalid Y-axis Scale", false, "1e308"},
};

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one from DisplaySetUp.
class ApplyRefusal : public DisplaySetUp, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ApplyRefusal, ShowsItsMessageAndWritesNothing) {
  const RefusalCase& c = GetParam();
  // These records differ from the entries of each row in at least the scale, so a write that
  // slipped past a refusal would show in the comparison below.
  Set(1, "S11", "TD", "U", 0.2, 0.5, 2);
  Set(2, "S11", "Smith", "U", 0.25, 1.5, 3);
  Set(3, "S22", "LinMag", "mU", 5, -2.5, 7);
  Graphs().DisplayLayout = "all";
  Graphs().GraphSetup(1).ActiveChannel = true;
  Plan().NumPoints = c.points;
  // Taken before the edits, which touch the controls alone; graph 4 is included to catch a write
  // to a channel not being edited.
  const std::vector<RecordView> before{View(1), View(2), View(3), View(4)};

  Edit(c.channel, c.parameter, c.format, c.units, c.scale);
  // After Edit, because its channel switch would overwrite the box with the record's reference.
  D().REFinput->setText(c.ref);
  ((D()).*c.layout)->setChecked(true);
  D().ActChSel->setCurrentIndex(c.activeIndex);
  D().ApplyDisplay->click();

  // Exactly one message: Apply stops at the first check that fails.
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{c.message});
  EXPECT_EQ(ui.backend.Shown().front().title, "");  // the program's own title
  const std::vector<RecordView> after{View(1), View(2), View(3), View(4)};
  EXPECT_TRUE(after == before);
  EXPECT_EQ(Graphs().DisplayLayout, "all");
  // The number of the active channel, still 1 because the refusal comes before the choice in
  // ActChSel is stored.
  EXPECT_EQ(Graphs().DisplayOption, 1);
  EXPECT_TRUE(Graphs().GraphSetup(1).ActiveChannel);
  // The parameter, format and time domain refusals put the record back into the controls; the
  // others leave the entries for the user to correct.
  if (c.restored) {
    ExpectShowsRecord(c.channel);
  } else {
    EXPECT_EQ(D().SensInput->text(), c.scale);
    EXPECT_EQ(D().ListGraphType->currentText(), c.format);
    EXPECT_EQ(D().ListUnits->currentText(), c.units);
    EXPECT_EQ(D().ListParameters->currentText(), c.parameter);
  }
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The one-channel rule must not count the edited graph itself. Units and scale change from U and
// 0.2 to mU and 3, which shows that Apply went through to the record.
TEST_F(DisplaySetUp, TimeDomainAgainOnItsOwnGraphIsAccepted) {
  Set(1, "S11", "TD", "U", 0.2, 0.5, 2);
  Plan().NumPoints = 1024;
  Edit(1, "S11", "TD", "mU", "3");
  D().ApplyDisplay->click();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_EQ(Graphs().GraphSetup(1).Units, "mU");
  EXPECT_EQ(Graphs().GraphSetup(1).Scale, 3);
}

// --- Units ----------------------------------------------------------------------

struct PreselectCase {
  const char* format;
  const char* units;  // after the pick, from "ps"
};
// The Smith row expects "ps" because picking that format leaves the units alone.
const PreselectCase kPreselect[] = {
    {"LogMag", "dB"}, {"Phase", "deg"}, {"Group Delay", "ns"}, {"SWR", "U"},
    {"LinMag", "U"},  {"Real", "U"},    {"Imag", "U"},         {"TD", "U"},
    {"Polar linear", "U"}, {"Smith (S11, S22)", "ps"},
};

TEST_F(DisplaySetUp, PickingAFormatPreselectsItsUnits) {
  for (const PreselectCase& c : kPreselect) {
    // From a format whose pick changes the list, so every pick is a change.
    Pick(D().ListGraphType, std::string(c.format) == "Phase" ? "LogMag" : "Phase");
    // Set after the starting format, whose own pick preselects deg or dB. None of the formats here
    // preselects ps, so ps still showing means the pick changed nothing.
    Pick(D().ListUnits, "ps");
    Pick(D().ListGraphType, c.format);
    EXPECT_EQ(D().ListUnits->currentText(), c.units) << c.format;
  }
}

struct UnitsCase {
  const char* format;
  const char* units;
  bool accepted;
};
// Smith is accepted even in deg: its units are not checked. Group Delay takes the three time
// units, and the linear formats take U or mU.
const UnitsCase kUnitsAtApply[] = {
    {"LogMag", "dB", true},        {"LogMag", "deg", false},     {"Phase", "deg", true},
    {"Phase", "dB", false},        {"Group Delay", "ps", true},  {"Group Delay", "ns", true},
    {"Group Delay", "us", true},   {"Group Delay", "U", false},  {"SWR", "U", true},
    {"LinMag", "mU", true},        {"Real", "U", true},          {"Imag", "mU", true},
    {"Polar linear", "U", true},   {"Polar linear", "ns", false}, {"LinMag", "dB", false},
    {"Smith (S11, S22)", "deg", true},
};

TEST_F(DisplaySetUp, ApplyAcceptsOnlyTheUnitsOfTheFormat) {
  for (const UnitsCase& c : kUnitsAtApply) {
    // Drops the messages of the previous row, which would otherwise be counted in this one.
    ui.backend.Clear();
    // Back to a known record, so that "dB" after a refusal means untouched. The scale of 2 entered
    // next is valid, which leaves the units as the one reason to refuse.
    Set(1, "S11", "LogMag", "dB", 10, 0, 4);
    Edit(1, "S11", c.format, c.units, "2");
    D().ApplyDisplay->click();
    const std::string what = std::string(c.format) + " in " + c.units;
    if (c.accepted) {
      EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{}) << what;
      EXPECT_EQ(Graphs().GraphSetup(1).Units, c.units) << what;
    } else {
      EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"Invalid Units Selection"})
          << what;
      EXPECT_EQ(Graphs().GraphSetup(1).Units, "dB") << what;
    }
  }
}

// --- The record and the controls -------------------------------------------------

TEST_F(DisplaySetUp, SmithIsStoredAsSmithAndReopensAsTheSmithEntry) {
  Edit(2, "S22", "Smith (S11, S22)", "U", "0");  // no scale check for Smith
  D().REFinput->setText("xyz");
  D().ApplyDisplay->click();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_EQ(Graphs().GraphSetup(2).Format, "Smith");
  EXPECT_EQ(Graphs().GraphSetup(2).Parameter, "S22");
  EXPECT_EQ(Graphs().GraphSetup(2).RefValue, 0);  // no number stores 0
  Channel(1);
  Channel(2);
  // The record's "Smith" is not the text of a list entry, so the refill has to translate it to
  // "Smith (S11, S22)".
  EXPECT_EQ(D().ListGraphType->currentIndex(), 2);
  EXPECT_EQ(D().ListParameters->currentText(), "S22");
}

TEST_F(DisplaySetUp, RecordsReopenWithTheirOwnFormatAndUnits) {
  // The units are deliberately not those a format pick preselects: Polar linear would give U and
  // Group Delay ns, where the records hold mU and us. A refill that let the preselection have the
  // last word would fail here.
  Set(3, "S11", "Polar linear", "mU", 50, -12.5, 1);
  Set(4, "S21", "Group Delay", "us", 0.5, 3.25, 8);
  Graphs().DisplayLayout = "three-four";
  for (int n : {3, 4}) {
    Channel(n);
    ExpectShowsRecord(n);
  }
  // The layout was set in the state alone; filling the controls also brings the layout option into
  // line.
  EXPECT_TRUE(D().Option4->isChecked());
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

TEST_F(DisplaySetUp, MemoryWarningDoesNotStopApply) {
  GraphState& g = Graphs();
  // Memory holds S11 on graph 1, and the display is switched to show memory with data. Applying
  // S21 then makes the memory trace belong to another parameter, which is what the warning is
  // about.
  g.MemoryHasData = true;
  g.GraphSetup(1).MemoryValid = true;
  g.GraphSetup(1).MemoryParameter = "S11";
  form->DisplayMem_Data->setChecked(true);
  ui.backend.Clear();
  // A marker value: finding 10 at the end shows that Apply carried on past the warning as far as
  // the redraw.
  g.GraphYDivisions = 0;  // the redraw sets it again
  Edit(1, "S21", "LogMag", "dB", "5");
  D().ApplyDisplay->click();
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"Warning: Parameter changed, memory trace cannot be displayed."});
  EXPECT_EQ(g.GraphSetup(1).Parameter, "S21");
  EXPECT_EQ(g.GraphSetup(1).Scale, 5);
  EXPECT_EQ(g.GraphYDivisions, 10);
}

// The same mismatch of S21 against a memory of S11, but without choosing the memory display, so
// there is nothing to warn about.
TEST_F(DisplaySetUp, NoMemoryWarningWhileOnlyDataIsShown) {
  Graphs().GraphSetup(1).MemoryValid = true;
  Graphs().GraphSetup(1).MemoryParameter = "S11";
  Edit(1, "S21", "LogMag", "dB", "5");
  D().ApplyDisplay->click();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_EQ(Graphs().GraphSetup(1).Parameter, "S21");
}

TEST_F(DisplaySetUp, ActiveChannelThreeMarksOnlyGraphThreeAndNamesIt) {
  GraphState& g = Graphs();
  // All four flags start set, so Apply must clear the other three and not just set its own.
  for (int n = 1; n <= 4; ++n) g.GraphSetup(n).ActiveChannel = true;
  g.GraphSetup(3).Parameter = "S21";
  EnhancementSettings& e = Enhancement();
  e.RefPlaneSet.S21Length = 0.0123;
  e.RefPlaneSet.S21Delay = 4.1e-11;
  e.RefPlaneLossS21 = 0.75;
  // Channel 1 is edited while channel 3 is made active: the two choices are independent, and the
  // labels follow the active one.
  Edit(1, "S11", "LogMag", "dB", "10");
  D().Option1->setChecked(true);
  D().ActChSel->setCurrentIndex(2);
  D().ApplyDisplay->click();

  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(g.GraphSetup(n).ActiveChannel, n == 3) << n;
  EXPECT_EQ(g.DisplayOption, 3);
  EXPECT_EQ(g.DisplayLayout, "all");
  EXPECT_EQ(EnhanceParaWindow().Label4->text(), "Ch 3, measuring S21");
  EXPECT_EQ(MarkersSetWindow().Label2->text(), "Ch 3, measuring S21");
  // The reference plane follows the active channel's parameter, in mm.
  EXPECT_EQ(e.RefPlane, 0.0123);
  EXPECT_EQ(e.RefPlaneSet.ActiveDelay, 4.1e-11);
  EXPECT_EQ(e.RefPlaneLoss, 0.75);
  EXPECT_EQ(EnhanceParaWindow().ListRefPlaneInput->currentText(), "mm");
  // The record keeps 0.0123 and the box shows 12.3, a factor of 1000 between the stored length and
  // the mm display.
  EXPECT_DOUBLE_EQ(rt::Val(EnhanceParaWindow().TimeInput->text().toStdString()), 12.3);
}

// --- "Convert marker readout" -------------------------------------------------------

TEST_F(DisplaySetUp, ReadoutBoxOnlyForReflectionOnALinearScale) {
  Edit(1, "S11", "LinMag", "U", "1");
  D().Check2->setChecked(true);
  ui.backend.Clear();
  Pick(D().ListParameters, "S21");
  EXPECT_FALSE(D().Check2->isEnabled());
  EXPECT_FALSE(D().Check2->isChecked());

  struct Notice {
    const char* format;
    const char* text;
  };
  const Notice notices[] = {
      {"LinMag", "Main panel marker readout will be Impedance (ohms) and Admittance (mho)"},
      {"Real", "Main panel marker readout will be Resistance (ohms) and Conductance (mho)"},
      {"Imag", "Main panel marker readout will be Reactance (ohms) and Susceptance (mho)"},
  };
  for (const Notice& n : notices) {
    // LogMag switches the box off before each format, and must also clear it: setting a box that
    // is already checked sends no signal, and the second and third notices would not appear.
    Pick(D().ListParameters, "S22");
    Pick(D().ListGraphType, "LogMag");
    EXPECT_FALSE(D().Check2->isEnabled());
    Pick(D().ListGraphType, n.format);
    ASSERT_TRUE(D().Check2->isEnabled()) << n.format;
    ui.backend.Clear();
    D().Check2->setChecked(true);
    // An ASSERT, since the next line reads the first shown dialog and needs it to exist.
    ASSERT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{n.text});
    EXPECT_EQ(ui.backend.Shown()[0].title, "Display setup");
  }
}

TEST_F(DisplaySetUp, ReadoutChoiceIsAppliedPerGraphAndFilledBackSilently) {
  Edit(2, "S11", "Real", "U", "1");
  D().Check2->setChecked(true);
  D().ApplyDisplay->click();
  EXPECT_TRUE(Graphs().ConvertMarkerReadout(2));
  EXPECT_FALSE(Graphs().ConvertMarkerReadout(1));
  // Clears the notice from ticking the box by hand, so the check below sees just what the refills
  // show.
  ui.backend.Clear();
  Channel(1);
  EXPECT_FALSE(D().Check2->isChecked());
  Channel(2);
  EXPECT_TRUE(D().Check2->isChecked());
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  // The state refresh's fill leaves the box to the readout rule.
  D().Check2->setChecked(false);
  ShowChannelDisplaySettings(2);
  // Graph 2's stored choice is still true, as nothing was applied since; the box staying clear
  // shows that this fill does not copy it.
  EXPECT_FALSE(D().Check2->isChecked());
  EXPECT_TRUE(D().Check2->isEnabled());
}

// --- Autoscale ----------------------------------------------------------------------

TEST_F(DisplaySetUp, AutoscaleProposesFromTheShownTraceAndWritesOnlyThePosition) {
  Plan().NumPoints = 51;
  CorrectedData().PlanPoints = 51;  // swept
  Set(2, "S21", "LinMag", "U", 1, 0, 0);
  TraceState& t = Traces();
  // A ramp from 0.010 to 0.030 U. The range 0.020 gives 0.0024 per division, rounded to 0.002, and
  // the centre is 0.020; in mU that is 2.00 and 20.00.
  for (int i = 1; i <= 51; ++i) t.TraceData(2, i, 1) = 0.010 + 0.020 * (i - 1) / 50.0;
  t.TraceData(2, 52, 1) = 5;  // beyond the sweep's points
  Graphs().GraphYDivisions = 10;
  Channel(2);
  // The second press must propose the same, although the units box now reads mU. The record still
  // says U, and the trace values are in those units.
  for (int press = 0; press < 2; ++press) {
    D().SelectAutoscale->click();
    EXPECT_EQ(D().SensInput->text(), "2.00");
    EXPECT_EQ(D().REFinput->text(), "20.00");
    EXPECT_EQ(D().ListUnits->currentText(), "mU");
    EXPECT_EQ(D().ListRefPos->currentIndex(), 5);
  }
  const GraphSettings& s = Graphs().GraphSetup(2);
  // The position is stored at once, while units, scale and reference wait in the controls for
  // Apply.
  EXPECT_EQ(s.RefPosition, 5);
  EXPECT_EQ(s.Units, "U");
  EXPECT_EQ(s.Scale, 1);
  EXPECT_EQ(s.RefValue, 0);
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

// After a plan change, with the first points swept: the proposal comes from
// them, not from what the trace holds beyond; with none swept, nothing.
TEST_F(DisplaySetUp, AutoscaleReadsOnlyThePointsOfThePlanMeasured) {
  Plan().NumPoints = 51;
  Set(2, "S21", "LinMag", "U", 1, 0, 0);
  TraceState& t = Traces();
  // Points 1 to 26 run from 0.010 to 0.030 as before; the rest hold 5. Reading even one of those
  // would stretch the range and change the proposal.
  for (int i = 1; i <= 51; ++i) t.TraceData(2, i, 1) = i <= 26 ? 0.010 + 0.020 * (i - 1) / 25.0 : 5;
  Graphs().GraphYDivisions = 10;
  Channel(2);
  CorrectedData().PlanPoints = 26;
  D().SelectAutoscale->click();
  EXPECT_EQ(D().SensInput->text(), "2.00");
  EXPECT_EQ(D().ListUnits->currentText(), "mU");
  // A marker that the proposal would replace with 2.00, so its survival shows that a press with no
  // points measured does nothing.
  D().SensInput->setText("7");
  CorrectedData().PlanPoints = 0;
  D().SelectAutoscale->click();
  EXPECT_EQ(D().SensInput->text(), "7");
}

TEST_F(DisplaySetUp, AutoscaleOnAFlatTraceChangesNothing) {
  Plan().NumPoints = 51;
  CorrectedData().PlanPoints = 51;  // swept
  // Highest and lowest are equal, so there is no range to derive a scale from. The scale box and
  // the position, in both the list and the record, must keep their values.
  for (int i = 1; i <= 51; ++i) Traces().TraceData(1, i, 1) = -3;
  Channel(1);
  D().SensInput->setText("7");
  D().SelectAutoscale->click();
  EXPECT_EQ(D().SensInput->text(), "7");
  EXPECT_EQ(D().ListRefPos->currentIndex(), 4);
  EXPECT_EQ(Graphs().GraphSetup(1).RefPosition, 4);
}

// --- The "Display" button and Close ---------------------------------------------------

TEST_F(DisplaySetUp, ButtonPausesTimer1AndCloseOrTheCloseBoxGivesItBack) {
  const DisplayColourState& c = DisplayColours();
  // Both ways out are tried in turn on the same window, so the second pass also shows that it can
  // be opened again after being closed.
  for (bool closeBox : {false, true}) {
    // Started here so that the pause can be seen and the restart has something to give back.
    form->Timer1.start();
    form->SetDisplay->click();
    EXPECT_TRUE(D().isVisible());
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_EQ(BackColour(form->SetDisplay), c.ButtonActiveColour);
    if (closeBox)
      D().close();
    else
      D().CloseDisplayPara->click();
    EXPECT_FALSE(D().isVisible());
    EXPECT_TRUE(form->Timer1.isActive());
    EXPECT_EQ(BackColour(form->SetDisplay), c.ButtonColour);
    EXPECT_EQ(&DisplayParaWindow(), &D());  // hidden, not destroyed
  }
  // The dialog is shown without going through the modal seam, so the main window is not blocked
  // while it is open.
  EXPECT_TRUE(modal.empty());
}

}  // namespace
