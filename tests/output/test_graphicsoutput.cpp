// The main window's File > Print Graphics, Save Graphics and Add Graphics
// Label, Help > Users Guide and About, through the real menu actions:
// printing into a PDF (the scripted printer reply names the file) rendered
// with pdftoppm, saving with the label, the colours and pointer put back on
// every way out, and the label window's composing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graph/LabelGraphics.h"
#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/printpic.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "mainwindow/Form1.h"
#include "mainwindow/graphicsoutput.h"
#include "platform/clock.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "platform/runtime.h"
#include "program/logfile.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/output/output_support.h"
#include "tests/mainwindow/graph_window_reset.h"
#include "tests/qt_app.h"
#include "trace/trace.h"

namespace {

using output_test::Rgb;

namespace ui = platform::ui;
namespace fs = std::filesystem;

constexpr int kN = 101;

// A user's dark scheme, every slot apart from the print set.
constexpr std::array<OleColor, 10> kDarkScheme = {0x202020, 0x606060, 0x00FFFF, 0xFF00FF, 0xFFFFFF,
                                                  0xC0C0C0, 0x0000FF, 0x303030, 0x505050, 0x00A000};

std::array<OleColor, 10> Slots() {
  std::array<OleColor, 10> s{};
  for (int i = 1; i <= 10; ++i) s[static_cast<size_t>(i - 1)] = ColourSlot(i);
  return s;
}


// The smallest rectangle holding every pixel of a page that is not white;
// empty for a blank page.
QRect InkOf(const QImage& page) {
  int left = page.width(), right = -1, top = page.height(), bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      if (page.pixel(x, y) == qRgb(255, 255, 255)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class GraphicsOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::App();
    dir = output_test::ScratchFolder(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("KX52_DATA_DIR", dir.c_str(), 1);
    kxtest::ResetGraphWindowState();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    form = std::make_unique<Form1>();
    form->show();

    SweepPlanState& plan = Plan();
    plan.NumPoints = kN;
    plan.FreqStart = 1e6;
    plan.FreqStep = 1e7;
    plan.FreqStop = plan.FreqStart + (kN - 1) * plan.FreqStep;
    GraphState& graphs = Graphs();
    graphs.DisplayLayout = "one";
    GraphSettings& g = graphs.GraphSetup(1);
    g.Parameter = "S11";
    g.Format = "LogMag";
    g.Units = "dB";
    g.Scale = 10;
    g.RefValue = 0;
    g.RefPosition = 2;
    CorrectedDataState& c = CorrectedData();
    for (int n = 0; n < kN; ++n) {
      c.S11Re[static_cast<size_t>(n)] = 0.05 + 0.5 * n / kN;  // a rising match
      c.S11Im[static_cast<size_t>(n)] = 0;
    }
    for (int i = 1; i <= 10; ++i) ColourSlot(i) = kDarkScheme[static_cast<size_t>(i - 1)];
    RedrawGraphs(true);
  }
  void TearDown() override {
    form.reset();
    delete &LabelGraphicsWindow();
    ::unsetenv("KX52_DATA_DIR");
    fs::remove_all(dir);
  }

  void ShowLabel(const std::string& text) {
    LabelGraphics& label = LabelGraphicsWindow();
    label.Check3->setChecked(true);
    label.Text1->setText(QString::fromStdString(text));
  }

  // The page rendered by pdftoppm at 200 dpi, without smoothing, so that each
  // printed picture pixel covers a couple of page pixels whole; null when it
  // could not be made.
  QImage Render(const fs::path& pdf) {
    const fs::path stem = dir / (pdf.stem().string() + "-page");
    const std::string command =
        "pdftoppm -r 200 -aa no -aaVector no -png -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return Rgb(QImage(QString::fromStdString(stem.string() + ".png")));
  }

  // The picture as the file holds it, extracted by pdfimages.
  QImage Embedded(const fs::path& pdf) {
    const fs::path stem = dir / (pdf.stem().string() + "-image");
    const std::string command = "pdfimages -png '" + pdf.string() + "' '" + stem.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return Rgb(QImage(QString::fromStdString(stem.string() + "-000.png")));
  }

  ui::PrinterChoice ToPdf(const std::string& name) {
    ui::PrinterChoice c;
    c.outputFile = (dir / name).string();
    c.landscape = true;
    return c;
  }

  fs::path dir;
  std::unique_ptr<Form1> form;
  ui::ScriptedScope ui;
};

TEST_F(GraphicsOutput, PrintShowsGraphsAndLabelInTheSixteenColours) {
  if (std::system("pdftoppm -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
  const QImage screen = PicGraph().Image();
  ui.backend.AnswerPrinter(ToPdf("plain.pdf"));
  form->Printgraphics->trigger();
  ShowLabel("DUT 42 WWWWWWWW");
  ui.backend.AnswerPrinter(ToPdf("label.pdf"));
  form->Printgraphics->trigger();
  EXPECT_TRUE(ui.backend.ShownMessages().empty());

  const QImage plain = Render(dir / "plain.pdf");
  const QImage labelled = Render(dir / "label.pdf");
  ASSERT_FALSE(plain.isNull());
  ASSERT_EQ(plain.size(), labelled.size());

  // The picture in the file is the screen's in the sixteen colours, every
  // pixel exact: the print colour set's white, grid grey, trace blue and text
  // black, not the user's dark scheme.
  const QImage embedded = Embedded(dir / "plain.pdf");
  ASSERT_EQ(embedded.size(), screen.size());
  std::array<OleColor, 10> printSet{};
  std::copy(kDefaultColours.begin(), kDefaultColours.end(), printSet.begin());
  const std::set<QRgb> sixteen(kStandardColours.begin(), kStandardColours.end());
  std::set<QRgb> used;
  for (int y = 0; y < embedded.height(); ++y)
    for (int x = 0; x < embedded.width(); ++x) used.insert(embedded.pixel(x, y));
  for (const QRgb c : used) EXPECT_TRUE(sixteen.count(c)) << std::hex << c;
  for (const int slot : {1, 2, 3, 5})
    EXPECT_TRUE(used.count(platform::OleToRgb(printSet[static_cast<size_t>(slot - 1)]))) << slot;

  // On the page: across most of its width, the top edge h printer pixels
  // down (h at 1200 dpi, rendered at 200 dpi).
  const QRect ink = InkOf(plain);
  const int left = ink.left(), right = ink.right(), top = ink.top();
  ASSERT_FALSE(ink.isEmpty()) << "an empty page";
  EXPECT_GT(right - left, 0.75 * plain.width());
  EXPECT_GE(top, screen.height() * 200.0 / 1200.0 - 1);

  // The label is what differs, along the top edge of the picture.
  int diffTop = labelled.height(), diffBottom = -1;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != labelled.pixel(x, y)) {
        diffTop = std::min(diffTop, y);
        diffBottom = std::max(diffBottom, y);
      }
  ASSERT_GE(diffBottom, 0) << "no label on the print";
  const double scale = double(right - left + 1) / screen.width();
  EXPECT_LE(diffBottom - top, 30 * scale);
  if (const char* look = std::getenv("KX_LOOK_DIR")) {
    labelled.save(QString::fromStdString((fs::path(look) / "print-page.png").string()));
    fs::copy_file(dir / "label.pdf", fs::path(look) / "print.pdf", fs::copy_options::overwrite_existing);
  }

  // The screen has its own colours again and no label.
  EXPECT_EQ(Slots(), kDarkScheme);
  EXPECT_EQ(Rgb(PicGraph().Image()), Rgb(screen));
  EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
}

struct PaperCase {
  const char* label;
  double widthPt, heightPt;  // portrait
  bool landscape;
};

class PrintPaper : public GraphicsOutput, public ::testing::WithParamInterface<PaperCase> {};

// The paper and orientation of the dialog reach the page, and the picture of
// a full-screen window (1500 x 688 pixels) is enlarged across the page. The
// whole-number factor m = round(HR / w) with the fill f leaves at worst
// f * m / (m + 0.5) of the width, 0.76 for m = 2 and more for larger m.
TEST_P(PrintPaper, PictureSpansThePrintableWidth) {
  if (std::system("pdftoppm -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
  const PaperCase& c = GetParam();
  PicGraph().Resize(1500, 688);
  RedrawGraphs(true);
  ui::PrinterChoice choice = ToPdf(std::string(c.label) + ".pdf");
  choice.paperWidthPt = c.widthPt;
  choice.paperHeightPt = c.heightPt;
  choice.landscape = c.landscape;
  ui.backend.AnswerPrinter(choice);
  form->Printgraphics->trigger();
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
  const QImage page = Render(dir / (std::string(c.label) + ".pdf"));
  ASSERT_FALSE(page.isNull());
  // 200 dpi: a point is 200 / 72 pixels.
  const double across = (c.landscape ? c.heightPt : c.widthPt) * 200 / 72;
  const double down = (c.landscape ? c.widthPt : c.heightPt) * 200 / 72;
  EXPECT_NEAR(page.width(), across, 2);
  EXPECT_NEAR(page.height(), down, 2);
  const QRect ink = InkOf(page);
  const int left = ink.left(), right = ink.right(), top = ink.top(), bottom = ink.bottom();
  ASSERT_FALSE(ink.isEmpty()) << "an empty page";
  EXPECT_GT(right - left + 1, 0.76 * 0.9 * page.width()) << "margins take at most a tenth";
  EXPECT_LT(right, page.width() - 1);
  EXPECT_LT(bottom, page.height() - 1);
  // The aspect of the picture is kept.
  EXPECT_NEAR(double(right - left + 1) / (bottom - top + 1), 1500.0 / 688, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, PrintPaper,
    ::testing::Values(PaperCase{"A4Portrait", 595.28, 841.89, false},
                      PaperCase{"A4Landscape", 595.28, 841.89, true},
                      PaperCase{"LetterPortrait", 612, 792, false},
                      PaperCase{"LetterLandscape", 612, 792, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GraphicsOutput, PrintWithTheFlagClearUsesTheScreenColours) {
  if (std::system("pdfimages -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdfimages is missing";
  DisplayColours().PrintWithDefaultColours = false;
  ui.backend.AnswerPrinter(ToPdf("screen.pdf"));
  form->Printgraphics->trigger();
  EXPECT_EQ(Slots(), kDarkScheme);
  const QImage embedded = Embedded(dir / "screen.pdf");
  ASSERT_FALSE(embedded.isNull());
  // The dark grey background 0x202020 is nearest to black of the sixteen;
  // the trace 0x00FFFF (red and green full) is yellow.
  EXPECT_EQ(embedded.pixel(embedded.width() - 2, embedded.height() - 2), qRgb(0, 0, 0));
  std::set<QRgb> used;
  for (int y = 0; y < embedded.height(); ++y)
    for (int x = 0; x < embedded.width(); ++x) used.insert(embedded.pixel(x, y));
  EXPECT_TRUE(used.count(qRgb(255, 255, 0)));
  const std::set<QRgb> sixteen(kStandardColours.begin(), kStandardColours.end());
  for (const QRgb c : used) EXPECT_TRUE(sixteen.count(c)) << std::hex << c;
}

TEST_F(GraphicsOutput, CancelLeavesEverySlotAsItWas) {
  for (const bool defaults : {true, false}) {
    DisplayColours().PrintWithDefaultColours = defaults;
    const QImage screen = Rgb(PicGraph().Image());
    ui.backend.AnswerPrinter(std::nullopt);
    form->Printgraphics->trigger();
    EXPECT_EQ(Slots(), kDarkScheme) << defaults;
    EXPECT_EQ(Rgb(PicGraph().Image()), screen) << defaults;
    EXPECT_EQ(ui.backend.MousePointer(), ui::vbDefault);
  }
  EXPECT_TRUE(ui.backend.ShownMessages().empty());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(GraphicsOutput, PrintThatFailsAfterTheDialogIsReported) {
  ui.backend.AnswerPrinter(ToPdf("no/such/folder/x.pdf"));
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->Printgraphics->trigger();
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  const ui::ShownDialog& box = ui.backend.Shown()[1];
  EXPECT_EQ(box.title, "Print Graphics");
  EXPECT_EQ(box.style & 0x70, ui::vbExclamation);
  EXPECT_NE(box.prompt.find("x.pdf"), std::string::npos) << box.prompt;
  EXPECT_EQ(Slots(), kDarkScheme);
  // The busy pointer while printing, then the one the command found.
  EXPECT_EQ(ui.backend.PointerChanges(), (std::vector<int>{ui::vbHourglass, ui::vbDefault}));
}

TEST_F(GraphicsOutput, SaveWritesThePictureWithItsLabel) {
  const QImage screen = Rgb(PicGraph().Image());
  ShowLabel("Saved label");
  const fs::path file = dir / "graph.png";
  const fs::path workingFolder = fs::current_path();
  ui.backend.AnswerSaveFile(file.string());
  form->SaveGraphics->trigger();
  EXPECT_EQ(fs::current_path(), workingFolder);
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  const ui::FileDialogOptions& o = ui.backend.Shown()[0].file;
  EXPECT_EQ(o.filter, "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|GIF_files(*.gif)|*.gif|"
                      "TIF_files(*.tif)|*.tif|JPEG_files(*.jpg)|*.jpg|");
  EXPECT_EQ(o.filterIndex, 5);
  EXPECT_TRUE(o.overwritePrompt);
  EXPECT_EQ(fs::path(o.initialDir), fs::path(dir.string()));

  const QImage saved = Rgb(QImage(QString::fromStdString(file.string())));
  if (const char* look = std::getenv("KX_LOOK_DIR")) saved.save(QString::fromStdString((fs::path(look) / "saved.png").string()));
  ASSERT_EQ(saved.size(), screen.size());
  // The label differs from the screen along the top edge only.
  int diffBottom = -1;
  for (int y = 0; y < saved.height(); ++y)
    for (int x = 0; x < saved.width(); ++x)
      if (saved.pixel(x, y) != screen.pixel(x, y)) diffBottom = std::max(diffBottom, y);
  ASSERT_GE(diffBottom, 0) << "no label in the file";
  EXPECT_LT(diffBottom, 30);
  // Redrawn afterwards: the screen has no label.
  EXPECT_EQ(Rgb(PicGraph().Image()), screen);
}

struct SaveFailure {
  const char* label;
  const char* name;
  const char* says;
};
class SaveFailures : public GraphicsOutput, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFailures, AreReported) {
  ui.backend.AnswerSaveFile((dir / GetParam().name).string());
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->SaveGraphics->trigger();
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  const ui::ShownDialog& box = ui.backend.Shown()[1];
  EXPECT_EQ(box.title, "Save Graphics");
  EXPECT_EQ(box.style & 0x70, ui::vbExclamation);
  EXPECT_NE(box.prompt.find(GetParam().says), std::string::npos) << box.prompt;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveFailures,
    ::testing::Values(SaveFailure{"UnknownExtension", "graph.xyz", "Unknown Image Format"},
                      SaveFailure{"MissingFolder", "gone/graph.png", "File Not Found"}),
    [](const auto& info) { return std::string(info.param.label); });

// A name typed without an extension is saved in the format of the filter
// entry left chosen (the JPEG one unless the user picks another).
struct ChosenFormat {
  const char* label;
  int filter;  // 0: the one preselected
  const char* extension;
  const char* format;  // as Qt's reader names it
};
class NameWithoutExtension : public GraphicsOutput,
                             public ::testing::WithParamInterface<ChosenFormat> {};

TEST_P(NameWithoutExtension, TakesTheChosenFiltersFormat) {
  const ChosenFormat& r = GetParam();
  ui.backend.AnswerSaveFile((dir / "pic1").string(), r.filter);
  form->SaveGraphics->trigger();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "pic1"));
  const fs::path file = dir / (std::string("pic1.") + r.extension);
  QImageReader reader(QString::fromStdString(file.string()));
  EXPECT_EQ(reader.format().toStdString(), r.format);
  EXPECT_EQ(reader.read().size(), PicGraph().Image().size());

  // Saved again under the same bare name: asked before the file is replaced.
  const auto before = fs::last_write_time(file);
  ui.backend.AnswerSaveFile((dir / "pic1").string(), r.filter);
  ui.backend.AnswerMsgBox(ui::vbNo);
  ui.backend.AnswerSaveFile(std::nullopt);
  form->SaveGraphics->trigger();
  EXPECT_EQ(ui.backend.ShownMessages().size(), 1u);
  EXPECT_EQ(fs::last_write_time(file), before);
}

INSTANTIATE_TEST_SUITE_P(Filters, NameWithoutExtension,
                         ::testing::Values(ChosenFormat{"Preselected", 0, "jpg", "jpeg"},
                                           ChosenFormat{"Png", 2, "png", "png"},
                                           ChosenFormat{"Bitmap", 1, "bmp", "bmp"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GraphicsOutput, SaveCancelledDoesNothing) {
  const QImage screen = Rgb(PicGraph().Image());
  ui.backend.AnswerSaveFile(std::nullopt);
  form->SaveGraphics->trigger();
  EXPECT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(GraphicsOutput, LabelWindowLoadsBlankAndHidesOnClose) {
  LabelGraphics& label = LabelGraphicsWindow();
  for (QCheckBox* box : {label.Check1, label.Check2, label.Check3}) EXPECT_FALSE(box->isChecked());
  ASSERT_EQ(label.LabList->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(label.LabList->itemText(i), " ");
  EXPECT_EQ(label.LabList->currentIndex(), 0);

  form->UserLabel->trigger();
  EXPECT_TRUE(label.isVisible());
  label.close();  // the close box
  EXPECT_FALSE(label.isVisible());
  EXPECT_EQ(&LabelGraphicsWindow(), &label);
  form->UserLabel->trigger();
  label.Command2->click();
  EXPECT_FALSE(label.isVisible());
}

struct ComposeCase {
  const char* label;
  bool status, date;
  std::string want;  // "<date>" stands for today
};
class LabelCompose : public GraphicsOutput, public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(LabelCompose, TextFromLabelStatusAndDate) {
  const ComposeCase& c = GetParam();
  form->SetPanelText(3, "S11 Cal");
  form->SetPanelText(4, "P1 Level: -10dBm");
  form->SetPanelText(5, "Sweep Off");
  LabelGraphics& label = LabelGraphicsWindow();
  label.Check2->setChecked(c.status);
  label.Check1->setChecked(c.date);
  label.LabList->setEditText("Filter A");
  label.Command1->click();
  std::string want = c.want;
  if (const size_t at = want.find("<date>"); at != std::string::npos)
    want.replace(at, 6, rt::DateText());
  EXPECT_EQ(label.Text1->text().toStdString(), want);
  // The preview shows the label's start, however long the line.
  EXPECT_EQ(label.Text1->cursorPosition(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, LabelCompose,
    ::testing::Values(
        ComposeCase{"Neither", false, false, "Filter A"},
        ComposeCase{"Status", true, false, "Filter A  (S11 Cal  P1 Level: -10dBm  Sweep Off)"},
        ComposeCase{"Date", false, true, "Filter A  (<date>)"},
        ComposeCase{"Both", true, true,
                    "Filter A  (S11 Cal  P1 Level: -10dBm  Sweep Off  <date>)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GraphicsOutput, AddMovesTheHighestMatchToTheTop) {
  LabelGraphics& label = LabelGraphicsWindow();
  auto add = [&](const char* text) {
    label.LabList->setEditText(text);
    label.Command1->click();
  };
  auto list = [&] {
    std::array<std::string, 5> out;
    for (int i = 0; i < 5; ++i) out[static_cast<size_t>(i)] = label.LabList->itemText(i).toStdString();
    return out;
  };
  add(" ");  // onto five blanks: unchanged
  EXPECT_EQ(list(), (std::array<std::string, 5>{" ", " ", " ", " ", " "}));
  add("a");
  add("b");
  add("c");
  add("a");
  EXPECT_EQ(list(), (std::array<std::string, 5>{"a", "c", "b", " ", " "}));
  add("d");
  add("e");
  add("f");  // full: the oldest goes
  EXPECT_EQ(list(), (std::array<std::string, 5>{"f", "e", "d", "a", "c"}));
  EXPECT_EQ(Graphs().UserLabels, list());
  EXPECT_EQ(label.LabList->currentIndex(), 0);
  // Several matches: the highest one moves, the others stay.
  Graphs().UserLabels = {"x", "y", "x", "z", "x"};
  add("x");
  EXPECT_EQ(list(), (std::array<std::string, 5>{"x", "x", "y", "x", "z"}));
  add("A");  // letter case counts
  EXPECT_EQ(list()[0], "A");
  EXPECT_EQ(list()[1], "x");
}

TEST_F(GraphicsOutput, AboutShowsTheVersion) {
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->About->trigger();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  const ui::ShownDialog& box = ui.backend.Shown()[0];
  EXPECT_EQ(box.title, "ZID Idirazu");
  EXPECT_EQ(box.style, ui::vbOKOnly + ui::vbInformation);
  EXPECT_EQ(box.prompt, "KX52-86-17R ZID Idirazu\nV2.0 Jul 21\n\n");
}

TEST_F(GraphicsOutput, UsersGuideOpensTheManualOrSaysItIsMissing) {
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->UsersGuide->trigger();
  ASSERT_EQ(ui.backend.ShownMessages().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].title, "Users Manual");
  EXPECT_NE(ui.backend.ShownMessages()[0].find("UsersManual.pdf"), std::string::npos);
  EXPECT_TRUE(ui.backend.OpenedDocuments().empty());

  std::ofstream(dir / "UsersManual.pdf") << "%PDF-1.4\n";
  form->UsersGuide->trigger();
  EXPECT_EQ(ui.backend.OpenedDocuments(), std::vector<std::string>{(dir / "UsersManual.pdf").string()});
}

}  // namespace
