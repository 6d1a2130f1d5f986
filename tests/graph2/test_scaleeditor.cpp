// The on-graph scale editor driven by scripted keys inside its nested event
// loop: the result rules of the caption edit, the caret, and the pick and
// store rules of the right-button press.
#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "graph2_support.h"

namespace {

using graph2::Graph2Test;

// One scripted input. Ascii goes to the character handler and Code to the key-down handler, so the
// number alone does not identify a key: Code 46 is Delete, while Ascii 46 is the '.' character.
// Click and Tick leave code at 0, and Send does not read it for them.
struct Key {
  enum Kind { Ascii, Code, Click, Tick } kind;
  int code = 0;
};
Key A(int c) { return {Key::Ascii, c}; }
Key K(int c) { return {Key::Code, c}; }
const Key kEnter{Key::Ascii, 13};
const Key kRight{Key::Code, 39};
const Key kLeft{Key::Code, 37};
const Key kDelete{Key::Code, 46};
const Key kBackspace{Key::Ascii, 8};
// A press on the picture: the marker subsystem's handler clears the flag; the
// editor sees it at its next caret tick.
const Key kClick{Key::Click};
const Key kTick{Key::Tick};

void Send(const Key& k) {
  switch (k.kind) {
    case Key::Ascii: EditKeyAscii(k.code); break;
    case Key::Code: EditKeyCode(k.code); break;
    case Key::Click:
      // The flag has to fall before the tick, because the tick is where the editor notices it.
      // Calling the tick directly saves the script from waiting out a blink interval.
      CaptionEditor().CaptionEditActive = false;
      Timer5Tick();
      break;
    case Key::Tick: Timer5Tick(); break;
  }
}

// Runs `script` once the editor's loop is running, and ends a hung edit
// rather than the test run.
class Scripted {
 public:
  // Build this before the call that opens the editor: that call blocks in its own loop, and the
  // zero-delay timer fires from there. Locals captured by reference must live until the script has
  // run.
  explicit Scripted(std::function<void()> script) {
    QTimer::singleShot(0, std::move(script));
    guard_.setSingleShot(true);
    QObject::connect(&guard_, &QTimer::timeout, [] {
      ADD_FAILURE() << "the edit did not end";
      CaptionEditor().CaptionEditActive = false;
      Timer5Tick();
    });
    // The guard dies with this object, so a finished edit leaves no timeout behind to strike a
    // later test.
    guard_.start(5000);
  }
  // Runs what is still queued when no editor took it.
  ~Scripted() { QCoreApplication::processEvents(); }

