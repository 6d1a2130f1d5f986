#include "platform/ui_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <vector>

#include "platform/clock.h"
#include "platform/qtevents.h"
#include "platform/ui.h"

namespace platform::ui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Desc (*.a)|*.a|All (*.*)|*.*" -> "Desc (*.a);;All (*.*)"
QString QtFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i];
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    if (!desc.contains('(')) desc += " (" + pattern + ")";
    else if (!desc.contains(pattern)) desc = desc.left(desc.indexOf('(')).trimmed() + " (" + pattern + ")";
    out << desc;
  }
  return out.join(";;");
}

// The entry filterIndex (from 1) of the filter, as Qt names it; empty when
// there is no such entry.
QString SelectedFilter(const FileDialogOptions& o) {
  const QStringList entries = QtFilter(o.filter).split(";;");
  const int i = o.filterIndex - 1;
  return i >= 0 && i < entries.size() ? entries[i] : QString();
}

QString StartPath(const FileDialogOptions& o) {
  QString dir = Q(o.initialDir);
  // A folder's path ends in a separator, so that the dialog never takes a
  // missing folder's name for the file name.
  if (o.fileName.empty()) return dir.isEmpty() || dir.endsWith('/') ? dir : dir + "/";
  return dir.isEmpty() ? Q(o.fileName) : dir + "/" + Q(o.fileName);
}

// A box breaks its text at spaces only: a name or path longer than the box
// is wide would stand cut at its right edge. The text as a box shows it
// takes an invisible break opportunity (U+200B) in every run of more than
// kLongRun characters without a space: after each path separator, and
// between every two characters of a piece still that long, where no line
// can be sure to hold it. Shorter words, and so plain sentences, stay as
// they are. Only the box's label gets this text; the program, its log and
// its tests keep the text as it was.
constexpr int kLongRun = 30;
constexpr QChar kBreak(0x200B);

QString WithBreaks(const QString& text) {
  auto graphemeEnds = [](const QString& piece) {
    std::vector<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
      ends.push_back(static_cast<int>(at));
    return ends;
  };
  QString out;
  out.reserve(text.size() + text.size() / 2);
  for (qsizetype i = 0; i < text.size();) {
    if (text[i].isSpace()) {
      out += text[i++];
      continue;
    }
    qsizetype j = i;
    while (j < text.size() && !text[j].isSpace()) ++j;
    const QString run = text.mid(i, j - i);
    i = j;
    if (graphemeEnds(run).size() <= static_cast<size_t>(kLongRun)) {
      out += run;
      continue;
    }
    qsizetype from = 0;
    while (from < run.size()) {
      qsizetype to = from;
      while (to < run.size() && run[to] != '/' && run[to] != '\\') ++to;
      if (to < run.size()) ++to;  // the separator ends its piece
      const QString piece = run.mid(from, to - from);
      const std::vector<int> ends = graphemeEnds(piece);
      if (ends.size() > static_cast<size_t>(kLongRun)) {
        int start = 0;
        for (const int end : ends) {
          if (start > 0) out += kBreak;
          out += piece.mid(start, end - start);
          start = end;
        }
      } else {
        out += piece;
      }
      from = to;
      if (from < run.size()) out += kBreak;
    }
  }
  return out;
}

// The message box of the back end: its label shows the text with breaks.
// The label's text can be selected and copied: what it puts on the
// clipboard (or the X selection) while the box is open loses the breaks.
class MessageBox : public QMessageBox {
 public:
  explicit MessageBox(const QString& text) {
    setText(WithBreaks(text));
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [](QClipboard::Mode mode) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      QString copied = clipboard->text(mode);
      if (copied.contains(kBreak)) clipboard->setText(copied.remove(kBreak), mode);
    });
  }
};

// Every dialog of the back end waits as the dialogs of the windows do.
int Exec(QDialog& dialog) {
  if (const auto exec = Waits().ExecDialog) return exec(dialog);
  return dialog.exec();
}

// The reply of a box closed without a button: its cancelling button.
int CancelResult(int style) {
  switch (style & 7) {
    case vbOKOnly: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbCancel;
  }
}

