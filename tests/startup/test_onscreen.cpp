// The program on a real X server (Xvfb, a 1024 x 768 screen), started on the
// simulator's factory instrument as a user starts it: what the screen shows
// after an on-graph edit, a caption drag and Autoscale once Display Set Up
// applies again; the colour scheme's pixels on the bars; the colour picker's
// starting colour on every slot; Re-Start's first redraw; every notice
// painted on the screen when its showing returns; a saved GIF
// against the PNG of the same picture; and every registered window on the
// small screen; long message boxes and the other dialogs Qt builds whole on
// the screen; Escape, the close box and Close ending every window alike.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graph/Colours.h"
#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/notices.h"
#include "mainwindow/windowregistry.h"
#include "markers/MarkersSet.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles/comparedata.h"
#include "platform/clock.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/picture.h"
#include "platform/picturebox_qt.h"
#include "platform/runtime.h"
#include "platform/ui_qt.h"
#include "program/shipped.h"
#include "startup_fixture.h"
#include "xclose.h"
#include "state/markerstate.h"
#include "support/democals.h"
#include "sweep/sweeploops.h"
#include "tests/mainwindow/mouse_events.h"

namespace startuptest {
namespace {

using mainwindow_test::Mouse;

void Pump() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class OnScreen : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on a real X server";
  }
  void TearDown() override {
    platform::controls::ModalWindowHost().ShowModal = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != form.get() && w->isVisible()) w->hide();
    StartupTest::TearDown();
  }

  // The factory instrument, started as a user starts the program: its
  // calibration downloaded and restored, the main window shown.
  Form1& Start() {
    simulator::Instrument& inst = UseSimulator().instrument();
    simulator::MakeFactoryInstrument(
        inst, ReadFile(fs::path(KX_BINARY_DIR) / "data" / "Support" /
                       demodata::kSimulatorFactoryCalFile));
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
    Form1& f = MakeForm(false);
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    ui.backend.Clear();
    Pump();
    return f;
  }

  // START, one whole sweep drawn, STOP.
  bool OneSweep() {
    bool completed = false;
    long pumps = 0;
    ui.backend.onDoEvents = [&] {
      ++pumps;
      if (Sweep().SweepDrawPos >= Plan().NumPoints && pumps > 100) completed = true;
      if (completed || pumps > 3000000) form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    ui.backend.onDoEvents = nullptr;
    Pump();
    return completed;
  }

  static QRgb MostCommon(const QImage& image) {
    std::map<QRgb, int> n;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++n[image.pixel(x, y)];
    return std::max_element(n.begin(), n.end(), [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
  }
  // What the X server shows where the widget lies.
  static QImage OnScreenPixels(QWidget& w) {
    Pump();
    const QPoint at = w.mapToGlobal(QPoint(0, 0));
    return w.screen()->grabWindow(0, at.x(), at.y(), w.width(), w.height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  static QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  static QRgb Rgb(OleColor c) { return platform::controls::ScreenColour(c).rgb() | 0xFF000000u; }
};

// ------------------------------------------------------- Display after edits

struct GraphValues {
  double scale, refValue;
  int refPosition;
  std::string units;
  bool operator==(const GraphValues&) const = default;
};
GraphValues Graph1() {
  const GraphSettings& s = Graphs().GraphSetup(1);
  return {s.Scale, s.RefValue, s.RefPosition, s.Units};
}
std::ostream& operator<<(std::ostream& o, const GraphValues& v) {
  return o << v.scale << " " << v.units << "/div, ref " << v.refValue << " at " << v.refPosition;
}

enum class Change { OnGraphScaleEdit, ScaleCaptionDrag, Autoscale };
class DisplayAfter : public OnScreen, public ::testing::WithParamInterface<Change> {};

// Display Set Up was opened and closed first, so its controls hold graph 1
// as it was; the graph then changes by the user's hand elsewhere, and
// Display with a plain Apply must change no graph.
TEST_P(DisplayAfter, ApplyWithNoEditKeepsTheGraph) {
  Form1& f = Start();
  DisplayPara& d = DisplayParaWindow();
  f.SetDisplay->click();
  Pump();
  ASSERT_TRUE(d.isVisible());
  d.CloseDisplayPara->click();
  Graphs().GraphSetup(1).ActiveChannel = true;
  RedrawGraphs(true);
  Pump();
  const GraphValues before = Graph1();
  GraphSettings& g = Graphs().GraphSetup(1);

  switch (GetParam()) {
    case Change::OnGraphScaleEdit: {
      // Right click on the scale caption, type 2, click the graph.
      const QPointF caption(g.ScaleCaptionX, g.ScaleCaptionY);
      QTimer::singleShot(0, [&] {
        QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
        QApplication::sendEvent(f.PicGraph, &two);
        Mouse(f.PicGraph, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
        Mouse(f.PicGraph, QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});
      });
      Mouse(f.PicGraph, QEvent::MouseButtonPress, Qt::RightButton, caption);
      ASSERT_FALSE(CaptionEditor().CaptionEditActive);
      // The digit typed over the first one: "20.0 dB/DIV".
      ASSERT_DOUBLE_EQ(g.Scale, 2 * before.scale) << g.ScaleCaption;
      break;
    }
    case Change::ScaleCaptionDrag: {
      // The scale caption dragged upwards by steps of its reach.
      const QPointF at(g.ScaleCaptionX, g.ScaleCaptionY);
      Mouse(f.PicGraph, QEvent::MouseButtonPress, Qt::LeftButton, at);
      for (int k = 1; k <= 4; ++k)
        Mouse(f.PicGraph, QEvent::MouseMove, Qt::LeftButton, at - QPointF(0, 12.0 * k));
      Mouse(f.PicGraph, QEvent::MouseButtonRelease, Qt::LeftButton, at - QPointF(0, 48));
      ASSERT_NE(g.Scale, before.scale);
      break;
    }
    case Change::Autoscale:
      // Autoscale on a measured trace, and Apply: the graph takes the proposal.
      ASSERT_TRUE(OneSweep());
      f.SetDisplay->click();
      d.SelectAutoscale->click();
      d.ApplyDisplay->click();
      d.CloseDisplayPara->click();
      ASSERT_FALSE(Graph1() == before) << "the trace was flat";
      break;
  }
  Pump();
  const GraphValues changed = Graph1();
  f.SetDisplay->click();
  Pump();
  EXPECT_EQ(rt::Val(d.SensInput->text().toStdString()), changed.scale);
  EXPECT_EQ(rt::Val(d.REFinput->text().toStdString()), changed.refValue);
  d.ApplyDisplay->click();
  EXPECT_EQ(Graph1(), changed);
  d.CloseDisplayPara->click();
}

// The on-graph edit while Display Set Up stays open beside the graphs.
TEST_F(OnScreen, OnGraphEditWhileDisplayIsOpenIsNotUndoneByApply) {
  Form1& f = Start();
  DisplayPara& d = DisplayParaWindow();
  f.SetDisplay->click();
  Pump();
  GraphSettings& g = Graphs().GraphSetup(1);
  const QPointF caption(g.RefCaptionX, g.RefCaptionY);
  QTimer::singleShot(0, [&] {
    for (const char* key : {"-", "7", "\r"}) {
      QKeyEvent e(QEvent::KeyPress, key[0] == '\r' ? Qt::Key_Return : 0, Qt::NoModifier, key);
      QApplication::sendEvent(f.PicGraph, &e);
    }
  });
  const double before = g.RefValue;
  Mouse(f.PicGraph, QEvent::MouseButtonPress, Qt::RightButton, caption);
  const double edited = g.RefValue;
  ASSERT_NE(edited, before);
  EXPECT_EQ(rt::Val(d.REFinput->text().toStdString()), edited);
  d.ApplyDisplay->click();
  EXPECT_EQ(g.RefValue, edited);
  d.CloseDisplayPara->click();
}

INSTANTIATE_TEST_SUITE_P(Changes, DisplayAfter,
                         ::testing::Values(Change::OnGraphScaleEdit, Change::ScaleCaptionDrag,
                                           Change::Autoscale),
                         [](const auto& info) {
                           switch (info.param) {
                             case Change::OnGraphScaleEdit: return std::string("OnGraphScaleEdit");
                             case Change::ScaleCaptionDrag: return std::string("ScaleCaptionDrag");
                             default: return std::string("Autoscale");
                           }
                         });

// ------------------------------------------------------------ colour scheme

// A dark scheme picked on the Colours window leaves the menu bar and the
// status bar as they were, pixel for pixel, while the frames beside them
// take it.
TEST_F(OnScreen, SchemeLeavesTheMenuAndStatusBarsTheirOwnColours) {
  Form1& f = Start();
  QMenuBar* menu = f.menuBar();
  QStatusBar* status = f.findChild<QStatusBar*>();
  ASSERT_TRUE(menu && status);
  const QImage menuBefore = OnScreenPixels(*menu), statusBefore = OnScreenPixels(*status);

  f.findChild<QAction*>("SetColour")->trigger();
  Pump();
  Colours& c = ColoursWindow();
  ASSERT_TRUE(c.isVisible());
  constexpr OleColor kDarkBack = 0x203040, kDarkButton = 0x506070;
  ui.backend.AnswerColour(kDarkBack);
  Mouse(c.Picture(8), QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
  ui.backend.AnswerColour(kDarkButton);
  Mouse(c.Picture(9), QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
  ASSERT_EQ(DisplayColours().BackgroundColour, kDarkBack);
  c.Command2->click();
  Pump();

  // The scheme is on screen: the main window's own background, between the
  // graph picture and the frames below it.
  const QImage window = OnScreenPixels(f);
  const QPoint free = f.PicGraph->geometry().bottomLeft() + QPoint(2, 4);
  EXPECT_EQ(window.pixel(f.PicGraph->mapTo(&f, QPoint(2, f.PicGraph->height() + 4))),
            Rgb(kDarkBack)) << free.x() << "," << free.y();
  if (const char* dir = std::getenv("KX_SCREENSHOTS")) window.save(QString(dir) + "/scheme.png");

  const QImage menuAfter = OnScreenPixels(*menu), statusAfter = OnScreenPixels(*status);
  EXPECT_TRUE(menuAfter == menuBefore) << "the menu bar took the scheme";
  EXPECT_TRUE(statusAfter == statusBefore) << "the status bar took the scheme";
  EXPECT_NE(MostCommon(menuAfter), Rgb(kDarkBack));
  EXPECT_NE(MostCommon(statusAfter), Rgb(kDarkBack));
}

// Every swatch: the picker opens on the colour the swatch shows, a system
// colour (the default general background 0x80000005) as the desktop shows it.
TEST_F(OnScreen, PickerOpensOnTheColourEverySwatchShows) {
  Form1& f = Start();
  ColourSlot(1) = 0x00123456;
  ColourSlot(5) = static_cast<OleColor>(0x80000008);  // the window text colour
  ColourSlot(8) = static_cast<OleColor>(0x80000005);
  f.findChild<QAction*>("SetColour")->trigger();
  Colours& c = ColoursWindow();
  c.ColourFormUpdate();
  // A window just shown paints when the X server has mapped it; a loaded
  // machine takes a while. Slot 1's colour is the test's own: once the
  // screen shows it the window has painted.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    const QImage first = OnScreenPixels(*c.Picture(1));
    if (first.pixel(first.width() / 2, first.height() / 2) == Rgb(0x00123456)) break;
  }
  for (int slot = 1; slot <= 10; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    ColourSwatch* swatch = c.Picture(slot);
    const QImage shown = OnScreenPixels(*swatch);
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    ui.backend.AnswerColour(std::nullopt);  // cancelled: nothing changes
    const size_t before = ui.backend.Shown().size();
    Mouse(swatch, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
    ASSERT_EQ(ui.backend.Shown().size(), before + 1);
    const ui::ShownDialog& pick = ui.backend.Shown().back();
    ASSERT_EQ(pick.kind, ui::ShownDialog::Colour);
    const int32_t initial = pick.style;  // 0x00BBGGRR
    EXPECT_EQ(qRgb(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF),
              centre | 0xFF000000u);
  }
  EXPECT_EQ(ColourSlot(8), static_cast<OleColor>(0x80000005));
  c.Command2->click();
}

// ------------------------------------------------------------------ Re-Start

// The pictures the graph picture paints on screen while it runs.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget& picture) : picture_(picture) { picture.installEventFilter(this); }
  ~PaintRecorder() override { picture_.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (on && e->type() == QEvent::Paint)
      shown.push_back(static_cast<platform::PictureBoxWidget&>(picture_).Shown().copy());
    return false;
  }
  bool on = false;
  std::vector<QImage> shown;

 private:
  QWidget& picture_;
};

class ReStartPicture : public OnScreen, public ::testing::WithParamInterface<bool> {};

// The state the program saved is what Re-Start restores. Until it is
// restored the screen keeps the picture it had; no picture of the default
// settings ("S11 LogMag" from 0.3 MHz) comes between, with the sweep
// running at the command or off.
TEST_P(ReStartPicture, ScreenShowsOnlyTheRestoredState) {
  const bool duringSweep = GetParam();
  Form1& f = Start();
  GraphState& graphs = Graphs();
  graphs.DisplayLayout = "one";
  GraphSettings& g = graphs.GraphSetup(1);
  g.Format = "Phase";
  g.Units = "deg";
  g.Scale = 30;
  RedrawGraphs(true);
  MainServices().SaveDefaultCal();
  Pump();
  const std::string layout = graphs.DisplayLayout;
  const double start = Plan().FreqStart;
  ASSERT_NE(start, 300e3);

  auto& picture = static_cast<platform::PictureBoxWidget&>(*f.PicGraph);
  QImage before = picture.Shown().copy();
  PaintRecorder paints(picture);
  // Confirmed during a sweep, the Re-Start waits for the loop to end; the
  // start-up begins over the picture the loop left.
  SweepHostHooks& host = SweepHost();
  const auto restart = host.RestartProgram;
  host.RestartProgram = [&] {
    before = picture.Shown().copy();
    paints.on = true;
    restart();
    paints.on = false;
  };
  ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
  // The program's DoEvents lets the window system paint, as the desktop's does.
  long pumps = 0;
  bool restarted = false;
  ui.backend.onDoEvents = [&] {
    ++pumps;
    QApplication::processEvents();
    if (duringSweep && pumps == 200 && !restarted) {
      restarted = true;
      f.ReStart->trigger();
      EXPECT_TRUE(Sweep().RestartRequested) << "the start-up ran under the sweep loop";
    }
  };
  if (duringSweep) {
    f.StartMeasurement->click();
    ASSERT_TRUE(restarted);
  } else {
    paints.on = true;
    f.ReStart->trigger();
    paints.on = false;
  }
  ui.backend.onDoEvents = nullptr;
  host.RestartProgram = restart;
  ASSERT_FALSE(paints.shown.empty()) << "nothing painted during the Re-Start";
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(graphs.DisplayLayout, layout);
  EXPECT_EQ(g.Format, "Phase");
  EXPECT_EQ(Plan().FreqStart, start);
  Pump();
  const QImage after = picture.Shown().copy();
  EXPECT_TRUE(after == picture.Surface().Image()) << "the restored picture is on screen";
  int k = 0;
  for (const QImage& shown : paints.shown) {
    ++k;
    EXPECT_TRUE(shown == before || shown == after) << "paint " << k << " of " << paints.shown.size();
  }
  if (const char* dir = std::getenv("KX_SCREENSHOTS"))
    for (size_t j = 0; j < paints.shown.size(); ++j)
      paints.shown[j].save(QString("%1/restart%2_%3.png").arg(dir).arg(duringSweep).arg(j));
}

INSTANTIATE_TEST_SUITE_P(Sweep, ReStartPicture, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "DuringASweep" : "SweepOff");
});

// Re-Start's "Initialising" notice is painted on the screen by the time the
// start-up goes on to its blocking steps: its own background and its text,
// not the black of a window the X server has mapped and nobody painted.
TEST_F(OnScreen, InitialisingNoticePaintsBeforeTheStartUpBlocks) {
  Form1& f = Start();
  EEPROMdataWindow& notice = EEPROMdata();
  std::optional<QImage> seen;
  ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
  ui.backend.onDoEvents = [&] {
    if (seen || !notice.isVisible()) return;
    const QPoint at = notice.mapToGlobal(QPoint(0, 0));
    seen = notice.screen()->grabWindow(0, at.x(), at.y(), notice.width(), notice.height())
               .toImage().convertToFormat(QImage::Format_RGB32);
  };
  f.ReStart->trigger();
  ui.backend.onDoEvents = nullptr;
  ASSERT_TRUE(seen) << "the notice was never up while the start-up ran";
  if (const char* dir = std::getenv("KX_SCREENSHOTS")) seen->save(QString(dir) + "/initialising.png");
  EXPECT_EQ(MostCommon(*seen), notice.palette().window().color().rgb() | 0xFF000000u);
  // The label's text: pixels of the text colour.
  const QRgb text = notice.palette().windowText().color().rgb() | 0xFF000000u;
  int textPixels = 0;
  for (int y = 0; y < seen->height(); ++y)
    for (int x = 0; x < seen->width(); ++x) textPixels += seen->pixel(x, y) == text;
  EXPECT_GT(textPixels, 20);
}

// Every notice, shown the ways the program shows it (show(), as the sweep
// controls and the enhancement Apply do; setVisible, as Synthan's data load
// does; and Form1's own), is painted on the screen by the time the showing
// returns: the work it announces blocks the window thread next. Also when
// it is shown again at once after a hide, before the X server has told of
// the unmap. Every notice the registry holds is in the table walked here.
TEST_F(OnScreen, EveryNoticeIsPaintedWhenItsShowingReturns) {
  Start();
  std::set<std::string> tabled;
  for (const NoticeEntry& entry : NoticeWindows()) tabled.insert(entry.name);
  windows::WindowRegistry().ForEachWindow([&](const windows::Window& w, QWidget& window) {
    if (dynamic_cast<Notice*>(&window)) EXPECT_TRUE(tabled.count(w.name)) << w.name << " is not tabled";
  });
  const std::pair<const char*, std::function<void(Notice&)>> kWays[] = {
      {"show", [](Notice& n) { n.show(); }},
      {"setVisible", [](Notice& n) { n.setVisible(true); }},
      {"ShowPainted", [](Notice& n) { ui::ShowPainted(n); }},
  };
  for (const NoticeEntry& entry : NoticeWindows()) {
    Notice& notice = entry.window();
    for (const auto& [way, show] : kWays)
      for (const bool justHidden : {false, true}) {
        SCOPED_TRACE(std::string(entry.name) + " by " + way + (justHidden ? ", just hidden" : ""));
        if (justHidden) {
          show(notice);
          notice.hide();
        } else {
          notice.hide();
          Pump();
        }
        show(notice);
        // No event runs before the grab, as none runs while the work goes on.
        const QPoint at = notice.mapToGlobal(QPoint(0, 0));
        const QImage seen = notice.screen()->grabWindow(0, at.x(), at.y(), notice.width(), notice.height())
                                .toImage().convertToFormat(QImage::Format_RGB32);
        if (const char* dir = std::getenv("KX_SCREENSHOTS"))
          seen.save(QString("%1/notice_%2_%3_%4.png").arg(dir, entry.name, way).arg(justHidden));
        // What the screen shows is the notice as it paints itself.
        const QImage own = notice.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(own.size(), seen.size());
        int differ = 0;
        for (int y = 0; y < seen.height(); ++y)
          for (int x = 0; x < seen.width(); ++x) differ += seen.pixel(x, y) != own.pixel(x, y);
        EXPECT_EQ(differ, 0);
      }
    notice.hide();
  }
}

// A window the X server never shows (kept off the screen) holds its
// showing for the bound, not for ever.
TEST_F(OnScreen, AWindowNeverExposedHoldsItsShowingOnlyForTheBound) {
  QWidget never;
  never.setAttribute(Qt::WA_DontShowOnScreen);
  never.resize(200, 80);
  const uint32_t before = platform::clock::Now();
  ui::ShowPainted(never);
  const uint32_t waited = platform::clock::Elapsed(before);
  EXPECT_TRUE(never.isVisible());
  EXPECT_GE(waited, ui::kPaintWaitMs);
  // Within a slice of the wait (10 ms) and the clock's own steps.
  EXPECT_LT(waited, ui::kPaintWaitMs + 50);
}

// ------------------------------------------------------------- GIF and PNG

// File > Save Graphics of one picture with a measured trace and markers, as
// PNG (lossless) and GIF: the GIF keeps white, black and every standard
// colour exactly, and every colour a thousandth of the picture shows; any
// other pixel takes the nearest colour of the GIF's own palette.
TEST_F(OnScreen, GifKeepsThePicturesColoursWhereItCan) {
  Form1& f = Start();
  ASSERT_TRUE(OneSweep());
  f.Cursors->click();
  MarkersSet& m = MarkersSetWindow();
  m.Option1->setChecked(true);
  for (int k = 1; k <= 3; ++k) m.DisplayBox(k)->setChecked(true);
  m.Text1->setText("2000");
  m.Command2->click();
  m.Command1->click();
  ASSERT_TRUE(Markers().MarkersOn);
  Pump();

  const fs::path png = dataDir / "graph.png", gif = dataDir / "graph.gif";
  for (const fs::path& file : {png, gif}) {
    ui.backend.AnswerSaveFile(file.string());
    f.findChild<QAction*>("SaveGraphics")->trigger();
  }
  const QImage lossless = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  const QImage indexed = QImage(QString::fromStdString(gif.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(lossless.isNull());
  ASSERT_EQ(indexed.size(), lossless.size());
  if (const char* dir = std::getenv("KX_SCREENSHOTS")) {
    lossless.save(QString(dir) + "/saved.png");
    indexed.save(QString(dir) + "/saved_gif.png");
  }

  std::map<QRgb, size_t> uses;
  std::set<QRgb> palette;
  for (int y = 0; y < lossless.height(); ++y)
    for (int x = 0; x < lossless.width(); ++x) {
      ++uses[lossless.pixel(x, y)];
      palette.insert(indexed.pixel(x, y));
    }
  ASSERT_GT(uses.size(), 256u) << "a picture a GIF palette holds whole proves nothing";
  const size_t pixels = static_cast<size_t>(lossless.width()) * lossless.height();
  const std::set<QRgb> standard(platform::kStandardColours.begin(), platform::kStandardColours.end());
  size_t wrong = 0, notNearest = 0;
  for (int y = 0; y < lossless.height(); ++y)
    for (int x = 0; x < lossless.width(); ++x) {
      const QRgb want = lossless.pixel(x, y), got = indexed.pixel(x, y);
      const bool kept = standard.count((want & 0xFFFFFFu) | 0xFF000000u) || uses[want] * 1000 >= pixels;
      if (kept && got != want) ++wrong;
      if (kept) continue;
      auto d = [&](QRgb p) {
        const int r = qRed(p) - qRed(want), g = qGreen(p) - qGreen(want), b = qBlue(p) - qBlue(want);
        return r * r + g * g + b * b;
      };
      for (const QRgb p : palette)
        if (d(p) < d(got)) {
          ++notNearest;
          break;
        }
    }
  EXPECT_EQ(wrong, 0u) << "standard or common colours changed";
  EXPECT_EQ(notNearest, 0u);
  // The white of the background and the markers' and traces' colours.
  EXPECT_EQ(indexed.pixel(2, 2), lossless.pixel(2, 2));
  EXPECT_EQ(qRgb(255, 255, 255), lossless.pixel(2, 2));
}

// ---------------------------------------------------------- windows on screen

// Where a window's frames lie outside what it shows: each visible frame
// (group box) whole inside the window, or inside the scroll area that
// carries it. Empty when all are whole.
std::string CutFrames(QWidget& window) {
  std::string cut;
  for (QGroupBox* frame : window.findChildren<QGroupBox*>()) {
    if (!frame->isVisibleTo(&window) || frame->window() != &window) continue;
    QWidget* within = &window;
    for (QWidget* p = frame->parentWidget(); p && p != &window; p = p->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
        within = scroll->widget();
        break;
      }
    const QRect r(frame->mapTo(within, QPoint(0, 0)), frame->size());
    if (!within->rect().contains(r))
      cut += " " + frame->objectName().toStdString() + " \"" + frame->title().toStdString() + "\"";
  }
  return cut;
}

// Where a window is reached only by scrolling sideways: the scroll areas
// with their horizontal bar shown. Empty when none.
std::string SidewaysScrolls(QWidget& window) {
  std::string found;
  for (QScrollArea* area : window.findChildren<QScrollArea*>())
    if (area->isVisibleTo(&window) && area->horizontalScrollBar()->isVisible())
      found += " " + area->objectName().toStdString();
  return found;
}

// The result boxes (platform::controls::HoldLongestTexts) too narrow for one
// of their longest texts; the results of each utility window are such
// boxes, named in kResultBoxes.
std::string CutResults(QWidget& window, std::set<std::string>& declared) {
  std::string cut;
  for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
    const QVariant texts = box->property(platform::controls::kLongestTexts);
    if (!texts.isValid()) continue;
    declared.insert(window.objectName().toStdString() + "." + box->objectName().toStdString());
    for (const QString& t : texts.toStringList())
      if (box->fontMetrics().horizontalAdvance(t) > platform::controls::LineEditTextWidth(*box))
        cut += " " + box->objectName().toStdString() + " \"" + t.toStdString() + "\"";
  }
  return cut;
}
const std::set<std::string> kResultBoxes = {"MixerForm3.Text7", "MixerForm3.Text8", "P1dBForm.Text4",
                                            "P1dBForm.Text6", "AMtoPM.Text4"};

// Frames that stand one under the other, port 1's over port 2's, line up:
// the same left edge and width. Empty when all do.
struct FramePair {
  const char *window, *upper, *lower;
};
constexpr FramePair kPortFrames[] = {
    {"CalKitForm", "Frame2", "Frame1"}, {"CalKitForm", "Frame3", "Frame4"}, {"CalKitForm", "Frame5", "Frame6"}};
std::string UnalignedFrames(const std::string& name, QWidget& window) {
  std::string found;
  for (const FramePair& pair : kPortFrames) {
    if (name != pair.window) continue;
    auto* upper = window.findChild<QGroupBox*>(pair.upper);
    auto* lower = window.findChild<QGroupBox*>(pair.lower);
    if (!upper || !lower) {
      found += std::string(" ") + pair.upper + "/" + pair.lower + " missing";
      continue;
    }
    const QPoint a = upper->mapTo(&window, QPoint(0, 0)), b = lower->mapTo(&window, QPoint(0, 0));
    if (a.x() != b.x() || upper->width() != lower->width() || a.y() >= b.y())
      found += std::string(" ") + pair.upper + " at " + std::to_string(a.x()) + " w " +
               std::to_string(upper->width()) + ", " + pair.lower + " at " + std::to_string(b.x()) + " w " +
               std::to_string(lower->width());
  }
  return found;
}

// Every window the program registers, opened as its menu or button opens it,
// on a 1024 x 768 screen (and the larger ones the main window scales to):
// the whole window on the screen, its frames whole,
// and, where the screen has room above them, START, Display and Calibration
// of the main window left uncovered.
TEST_F(OnScreen, EveryRegisteredWindowFitsTheScreen) {
  Form1& f = Start();
  const QRect screen = f.screen()->availableGeometry();
  ASSERT_GE(f.screen()->geometry().width(), 1024);
  QRect keep;
  for (QWidget* b : {static_cast<QWidget*>(f.StartMeasurement), static_cast<QWidget*>(f.SetDisplay),
                     static_cast<QWidget*>(f.SetCal)})
    keep |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());

  std::vector<std::string> names;
  windows::WindowRegistry().ForEachWindow(
      [&](const windows::Window& w, QWidget&) { names.push_back(w.name); });
  ASSERT_GT(names.size(), 30u);
  const char* shots = std::getenv("KX_SCREENSHOTS");
  std::set<std::string> declaredResults;
  auto check = [&](const std::string& name, QWidget& w) {
    SCOPED_TRACE(name);
    Pump();
    const QRect frame = w.frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << "at " << frame.x() << "," << frame.y() << " size "
                                         << frame.width() << "x" << frame.height();
    EXPECT_EQ(CutFrames(w), "");
    EXPECT_EQ(SidewaysScrolls(w), "") << "reached by scrolling sideways";
    EXPECT_EQ(UnalignedFrames(name, w), "");
    EXPECT_EQ(CutResults(w, declaredResults), "") << "result boxes cut their texts";
    if (&w != &f && frame.height() <= keep.top() - screen.top()) {
      EXPECT_FALSE(frame.intersects(keep))
          << "covers START, Display or Calibration (" << keep.x() << "," << keep.y() << " "
          << keep.width() << "x" << keep.height() << ") at " << frame.x() << "," << frame.y()
          << " size " << frame.width() << "x" << frame.height();
    }
    if (shots) {
      const QPoint at = frame.topLeft();
      w.screen()->grabWindow(0, at.x(), at.y(), frame.width(), frame.height())
          .save(QString("%1/window_%2.png").arg(shots, QString::fromStdString(name)));
      w.screen()->grabWindow(0).save(
          QString("%1/screen_%2.png").arg(shots, QString::fromStdString(name)));
    }
  };
  platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
    d.show();
    check(d.objectName().toStdString(), d);
    d.hide();
  };
  for (const std::string& name : names) {
    if (name == "Form1") {
      check(name, f);
      continue;
    }
    const windows::Window* w = windows::WindowRegistry().FindWindow(name);
    ASSERT_NE(w, nullptr);
    ui.backend.AutoAcknowledgeOkOnly(true);
    // A set-up window opens from its button, as the user opens it.
    if (!w->button.empty())
      f.findChild<QPushButton*>(QString::fromStdString(w->button))->click();
    else
      ASSERT_TRUE(windows::WindowRegistry().Open(name));
    QWidget& window = w->accessor();
    if (w->opening == windows::Opening::Modeless || !qobject_cast<QDialog*>(&window)) {
      check(name, window);
      window.hide();
    }
    Pump();
  }
  for (const std::string& box : kResultBoxes)
    EXPECT_TRUE(declaredResults.count(box)) << box << " holds results and is no result box";
}

// Markers Set Up on a fresh start: a frequency inside the plan.
TEST_F(OnScreen, MarkersSetUpOpensInsideThePlan) {
  Form1& f = Start();
  f.Cursors->click();
  Pump();
  const double mhz = rt::Val(MarkersSetWindow().Text1->text().toStdString());
  EXPECT_GE(mhz * 1e6, Plan().FreqStart - 1);
  EXPECT_LE(mhz * 1e6, Plan().FreqStop + 1);
  MarkersSetWindow().Command1->click();
}

// ------------------------------------------------- dialogs Qt builds whole

// The program's message and input boxes and file and colour dialogs as the
// desktop shows them (the Qt back end); everything else scripted.
class QtDialogs : public ui::Backend {
 public:
  QtDialogs(ui::Backend& qt, ui::ScriptedBackend& scripted) : qt_(qt), scripted_(scripted) {}
  bool qtBoxes = true;
  int MsgBox(const std::string& p, int style, const std::string& t) override {
    return qtBoxes ? qt_.MsgBox(p, style, t) : scripted_.MsgBox(p, style, t);
  }
  std::optional<std::string> InputBox(const std::string& p, const std::string& t,
                                      const std::string& d) override {
    return qtBoxes ? qt_.InputBox(p, t, d) : scripted_.InputBox(p, t, d);
  }
  std::optional<std::string> OpenFile(const ui::FileDialogOptions& o) override {
    return qtBoxes ? qt_.OpenFile(o) : scripted_.OpenFile(o);
  }
  std::optional<std::string> SaveFile(const ui::FileDialogOptions& o) override {
    return qtBoxes ? qt_.SaveFile(o) : scripted_.SaveFile(o);
  }
  std::optional<ui::PrinterChoice> ChoosePrinter(const ui::PrinterChoice& c) override {
    return qtBoxes ? qt_.ChoosePrinter(c) : scripted_.ChoosePrinter(c);
  }
  ui::ColourPick ChooseColour(int32_t initial) override {
    return qtBoxes ? qt_.ChooseColour(initial) : scripted_.ChooseColour(initial);
  }
  void DoEvents() override { scripted_.DoEvents(); }
  bool OpenDocument(const std::string& path) override { return scripted_.OpenDocument(path); }

 private:
  ui::Backend& qt_;
  ui::ScriptedBackend& scripted_;
};

// What a dialog Qt built showed on the screen, looked at once the X server
// has mapped it; then it is dismissed with Escape.
struct DialogSeen {
  bool seen = false;
  std::string kind, cut;  // what of it lies outside the screen or the dialog
  QRect frame;
  bool wrapped = false;   // its contents moved into the screen fit's scroll area
  bool labelWhole = true; // every label shows all its lines
  bool scrolls = false;    // a text pane scrolls
};

class DialogLook : public QObject {
 public:
  DialogLook(const QRect& screen, const QString& shot) : screen_(screen), shot_(shot) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_.start();
  }
  DialogSeen seen;

 private:
  void Look() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || !d->windowHandle() || !d->windowHandle()->isExposed()) {
      if (++waits_ > 500) timer_.stop();  // 10 s: nothing came up
      return;
    }
    timer_.stop();
    Pump();
    seen.seen = true;
    seen.kind = d->metaObject()->className();
    seen.frame = d->frameGeometry();
    seen.wrapped = d->findChild<QScrollArea*>("kxScreenFit") != nullptr;
    if (!screen_.contains(seen.frame)) seen.cut += " the dialog";
    const QRect inside(d->mapToGlobal(QPoint(0, 0)), d->size());
    auto whole = [&](QWidget& w, const std::string& what) {
      if (!w.isVisible()) return;
      const QRect r(w.mapToGlobal(QPoint(0, 0)), w.size());
      if (!screen_.contains(r) || !inside.contains(r)) seen.cut += " " + what;
    };
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
      if (qobject_cast<QPushButton*>(b)) whole(*b, "button \"" + b->text().toStdString() + "\"");
    for (QLabel* l : d->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty()) continue;
      // A text taller than the screen scrolls in its pane: the pane lies
      // whole in the box and reaches the text's end.
      QScrollArea* pane = nullptr;
      for (QWidget* p = l->parentWidget(); p && p != d; p = p->parentWidget())
        if ((pane = qobject_cast<QScrollArea*>(p))) break;
      if (pane) {
        seen.scrolls = true;
        whole(*pane, "text pane");
        if (pane->verticalScrollBar()->maximum() + pane->viewport()->height() < l->height())
          seen.cut += " the text's end";
        continue;
      }
      whole(*l, "label");
      if (l->wordWrap() && l->heightForWidth(l->width()) > l->height()) seen.labelWhole = false;
    }
    if (!shot_.isEmpty())
      d->screen()->grabWindow(0).save(shot_);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QWidget* focus = d->focusWidget() ? d->focusWidget() : d;
    QApplication::sendEvent(focus, &escape);
    // A dialog that took no Escape is closed as its close box would.
    QTimer::singleShot(200, d, [d] {
      if (d->isVisible()) d->reject();
    });
  }
  QRect screen_;
  QString shot_;
  QTimer timer_;
  int waits_ = 0;
};