 private:
  QTimer guard_;
};

// The keys are copied into the script because it runs after this function has returned. Scripted
// holds a QTimer and cannot be copied, so the returned object is built directly in the caller's
// variable.
Scripted Keys(std::vector<Key> keys) {
  return Scripted([keys] {
    for (const Key& k : keys) Send(k);
  });
}

class Editor : public Graph2Test {
 protected:
  void SetUp() override {
    Graph2Test::SetUp();
    ClearGraphPicture(0);
    PicGraph().FontSize = 10;
    GraphSettings& s = Graphs().GraphSetup(1);
    // The caret test copies pixels at 400, 100. The reference place is 300 to the left on the same
    // line, outside that copy.
    s.ScaleCaptionLeft = 400;
    s.ScaleCaptionTop = 100;
    s.RefCaptionLeft = 100;
    s.RefCaptionTop = 100;
  }
};

struct EditCase {
  const char* name;
  const char* caption;
  std::vector<Key> keys;
  const char* result;
};

// The cursor starts on character 1, and a typed digit overwrites and moves on: 2 then 5 turns
// "10.0" into "25.0". Four Rights reach the space at character 5. More of them stop at 6, where
// Backspace removes that space, so the unit closes up and its first letter comes back with the
// number: "10.0d".
const EditCase kEdits[] = {
    {"enterAtOnce", "10.0 dB/DIV", {kEnter}, "10.0"},
    {"twoDigitsOverwrite", "10.0 dB/DIV", {A('2'), A('5'), kEnter}, "25.0"},
    {"typedOntoTheSpace", "10.0 dB/DIV", {kRight, kRight, kRight, kRight, A('5'), kEnter}, "10.05"},
    {"keyDownsOfDigitsDoNothing", "10.0 dB/DIV", {K(50), A('2'), K(53), A('5'), K(13), kEnter}, "25.0"},
    {"backspaceAtStart", "10.0 dB/DIV", {kBackspace, kEnter}, "10.0"},
    {"backspaceTakesTheLeftCharacter", "10.0 dB/DIV", {kRight, kRight, kBackspace, kEnter}, "1.0"},
    {"leftStopsAtOne", "10.0 dB/DIV", {kLeft, A('3'), kEnter}, "30.0"},
    {"rightStopsAtSix", "10.0 dB/DIV", {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kBackspace, kEnter},
     "10.0d"},
    {"deleteOnTheSpace", "10.0 dB/DIV", {kRight, kRight, kRight, kRight, kDelete, kEnter}, "10.0"},
    {"deleteUnderTheCursor", "10.0 dB/DIV", {kDelete, kEnter}, "0.0"},
    {"otherCharactersIgnored", "10.0 dB/DIV", {A('x'), A(27), A('3'), kEnter}, "30.0"},
    {"minusAndDigit", "10.0 dB/DIV", {A('-'), A('5'), kEnter}, "-5.0"},
    // The whole number before the unit, however long: an Enter at once
    // keeps the value shown.
    {"longNumberKeptWhole", "-1000.0 dB", {kEnter}, "-1000.0"},
    {"largeScaleKeptWhole", "1000000000000.0 dB/DIV", {kEnter}, "1000000000000.0"},
    {"largeScaleEditedInItsFirstSix", "1000000000000.0 dB/DIV", {A('5'), kEnter}, "5000000000000.0"},
    {"endedByAClick", "10.0 dB/DIV", {A('2'), kClick}, "20.0"},
    {"caretTicksChangeNothing", "10.0 dB/DIV", {kTick, A('7'), kTick, kTick, kEnter}, "70.0"},
};

class Edits : public Editor, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, ReturnTheNumberPart) {
  const EditCase& c = GetParam();
  std::string result;
  {
    // The inner block destroys the script before the checks, so its guard is gone and leftover
    // events have been handled by then.
    auto script = Keys(c.keys);
    result = EditCaptionInPlace(1, c.caption, "Sensitivity");
  }
  EXPECT_EQ(result, c.result);
  // Enter and a click must both leave the editor closed and its blink timer stopped.
  EXPECT_FALSE(CaptionEditor().CaptionEditActive);
  EXPECT_FALSE(CaptionEditor().Timer5->isActive());
}
INSTANTIATE_TEST_SUITE_P(Graph, Edits, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Had these two keys been kept for the next edit, Delete would give "0.0" and the 7 would then
// make it "7.0" instead of "10.0".
TEST_F(Editor, KeysPressedBeforeTheEditDoNotCount) {
  EditKeyCode(46);
  EditKeyAscii('7');
  auto script = Keys({kEnter});
  EXPECT_EQ(EditCaptionInPlace(1, "10.0 dB/DIV", "Sensitivity"), "10.0");
}

TEST_F(Editor, BlinksOnTheMainWindowsTimerOnceHandedIn) {
  QTimer form1Timer5;
  UseTimer5(&form1Timer5);
  bool running = false;
  Scripted script([&] {
    // Sampled while the edit is open, since the timer is expected to be stopped again once the
    // edit returns.
    running = form1Timer5.isActive() && form1Timer5.interval() == 300;
    Send(kEnter);
  });
  EditCaptionInPlace(1, "10.0 dB/DIV", "Sensitivity");
  EXPECT_TRUE(running);
  EXPECT_FALSE(form1Timer5.isActive());
  EXPECT_EQ(CaptionEditor().OwnTimer5, nullptr);
  // The handed-in timer is a local of this test, so the editor must let go of it before the test
  // returns. The checks above are EXPECTs, which do not return early and skip this line.
  UseTimer5(nullptr);
}

// The same text printed on a clean picture at the editor's place.
QImage Expected(const std::string& text, int x, int y) {
  platform::PictureBox ref(PicGraph().Width(), PicGraph().Height());
  // Font size and colour are taken from the live picture, since the images are compared pixel by
  // pixel.
  ref.FontSize = PicGraph().FontSize;
  ref.ForeColor = DisplayColours().GraphTextColour;
  ref.CurrentX = x;
  ref.CurrentY = y;
  ref.Print(text);
  // Starts one pixel left of the text, as the grab at 399 does for text at 400; the two copies
  // must also have equal sizes to compare equal.
  return ref.Image().copy(x - 1, y, 200, static_cast<int>(ref.TextHeight(text)));
}

TEST_F(Editor, CaretBlinksOnTheCharacterUnderTheCursor) {
  std::vector<QImage> seen;
  bool timerRunning = false;
  int interval = 0;
  auto grab = [&seen] { seen.push_back(PicGraph().Image().copy(399, 100, 200, static_cast<int>(PicGraph().TextHeight("1")))); };
  // The whole script runs in one go without returning to the event loop, so a real 300 ms timeout
  // cannot flip the caret between two grabs.
  Scripted script([&] {
    timerRunning = CaptionEditor().Timer5->isActive();
    interval = CaptionEditor().Timer5->interval();
    grab();            // as opened
    Send(kRight);
    Send(kTick);       // caret on
    grab();
    // The 9 lands on character 2 and the cursor moves to 3 with the caret still on, so the '.' is
    // the character covered: "19_0".
    Send(A('9'));      // the digit shows at once, the caret moves on
    grab();
    Send(kTick);       // caret off
    grab();
    Send(kEnter);
  });
  EXPECT_EQ(EditCaptionInPlace(1, "10.0 dB/DIV", "Sensitivity"), "19.0");
  graph2::SavePicture(PicGraph().Image(), "editor-caret");
  EXPECT_TRUE(timerRunning);
  EXPECT_EQ(interval, 300);
  // Stops here on a short list, before the indexing below.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], Expected("10.0 dB/DIV", 400, 100));
  EXPECT_EQ(seen[1], Expected("1_.0 dB/DIV", 400, 100));
  EXPECT_EQ(seen[2], Expected("19_0 dB/DIV", 400, 100));
  EXPECT_EQ(seen[3], Expected("19.0 dB/DIV", 400, 100));
}

// A redrawn "all" layout: graph 1 shows 10.0 dB/DIV and 0.0 dB.
class OnGraph : public Graph2Test {
 protected:
  void SetUp() override {
    Graph2Test::SetUp();
    // Installed before the redraw, so that the drawing already goes through the fake markers.
    fake.Install();
    Graphs().DisplayLayout = "all";
    RedrawGraphs(true);
    // The key scripts are worked out for exactly these two captions, so a different start ends the
    // setup here.
    ASSERT_EQ(Graph1().ScaleCaption, "10.0 dB/DIV");
    ASSERT_EQ(Graph1().RefCaption, "0.0 dB");
  }
  GraphSettings& Graph1() { return Graphs().GraphSetup(1); }
  // Offsets count from the stored pick point of the scale caption. When the press opens no editor,
  // the script still runs as it is destroyed, and its keys must then change nothing.
  void PressScale(int dx, int dy, std::vector<Key> keys) {
    auto script = Keys(std::move(keys));
    EditScaleOnGraph(static_cast<float>(Graph1().ScaleCaptionX + dx), static_cast<float>(Graph1().ScaleCaptionY + dy));
  }
  graph2::FakeMarkers fake;
};

struct PressCase {
  const char* name;
  int dx, dy;
  std::vector<Key> keys;
  double scale;         // stored afterwards
  const char* caption;  // drawn by the redraw that follows
};
// An offset of 9 opens the editor and 10 does not. Keys 0 . 5 over "10.0" give "0.50", stored as
// 0.5; minus and 5 give "-5.0", stored as 0.001; a 0 gives "00.0", which leaves the old 10.
const PressCase kPresses[] = {
    {"nineLeftOpens", -9, 9, {A('2'), A('5'), kEnter}, 25, "25.0 dB/DIV"},
    {"tenAwayDoesNot", -10, 0, {A('2'), A('5'), kEnter}, 10, "10.0 dB/DIV"},
    {"tenBelowDoesNot", 0, 10, {A('2'), A('5'), kEnter}, 10, "10.0 dB/DIV"},
    {"negativeBecomesOneThousandth", 3, -3, {A('-'), A('5'), kEnter}, 0.001, "0.001 dB/DIV"},
    {"zeroIsRefused", 0, 0, {A('0'), kEnter}, 10, "10.0 dB/DIV"},
    {"fractionAccepted", 0, 0, {A('0'), A('.'), A('5'), kEnter}, 0.5, "0.5 dB/DIV"},
};
class Presses : public OnGraph, public ::testing::WithParamInterface<PressCase> {};
TEST_P(Presses, StoreTheScale) {
  const PressCase& c = GetParam();
  const size_t drawsBefore = fake.backgroundAtDraw.size();
  PressScale(c.dx, c.dy, c.keys);
  EXPECT_DOUBLE_EQ(Graph1().Scale, c.scale);
  // An edit ends with a redraw, which shows the stored scale.
  const bool edited = c.dx > -10 && c.dy < 10;
  // A refused zero counts as an edit too: the scale stays, but the redraw still adds its two
  // entries.
  EXPECT_EQ(fake.backgroundAtDraw.size(), drawsBefore + (edited ? 2u : 0u));
  EXPECT_EQ(Graph1().ScaleCaption, c.caption);
}
INSTANTIATE_TEST_SUITE_P(Graph, Presses, ::testing::ValuesIn(kPresses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnGraph, ReferenceCaptionSetsTheReferenceValue) {
  auto script = Keys({A('-'), A('3'), kEnter});  // "0.0 dB" -> "-.0 dB" -> "-30 dB"
  EditScaleOnGraph(Graph1().RefCaptionX, Graph1().RefCaptionY);
  EXPECT_DOUBLE_EQ(Graph1().RefValue, -30);
  EXPECT_DOUBLE_EQ(Graph1().Scale, 10);
  EXPECT_EQ(Graph1().RefCaption, "-30.0 dB");
}

// With both pick points on one spot, the 5 must turn "10.0" into a scale of 50 and leave the
// reference at 0.
TEST_F(OnGraph, ScalePickWinsOverAReferencePickNearBy) {
  Graph1().RefCaptionX = Graph1().ScaleCaptionX;
  Graph1().RefCaptionY = Graph1().ScaleCaptionY;
  PressScale(0, 0, {A('5'), kEnter});
  EXPECT_DOUBLE_EQ(Graph1().Scale, 50);
  EXPECT_DOUBLE_EQ(Graph1().RefValue, 0);
}

TEST_F(OnGraph, SmithGraphIsNeverEdited) {
  Graph1().Format = "Smith";  // its pick points are still those of the rectangular drawing
  // Pressed exactly on the pick point, so distance cannot be what keeps the editor closed.
  PressScale(0, 0, {A('5'), kEnter});
  EXPECT_DOUBLE_EQ(Graph1().Scale, 10);
  EXPECT_FALSE(CaptionEditor().CaptionEditActive);
}

}  // namespace
