#include "graph/scaleeditor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "platform/runtime.h"
#include "state/graphsettings.h"

CaptionEditState& CaptionEditor() { return platform::ModuleState<CaptionEditState>(); }

namespace {

constexpr int kMaxCursor = 6;  // the number part the editor works on
constexpr int kBlinkMs = 300;

// BASIC string slices on 1-based positions, empty beyond the end.
std::string Left(const std::string& s, int n) {
  return s.substr(0, static_cast<std::size_t>(std::clamp<int>(n, 0, static_cast<int>(s.size()))));
}
std::string MidFrom(const std::string& s, int start) {
  return start > static_cast<int>(s.size()) ? std::string() : s.substr(static_cast<std::size_t>(start - 1));
}
bool SpaceAt(const std::string& s, int pos) {
  return pos >= 1 && pos <= static_cast<int>(s.size()) && s[static_cast<std::size_t>(pos - 1)] == ' ';
}

// One open edit. Each event (a caret tick, a key) runs passes of the edit
// loop until the display has caught up, so the result is the one a loop
// polling the key globals between yields would give.
class Session {
 public:
  Session(std::string_view caption, double x0, double y0)
      : t_(caption), k_(caption), x0_(x0), y0_(y0) {}

  QEventLoop loop;

  static bool Editing() {
    const CaptionEditState& s = CaptionEditor();
    return s.CaptionEditActive && s.LastKeyAscii != 13;
  }

  void RunPasses() {
    while (Editing()) {
      const bool settled = !changed_;
      Pass();
      if (settled && !changed_) break;
    }
    PicGraph().Refresh();
    if (!Editing()) loop.quit();
  }

  // The number part of the text: up to the last space (the unit follows it),
  // else up to the cursor. The whole number, as shown: a scale of 1E+12
  // reads 1000000000000.0, and cutting it to the six places the cursor
  // reaches would store 100000 for an Enter pressed at once.
  std::string Result() const {
    int c = cursor_;
    int most = kMaxCursor;
    const std::size_t space = t_.rfind(' ');
    if (space != std::string::npos) {
      c = static_cast<int>(space);  // 1-based position - 1
      most = std::max(most, c);
    }
    c = std::clamp(c, 1, most);
    return Left(t_, c);
  }

 private:
  // Erasing clears the text's box to the graph background: printing the text
  // again in the background colour would leave the edges of antialiased
  // glyphs behind.
  void Erase(const std::string& text) {
    EraseCaret();
    if (text.empty()) return;
    platform::PictureBox& pic = PicGraph();
    const double w = pic.TextWidth(text), h = pic.TextHeight(text);
    pic.Line(x0_ - 1, y0_, x0_ + w, y0_ + h - 1, DisplayColours().GraphBackColour,
             platform::LineForm::BoxFilled);
  }
  // The caret's underscore reaches the font's last descent row, one below
  // the text box, where the caption itself draws nothing: its cell is
  // cleared down to that row.
  void EraseCaret() {
    if (!caretDrawn_) return;
    caretDrawn_ = false;
    platform::PictureBox& pic = PicGraph();
    pic.Line(caretLeft_ - 1, y0_, caretLeft_ + pic.TextWidth("_"), y0_ + pic.TextHeight("_"),
             DisplayColours().GraphBackColour, platform::LineForm::BoxFilled);
  }
  void ShowCaret() {
    Show(k_);
    caretDrawn_ = true;
    caretLeft_ = x0_ + PicGraph().TextWidth(Left(t_, cursor_ - 1));
  }
  void Show(const std::string& text) {
    platform::PictureBox& pic = PicGraph();
    pic.ForeColor = DisplayColours().GraphTextColour;
    pic.DrawStyle = platform::vbSolid;
    pic.CurrentX = x0_;
    pic.CurrentY = y0_;
    pic.Print(text);
    shown_ = text;
  }
  void TakePending() {
    if (!pending_) return;
    t_ = std::move(*pending_);
    pending_.reset();
  }

  void Pass() {
    CaptionEditState& s = CaptionEditor();
    const bool previousChanged = changed_;
    changed_ = false;

    if (s.BlinkToggle == 1) {
      Erase(t_);
      Erase(k_);
      k_ = Left(t_, cursor_ - 1) + "_" + MidFrom(t_, cursor_ + 1);
      ShowCaret();
    } else {
      Erase(k_);
      Erase(t_);
      TakePending();
      Show(t_);
    }
    if (previousChanged) {
      Erase(shown_);
      Erase(t_);
      TakePending();
      Show(t_);
    }

    const int ascii = s.LastKeyAscii;
    if ((ascii >= '0' && ascii <= '9') || ascii == '.' || ascii == '-') {
      // Overwrite; typed onto the space before the units, the space moves right.
      pending_ = Left(t_, cursor_ - 1) + static_cast<char>(ascii) + (SpaceAt(t_, cursor_) ? " " : "") +
                 MidFrom(t_, cursor_ + 1);
      cursor_ = std::min(cursor_ + 1, kMaxCursor);
      s.LastKeyAscii = 0;
      changed_ = true;
    } else if (ascii == 8) {
      if (cursor_ > 1) {
        pending_ = Left(t_, cursor_ - 2) + MidFrom(t_, cursor_);
        --cursor_;
      }
      s.LastKeyAscii = 0;
      changed_ = true;
    }

    switch (s.LastKeyCode) {
      case 46:  // Delete
        if (!SpaceAt(t_, cursor_)) pending_ = Left(t_, cursor_ - 1) + MidFrom(t_, cursor_ + 1);
        break;
      case 37:  // Left
        cursor_ = std::max(cursor_ - 1, 1);
        break;
      case 39:  // Right
        cursor_ = std::min(cursor_ + 1, kMaxCursor);
        break;
      default:
        return;
    }
    s.LastKeyCode = 0;
    changed_ = true;
  }