class QtDialogsOnScreen : public OnScreen {
 protected:
  void SetUp() override {
    OnScreen::SetUp();
    ui::InstallQtBackend();
    qt = &ui::Current();
    mixed = std::make_unique<QtDialogs>(*qt, ui.backend);
    ui::SetBackend(mixed.get());
  }
  void TearDown() override {
    ui::SetBackend(&ui.backend);
    OnScreen::TearDown();
  }
  // Runs `show` (which opens one dialog and waits for it) with a look at
  // the dialog it opens.
  DialogSeen Look(const std::function<void()>& show, const std::string& name) {
    const char* shots = std::getenv("KX_SCREENSHOTS");
    DialogLook look(QGuiApplication::primaryScreen()->availableGeometry(),
                    shots ? QString("%1/dialog_%2.png").arg(shots, QString::fromStdString(name))
                          : QString());
    show();
    Pump();
    return look.seen;
  }
  static void ExpectWhole(const DialogSeen& d, int minWidth) {
    ASSERT_TRUE(d.seen) << "no dialog came up";
    EXPECT_EQ(d.cut, "") << d.kind << " at " << d.frame.x() << "," << d.frame.y() << " "
                         << d.frame.width() << "x" << d.frame.height();
    EXPECT_FALSE(d.wrapped) << d.kind << " was given a scroll area";
    EXPECT_TRUE(d.labelWhole) << d.kind << ": a label shows part of its text";
    EXPECT_GE(d.frame.width(), minWidth) << d.kind;
  }
  ui::Backend* qt = nullptr;
  std::unique_ptr<QtDialogs> mixed;
};

