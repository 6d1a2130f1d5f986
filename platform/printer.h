#pragma once
// A print job on the printer the printer dialog chose (ui::PrinterChoice):
// the orientation of the dialog, output to a PDF file when the choice names
// one. Pages are painted in the printer's device pixels; PrintableSize is the
// printable area in those pixels (HORZRES, VERTRES).
#include <QPainter>
#include <QSize>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui.h"

class QPrinter;

namespace platform {

class PrintJob {
 public:
  explicit PrintJob(const ui::PrinterChoice& choice);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Starts the job (the first output does on the original printer object):
  // false when the printer cannot be opened; ErrorText says why.
  bool Begin();
  // One line of text at the top left of the page.
  void PrintLine(std::string_view text);
  QPainter& Painter() { return painter_; }
  QSize PrintableSize() const;
  // Ends the page and the job; false when the output could not be finished.
  bool End();
  const std::string& ErrorText() const { return error_; }

 private:
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  std::string error_;
  bool active_ = false;
};

}  // namespace platform