  std::string t_, k_, shown_;
  std::optional<std::string> pending_;
  int cursor_ = 1;
  bool changed_ = false;
  bool caretDrawn_ = false;
  double caretLeft_ = 0;
  double x0_, y0_;
};

Session* current = nullptr;

QTimer& Timer5() {
  CaptionEditState& s = CaptionEditor();
  if (!s.Timer5) {
    if (!s.OwnTimer5) {
      s.OwnTimer5 = std::make_unique<QTimer>();
      s.OwnTimer5->setObjectName("Timer5");
    }
    UseTimer5(s.OwnTimer5.get());
  }
  return *s.Timer5;
}

bool Near(int p, int16_t pick) { return std::abs(p - pick) < 10; }

}  // namespace

void EditKeyAscii(int keyAscii) {
  CaptionEditor().LastKeyAscii = static_cast<int16_t>(keyAscii);
  if (current) current->RunPasses();
}

void EditKeyCode(int keyCode) {
  CaptionEditor().LastKeyCode = static_cast<int16_t>(keyCode);
  if (current) current->RunPasses();
}

void EndCaptionEdit() {
  if (!current) return;
  CaptionEditor().CaptionEditActive = false;
  current->RunPasses();
}

void UseTimer5(QTimer* timer) {
  CaptionEditState& s = CaptionEditor();
  QObject::disconnect(s.Timer5Connection);
  s.Timer5 = timer;
  if (timer) s.Timer5Connection = QObject::connect(timer, &QTimer::timeout, [] { Timer5Tick(); });
}

void Timer5Tick() {
  CaptionEditState& s = CaptionEditor();
  s.BlinkToggle = s.BlinkToggle + 1 > 1 ? 0 : s.BlinkToggle + 1;
  if (current) current->RunPasses();
}

std::string EditCaptionInPlace(int graph, std::string_view caption, std::string_view kind) {
  CaptionEditState& s = CaptionEditor();
  const GraphSettings& gs = Graphs().GraphSetup(graph);
  const bool scale = kind == "Sensitivity";
  Session session(caption, scale ? gs.ScaleCaptionLeft : gs.RefCaptionLeft,
                  scale ? gs.ScaleCaptionTop : gs.RefCaptionTop);

  QTimer& timer = Timer5();
  timer.setInterval(kBlinkMs);
  timer.start();
  s.BlinkToggle = 0;
  s.LastKeyAscii = 0;
  s.LastKeyCode = 0;
  s.CaptionEditActive = true;

  // An edit opened from inside another ends the outer one once this returns.
  Session* outer = current;
  if (outer) outer->loop.quit();
  current = &session;
  session.RunPasses();
  if (Session::Editing() && QCoreApplication::instance()) session.loop.exec();
  current = outer;

  timer.stop();
  s.CaptionEditActive = false;
  return session.Result();
}

void EditScaleOnGraph(float x, float y) {
  const int px = static_cast<int>(std::nearbyint(x)), py = static_cast<int>(std::nearbyint(y));
  for (int n = 1; n <= 4; ++n) {
    GraphSettings& gs = Graphs().GraphSetup(n);
    if (gs.Format == "Smith") continue;
    if (Near(px, gs.ScaleCaptionX) && Near(py, gs.ScaleCaptionY)) {
      const double v = rt::Val(EditCaptionInPlace(n, gs.ScaleCaption, "Sensitivity"));
      // A scale the graph cannot divide by would break every mapping of the
      // graph: it is refused.
      if (v > 0 && ScaleFitsGraph(v)) gs.Scale = v;
      else if (v < 0) gs.Scale = 0.001;
      RedrawGraphs(true);
    } else if (Near(px, gs.RefCaptionX) && Near(py, gs.RefCaptionY)) {
      const double v = rt::Val(EditCaptionInPlace(n, gs.RefCaption, "Reference"));
      // One the graph's lines cannot hold is refused, as the scale is.
      if (ReferenceFitsGraph(v, gs.Scale, gs.RefPosition)) gs.RefValue = v;
      RedrawGraphs(true);
    }
  }
}