std::string MadeUpLongText() {
  std::string text;
  for (int k = 1; k <= 18; ++k)
    text += "Step " + std::to_string(k) +
            " of the made-up procedure could not be completed because the instrument reported "
            "an unexpected condition on its receiver. ";
  return text + "\nNothing was changed.";
}

// Compare Data's refusal with no reference in memory, the first start's
// message about shipped files that could not be copied, and a longer made-up text, in
// every button set: each box shows its whole text and its buttons on the
// screen, at its own size, not cut into a scroll area.
TEST_F(QtDialogsOnScreen, LongMessagesShowWholeOnTheScreen) {
  Form1& f = Start();
  (void)f;
  // Compare Data: both files loaded, a full calibration, no memory.
  if (!Cal().Cal12Term && !Cal().CalUnknownThru) Cal().Cal12Term = true;
  const fs::path budget = dataDir / "Cal kits" / "Simulator uncertainty.dat";
  ASSERT_TRUE(fs::exists(budget));
  mixed->qtBoxes = false;
  CompareDataForm& compare = CompareDataFormWindow();
  compare.show();
  ui.backend.AnswerOpenFile(budget.string());
  compare.Command1->click();
  ui.backend.AnswerOpenFile(budget.string());
  compare.Command2->click();
  ASSERT_EQ(measfiles::CompareRefusal(compare.State).rfind(measfiles::kNoReference, 0), 0u)
      << measfiles::CompareRefusal(compare.State);
  mixed->qtBoxes = true;
  ExpectWhole(Look([&] { compare.Command3->click(); }, "compare_refusal"), 300);
  compare.Command4->click();

  // The shipped files into a data folder that cannot hold them (a file in
  // its place): every one fails, one message.
  const fs::path blocked = dataDir / "blocked";
  { std::ofstream(blocked) << "x"; }
  const ShippedCopyResult copied =
      CopyMissingShippedFiles(platform::paths::ShippedDataFolder(), blocked / "KX52-86-17R");
  ASSERT_GT(copied.failed.size(), 10u);
  const std::string list = ShippedCopyMessage(copied, blocked / "KX52-86-17R");
  ExpectWhole(Look([&] { ui::MsgBox(list, ui::vbExclamation, "ZID Idirazu"); }, "shipped_list"), 300);

  const std::string madeUp = MadeUpLongText();
  ASSERT_GT(madeUp.size(), 2000u);
  const std::pair<int, const char*> kSets[] = {{ui::vbOKOnly, "ok"},
                                               {ui::vbYesNoCancel | ui::vbQuestion, "yesnocancel"},
                                               {ui::vbAbortRetryIgnore | ui::vbCritical, "abort"}};
  for (const auto& [style, name] : kSets) {
    SCOPED_TRACE(name);
    ExpectWhole(Look([&, style = style] { ui::MsgBox(madeUp, style, "ZID Idirazu"); },
                     std::string("madeup_") + name), 300);
  }
  // Taller than any screen: the text scrolls, the buttons stay in view.
  std::string tall;
  for (int k = 1; k <= 150; ++k) tall += "Support/Demo_dat" + std::to_string(k) + ".dat (Read-only file system)\n";
  const DialogSeen scrolled =
      Look([&] { ui::MsgBox(tall, ui::vbOKCancel | ui::vbExclamation, "ZID Idirazu"); }, "tall");
  ExpectWhole(scrolled, 300);
  EXPECT_TRUE(scrolled.scrolls);
  // A short one stays a small box.
  const DialogSeen small = Look([] { ui::MsgBox("No Calibration", ui::vbOKOnly, ""); }, "short");
  ExpectWhole(small, 80);
  EXPECT_LT(small.frame.width(), 500);
}