class QtBackend : public Backend {
 public:
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    MessageBox box(Q(prompt));
    box.setWindowTitle(title.empty() ? QApplication::applicationName() : Q(title));
    switch (style & 0x70) {
      case vbCritical: box.setIcon(QMessageBox::Critical); break;
      case vbQuestion: box.setIcon(QMessageBox::Question); break;
      case vbExclamation: box.setIcon(QMessageBox::Warning); break;
      case vbInformation: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct B { const char* text; int result; };
    std::vector<B> set;
    switch (style & 7) {
      case vbOKCancel: set = {{"OK", vbOK}, {"Cancel", vbCancel}}; break;
      case vbAbortRetryIgnore: set = {{"Abort", vbAbort}, {"Retry", vbRetry}, {"Ignore", vbIgnore}}; break;
      case vbYesNoCancel: set = {{"Yes", vbYes}, {"No", vbNo}, {"Cancel", vbCancel}}; break;
      case vbYesNo: set = {{"Yes", vbYes}, {"No", vbNo}}; break;
      case vbRetryCancel: set = {{"Retry", vbRetry}, {"Cancel", vbCancel}}; break;
      default: set = {{"OK", vbOK}}; break;
    }
    // One role for all: the buttons stand in the program's order, left to
    // right, whatever order the desktop style gives standard buttons.
    std::vector<QPushButton*> buttons;
    for (const B& b : set) buttons.push_back(box.addButton(QString::fromLatin1(b.text), QMessageBox::ActionRole));
    size_t def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (def < set.size()) box.setDefaultButton(buttons[def]);
    // Escape and the frame's close box give the cancelling button of the set.
    const int cancelling = CancelResult(style);
    for (size_t i = 0; i < set.size(); ++i)
      if (set[i].result == cancelling) box.setEscapeButton(buttons[i]);
    Exec(box);
    for (size_t i = 0; i < set.size(); ++i)
      if (box.clickedButton() == buttons[i]) return set[i].result;
    return cancelling;
  }

  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    QInputDialog dlg;
    dlg.setWindowTitle(title.empty() ? QApplication::applicationName() : Q(title));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(WithBreaks(Q(prompt)));
    dlg.setTextEchoMode(QLineEdit::Normal);
    dlg.setTextValue(Q(defaultText));
    // A long prompt wraps, as the message box's text does (a long name at
    // its breaks), instead of making the box wider than the screen.
    for (QLabel* label : dlg.findChildren<QLabel*>()) label->setWordWrap(true);
    if (Exec(dlg) != QDialog::Accepted) return std::nullopt;
    return dlg.textValue().toStdString();
  }

  std::optional<std::string> OpenFile(const FileDialogOptions& o) override {
    QFileDialog dlg(nullptr, Q(o.title), StartPath(o), QtFilter(o.filter));
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (const QString selected = SelectedFilter(o); !selected.isEmpty()) dlg.selectNameFilter(selected);
    if (Exec(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    const QString f = dlg.selectedFiles().front();
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
  }

  std::optional<std::string> SaveFile(const FileDialogOptions& o) override {
    int chosen = o.filterIndex;
    return SaveFileWithFilter(o, chosen);
  }

  std::optional<std::string> SaveFileWithFilter(const FileDialogOptions& o,
                                                int& chosenFilter) override {
    chosenFilter = o.filterIndex;
    QFileDialog dlg(nullptr, Q(o.title), StartPath(o), QtFilter(o.filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (const QString selected = SelectedFilter(o); !selected.isEmpty()) dlg.selectNameFilter(selected);
    if (!o.defaultExt.empty()) dlg.setDefaultSuffix(Q(o.defaultExt));
    if (!o.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (Exec(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    const int index = QtFilter(o.filter).split(";;").indexOf(dlg.selectedNameFilter());
    if (index >= 0) chosenFilter = index + 1;
    return dlg.selectedFiles().front().toStdString();
  }

  std::optional<PrinterChoice> ChoosePrinter(const PrinterChoice& initial) override {
    QPrinter printer;
    printer.setPageOrientation(initial.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(initial.copies);
    if (!initial.printerName.empty()) printer.setPrinterName(Q(initial.printerName));
    QPrintDialog dlg(&printer);
    // Every print of the program is one page: no page range to choose.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (Exec(dlg) != QDialog::Accepted) return std::nullopt;
    PrinterChoice c;
    c.printerName = printer.printerName().toStdString();
    c.copies = printer.copyCount();
    c.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    c.outputFile = printer.outputFileName().toStdString();
    const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Point);
    c.paperWidthPt = paper.width();
    c.paperHeightPt = paper.height();
    return c;
  }

  ColourPick ChooseColour(int32_t initial) override {
    ColourPick pick;
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    QColorDialog dlg(start);
    if (Exec(dlg) != QDialog::Accepted) return pick;  // cancelled
    const QColor c = dlg.selectedColor();
    if (!c.isValid()) return pick;
    pick.outcome = ColourPick::Chosen;
    pick.colour = (c.red() & 0xFF) | ((c.green() & 0xFF) << 8) | ((c.blue() & 0xFF) << 16);
    return pick;
  }

  void DoEvents() override { RunQtEvents(); }
  void WaitForEvents(uint32_t ms) override { WaitForQtEvents(ms); }

  bool OpenDocument(const std::string& path) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  }

  // One override cursor of ours at most, whatever the nesting of the scopes.
  int MousePointer() override { return pointer_; }
  void SetMousePointer(int shape) override {
    const bool busy = shape == vbHourglass;
    if (busy && pointer_ != vbHourglass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (!busy && pointer_ == vbHourglass) QGuiApplication::restoreOverrideCursor();
    pointer_ = shape;
  }

 private:
  int pointer_ = vbDefault;
};

// Whether the window has been painted while the window system showed it,
// since it was last shown: kept by a filter on the window, made once.
class PaintWatch : public QObject {
 public:
  static PaintWatch& Of(QWidget& window) {
    if (QObject* kept = window.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
      return *static_cast<PaintWatch*>(kept);
    return *new PaintWatch(window);
  }
  bool painted = false;

  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == parent()) {
      if (event->type() == QEvent::Hide) painted = false;
      // Qt paints a window only once the window system has exposed it; a
      // paint of a window not exposed (yet, or no more) goes nowhere.
      if (event->type() == QEvent::Paint) {
        const QWindow* handle = static_cast<QWidget*>(object)->windowHandle();
        if (handle && handle->isExposed()) painted = true;
      }
    }
    return false;
  }

 private:
  static constexpr char kName[] = "kxPaintWatch";
  explicit PaintWatch(QWidget& window) : QObject(&window) {
    setObjectName(kName);
    window.installEventFilter(this);
  }
};

// A window system that maps a window some time after show() and then asks
// for its paint; elsewhere (offscreen) a shown window is painted at once.
bool MapsWindowsLater() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// One slice of the wait: the window system's events run, the user's input
// waits. A library's window thread waits as its hooks say (other clients'
// calls run meanwhile).
void LetWindowSystemRun(uint32_t ms) {
  if (const auto wait = Waits().WaitEvents) {
    wait(ms);
    return;
  }
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(static_cast<int>(ms));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  // The X server keeps real time; the virtual clock moves by the slice, so
  // that the bound holds there too.
  if (platform::clock::IsVirtual()) platform::clock::Sleep(ms);
}

}  // namespace

void ShowPainted(QWidget& window) {
  PaintWatch& watch = PaintWatch::Of(window);
  const bool onScreen = window.isVisible() && watch.painted;
  window.show();
  window.raise();
  if (onScreen) return;
  if (!MapsWindowsLater()) {
    window.repaint();
    return;
  }
  constexpr uint32_t kSliceMs = 10;
  const uint32_t since = platform::clock::Now();
  const QPointer<QWidget> alive(&window);
  while (alive && !watch.painted && window.isVisible() &&
         platform::clock::Elapsed(since) < kPaintWaitMs)
    LetWindowSystemRun(kSliceMs);
  // What the paint put in the connection's buffer goes to the server now,
  // not at the next turn of the event loop after the work.
  if (alive) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void InstallQtBackend() {
  static QtBackend& backend = *new QtBackend;  // never destroyed: see HACKING, statics
  SetBackend(&backend);
}

}  // namespace platform::ui
