#include "platform/ui_qt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QUrl>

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
  if (o.fileName.empty()) return dir;
  return dir.isEmpty() ? Q(o.fileName) : dir + "/" + Q(o.fileName);
}

class QtBackend : public Backend {
 public:
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    QMessageBox box;
    box.setText(Q(prompt));
    box.setWindowTitle(title.empty() ? QApplication::applicationName() : Q(title));
    switch (style & 0x70) {
      case vbCritical: box.setIcon(QMessageBox::Critical); break;
      case vbQuestion: box.setIcon(QMessageBox::Question); break;
      case vbExclamation: box.setIcon(QMessageBox::Warning); break;
      case vbInformation: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct B { QMessageBox::StandardButton q; int result; };
    std::vector<B> set;
    switch (style & 7) {
      case vbOKCancel: set = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
      case vbAbortRetryIgnore:
        set = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
        break;
      case vbYesNoCancel:
        set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
      case vbYesNo: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
      case vbRetryCancel: set = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
      default: set = {{QMessageBox::Ok, vbOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const B& b : set) buttons |= b.q;
    box.setStandardButtons(buttons);
    size_t def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (def < set.size()) box.setDefaultButton(set[def].q);
    int pressed = box.exec();
    for (const B& b : set)
      if (pressed == b.q) return b.result;
    // Closed by the frame: the cancelling button of the set.
    switch (style & 7) {
      case vbOKOnly: return vbOK;
      case vbAbortRetryIgnore: return vbAbort;
      case vbYesNo: return vbNo;
      default: return vbCancel;
    }
  }

  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    bool ok = false;
    QString text = QInputDialog::getText(nullptr, title.empty() ? QApplication::applicationName() : Q(title),
                                         Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
  }

  std::optional<std::string> OpenFile(const FileDialogOptions& o) override {
    QString selected = SelectedFilter(o);
    QString f = QFileDialog::getOpenFileName(nullptr, Q(o.title), StartPath(o), QtFilter(o.filter),
                                             selected.isEmpty() ? nullptr : &selected);
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
  }

  std::optional<std::string> SaveFile(const FileDialogOptions& o) override {
    QFileDialog dlg(nullptr, Q(o.title), StartPath(o), QtFilter(o.filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (const QString selected = SelectedFilter(o); !selected.isEmpty()) dlg.selectNameFilter(selected);
    if (!o.defaultExt.empty()) dlg.setDefaultSuffix(Q(o.defaultExt));
    if (!o.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().front().toStdString();
  }

  std::optional<PrinterChoice> ChoosePrinter(const PrinterChoice& initial) override {
    QPrinter printer;
    printer.setPageOrientation(initial.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(initial.copies);
    if (!initial.printerName.empty()) printer.setPrinterName(Q(initial.printerName));
    QPrintDialog dlg(&printer);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    PrinterChoice c;
    c.printerName = printer.printerName().toStdString();
    c.copies = printer.copyCount();
    c.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    c.outputFile = printer.outputFileName().toStdString();
    return c;
  }

  void DoEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  bool OpenDocument(const std::string& path) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  }
};

}  // namespace

void InstallQtBackend() {
  static QtBackend backend;
  SetBackend(&backend);
}

}  // namespace platform::ui