// The other dialogs Qt builds whole, as the program opens them: an input
// box with a long prompt, the open and save dialogs, the colour picker, the
// printer dialog.
TEST_F(QtDialogsOnScreen, QtDialogsLieWholeOnTheScreen) {
  Start();
  const std::string prompt = MadeUpLongText().substr(0, 600);
  ExpectWhole(Look([&] { ui::InputBox(prompt, "Input", "50"); }, "input"), 200);
  ui::FileDialogOptions o;
  o.title = "Load Measurements";
  o.filter = "Touchstone (*.s2p)|*.s2p|All (*.*)|*.*|";
  o.initialDir = dataDir.string();
  ExpectWhole(Look([&] { ui::OpenFileDialog(o); }, "open"), 300);
  ExpectWhole(Look([&] { ui::SaveFileDialog(o); }, "save"), 300);
  ExpectWhole(Look([] { ui::ChooseColour(0x203040); }, "colour"), 300);
  ExpectWhole(Look([] { ui::PrinterDialog({}); }, "printer"), 300);
}

// ------------------------------------------------------- one way to end

// What ending a window leaves: the window shown or not, the colours of the
// main window's set-up buttons, the temperature timer.
struct Ended {
  bool visible;
  std::vector<OleColor> buttons;
  bool timer1;
  bool operator==(const Ended&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Ended& e) {
  o << (e.visible ? "shown" : "hidden") << ", timer " << (e.timer1 ? "on" : "off") << ", buttons";
  for (OleColor c : e.buttons) o << " " << std::hex << c << std::dec;
  return o;
}

enum class Way { CloseButton, Escape, CloseBox };
const char* Name(Way w) {
  return w == Way::CloseButton ? "Close" : w == Way::Escape ? "Escape" : "the close box";
}

// Every registered window, opened as its menu or button opens it, ended by
// its Close button, by Escape and by the close box (the window manager's
// request through the X server): each way leaves the same. A window with no
// Close button ends by Escape as by its close box.
TEST_F(OnScreen, EscapeAndTheCloseBoxEndEveryWindowAsItsClose) {
  Form1& f = Start();
  std::vector<std::string> names;
  windows::WindowRegistry().ForEachWindow(
      [&](const windows::Window& w, QWidget&) { names.push_back(w.name); });
  const char* kButtons[] = {"SetDisplay", "SetMemory", "SetEnhancement", "Cursors", "LimiLines",
                            "SetDomain",  "SetCal"};
  // A window unloaded by its end (deleted on close) is not shown.
  auto state = [&](QPointer<QWidget> w) {
    Ended e{w && w->isVisible(), {}, f.Timer1.isActive()};
    for (const char* b : kButtons)
      e.buttons.push_back(platform::controls::BackColour(*f.findChild<QPushButton*>(b)));
    return e;
  };
  auto end = [&](QWidget& w, Way way) {
    // A step not measured asks whether to leave anyway: yes.
    ui.backend.Clear();
    ui.backend.AnswerMsgBox(ui::vbYes);
    Pump();
    for (int i = 0; i < 200 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Pump();
    }
    switch (way) {
      case Way::CloseButton: {
        QPushButton* close = platform::controls::CloseButton(w);
        ASSERT_NE(close, nullptr);
        close->click();
        break;
      }
      case Way::Escape: {
        w.activateWindow();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : &w, &escape);
        break;
      }
      case Way::CloseBox: {
        // A window may delete itself as it closes.
        const QPointer<QWidget> open(&w);
        ASSERT_TRUE(SendCloseRequest(w.winId()));
        for (int i = 0; i < 200 && open && open->isVisible(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          Pump();
        }
        break;
      }
    }
    Pump();
    ui.backend.Clear();
  };
  int checked = 0;
  for (const std::string& name : names) {
    if (name == "Form1") continue;
    const windows::Window* reg = windows::WindowRegistry().FindWindow(name);
    ASSERT_NE(reg, nullptr);
    QWidget& first = reg->accessor();
    // The notices close themselves when their work ends; nothing to end.
    if (!qobject_cast<QDialog*>(&first) && !platform::controls::CloseButton(first) &&
        first.findChildren<QPushButton*>().isEmpty())
      continue;
    const bool hasClose = platform::controls::CloseButton(first) != nullptr;
    const bool dialog = qobject_cast<QDialog*>(&first) != nullptr;
    std::optional<Ended> reference;
    for (const Way way : {Way::CloseButton, Way::Escape, Way::CloseBox}) {
      if (way == Way::CloseButton && !hasClose) continue;
      if (way == Way::Escape && !dialog) continue;
      SCOPED_TRACE(name + " by " + Name(way));
      std::optional<Ended> after;
      platform::controls::ModalWindowHost().ShowModal = [&](QDialog& d) {
        const QPointer<QWidget> alive(&d);
        d.show();
        end(d, way);
        after = state(alive);
        if (alive) alive->hide();
      };
      ui.backend.AutoAcknowledgeOkOnly(true);
      if (!reg->button.empty())
        f.findChild<QPushButton*>(QString::fromStdString(reg->button))->click();
      else
        ASSERT_TRUE(windows::WindowRegistry().Open(name));
      const QPointer<QWidget> window(&reg->accessor());
      if (reg->opening == windows::Opening::Modeless || !dialog) {
        end(*window, way);
        after = state(window);
      }
      ASSERT_TRUE(after);
      EXPECT_FALSE(after->visible);
      if (!reference) reference = after;
      else EXPECT_EQ(*after, *reference);
      if (window && window->isVisible()) window->hide();
      Pump();
    }
    ++checked;
  }
  EXPECT_GT(checked, 30);
}
}  // namespace
}  // namespace startuptest
