/*
 * Carries one print job from the dialog's choice to finished output. The constructor settles
 * target, copies, paper and orientation before Begin opens the painter on the printer. Drawing
 * then goes through that painter until End closes it and asks the printer for its state. active_
 * is true only between a successful Begin and End, and PrintLine does nothing outside that span.
 */
#include "platform/printer.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>

namespace platform {

PrintJob::PrintJob(const ui::PrinterChoice& choice)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // A file name wins over a printer name; with neither, QPrinter keeps the default printer it
  // picked.
  if (!choice.outputFile.empty()) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(choice.outputFile));
  } else if (!choice.printerName.empty()) {
    printer_->setPrinterName(QString::fromStdString(choice.printerName));
  }
  printer_->setCopyCount(std::max(1, choice.copies));
  // The paper chosen in the dialog; the job's own printer would otherwise
  // take the locale's default.
  if (choice.paperWidthPt > 0 && choice.paperHeightPt > 0)
    printer_->setPageSize(QPageSize(QSizeF(choice.paperWidthPt, choice.paperHeightPt),
                                    QPageSize::Point, QString(), QPageSize::FuzzyMatch));
  printer_->setPageOrientation(choice.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

PrintJob::~PrintJob() {
  // Closes a job that never reached End; its outcome goes unreported.
  if (active_) painter_.end();
}

bool PrintJob::Begin() {
  if (!printer_->isValid()) {
    error_ = "The printer \"" + printer_->printerName().toStdString() + "\" is not available.";
    return false;
  }
  if (!painter_.begin(printer_.get())) {
    const QString file = printer_->outputFileName();
    error_ = file.isEmpty()
                 ? "Could not start printing on \"" + printer_->printerName().toStdString() + "\"."
                 : "Could not write the print file \"" + file.toStdString() + "\".";
    return false;
  }
  active_ = true;
  return true;
}

void PrintJob::PrintLine(std::string_view text) {
  if (!active_) return;
  const QFontMetrics metrics(painter_.font());
  // drawText takes the baseline, so the ascent puts the top of the line at 0; a baseline of 0
  // would leave the letters above the page.
  painter_.drawText(0, metrics.ascent(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QSize PrintJob::PrintableSize() const { return {printer_->width(), printer_->height()}; }

bool PrintJob::End() {
  if (!active_) return false;
  // Cleared before the painter ends, so a second End returns false and the destructor does not end
  // it again, even after a failure.
  active_ = false;
  if (!painter_.end()) {
    error_ = "The print job could not be finished.";
    return false;
  }
  if (printer_->printerState() == QPrinter::Error) {
    error_ = "The printer reported an error.";
    return false;
  }
  return true;
}

}  // namespace platform
