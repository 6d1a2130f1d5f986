#include "support/typeset.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace typeset {

namespace {

// The foot of each page below the text, which holds the page number.
double FootHeight(const QTextDocument& doc, const QPaintDevice& device) {
  return 2.5 * QFontMetricsF(doc.defaultFont(), &device).height();
}

// The top and bottom of a block's line n on the layout's continuous strip.
QRectF LineRect(const QTextBlock& block, int n) {
  const QTextLayout* layout = block.layout();
  const QTextLine line = layout->lineAt(n);
  return line.rect().translated(layout->position());
}

int PageAt(const QTextDocument& doc, double y) {
  doc.pageCount();  // lays out what a change left to be laid out
  const double h = doc.pageSize().height();
  return h > 0 ? static_cast<int>(std::floor(y / h)) : 0;
}

}  // namespace

void SetUpDocument(QTextDocument& doc, const QString& html) {
  doc.setDefaultFont(QFont("DejaVu Sans", 10));
  doc.setHtml(html);
  // A text without a <title> takes its first heading, which a PDF viewer
  // then shows in place of the file's name.
  if (doc.metaInformation(QTextDocument::DocumentTitle).isEmpty())
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      if (b.blockFormat().headingLevel() > 0) {
        doc.setMetaInformation(QTextDocument::DocumentTitle, b.text().simplified());
        break;
      }
}

void SetUpWriter(QPdfWriter& pdf) {
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

void LayOutOn(QTextDocument& doc, QPagedPaintDevice& device) {
  doc.documentLayout()->setPaintDevice(&device);
  // Frame margins are given at 96 dots an inch; the layout scales them to
  // the device, as it does the fonts.
  const double margin = 2 / 2.54 * 96;
  QTextFrameFormat frame = doc.rootFrame()->frameFormat();
  frame.setLeftMargin(margin);
  frame.setRightMargin(margin);
  frame.setTopMargin(0);
  frame.setBottomMargin(0);
  doc.rootFrame()->setFrameFormat(frame);
  doc.setPageSize(QSizeF(device.width(), device.height() - FootHeight(doc, device)));
}

int FirstPageOf(const QTextDocument& doc, const QTextBlock& block) {
  if (!block.layout() || block.layout()->lineCount() == 0) return PageAt(doc, doc.documentLayout()->blockBoundingRect(block).top());
  return PageAt(doc, LineRect(block, 0).top());
}

int LastPageOf(const QTextDocument& doc, const QTextBlock& block) {
  if (!block.layout() || block.layout()->lineCount() == 0) return PageAt(doc, doc.documentLayout()->blockBoundingRect(block).top());
  return PageAt(doc, LineRect(block, block.layout()->lineCount() - 1).top());
}

std::vector<QTextBlock> HeadingsAtPageFoot(const QTextDocument& doc) {
  doc.pageCount();
  std::vector<QTextBlock> foot;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b.blockFormat().headingLevel() == 0) continue;
    QTextBlock next = b.next();
    while (next.isValid() && next.text().trimmed().isEmpty()) next = next.next();
    // The heading's page holds the first two lines of what it heads (all of
    // a shorter text).
    bool kept = next.isValid() && next.layout() && next.layout()->lineCount() > 0;
    if (kept) {
      const int lines = std::min(2, next.layout()->lineCount());
      kept = PageAt(doc, LineRect(next, lines - 1).top()) == LastPageOf(doc, b);
    }
    if (!kept) foot.push_back(b);
  }
  return foot;
}

void KeepHeadingsWithText(QTextDocument& doc) {
  // Each pass moves the first such heading; the ones after it move with
  // the text, so they are looked at again.
  for (int pass = 0; pass < doc.blockCount(); ++pass) {
    const std::vector<QTextBlock> foot = HeadingsAtPageFoot(doc);
    if (foot.empty()) return;
    QTextCursor at(foot.front());
    QTextBlockFormat f = at.blockFormat();
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) return;  // a heading with no text after it
    f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    at.setBlockFormat(f);
  }
}

std::vector<QTextBlock> BlocksAcrossPages(const QTextDocument& doc) {
  doc.pageCount();
  std::vector<QTextBlock> across;
  const double most = doc.pageSize().height() / 3;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (FirstPageOf(doc, b) != LastPageOf(doc, b) &&
        doc.documentLayout()->blockBoundingRect(b).height() < most)
      across.push_back(b);
  return across;
}

void KeepBlocksWhole(QTextDocument& doc) {
  for (int pass = 0; pass < 2 * doc.blockCount(); ++pass) {
    KeepHeadingsWithText(doc);
    const std::vector<QTextBlock> across = BlocksAcrossPages(doc);
    if (across.empty()) return;
    // The headings just before it go over with it.
    QTextBlock first = across.front();
    for (QTextBlock b = first.previous(); b.isValid(); b = b.previous()) {
      if (b.text().trimmed().isEmpty()) continue;
      if (b.blockFormat().headingLevel() == 0) break;
      first = b;
    }
    QTextCursor at(first);
    QTextBlockFormat f = at.blockFormat();
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) return;
    f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    at.setBlockFormat(f);
  }
}

void Print(QTextDocument& doc, QPagedPaintDevice& device) {
  LayOutOn(doc, device);
  KeepBlocksWhole(doc);
  QPainter p(&device);
  const QSizeF page = doc.pageSize();
  const QFontMetricsF fm(doc.defaultFont(), &device);
  for (int n = 0; n < doc.pageCount(); ++n) {
    if (n > 0) device.newPage();
    p.save();
    const QRectF view(0, n * page.height(), page.width(), page.height());
    p.translate(0, -view.top());
    p.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout leaves out the lines outside its clip but one each side
    // of it, which, of a paragraph cut by the page's end, would sit in the
    // PDF unseen (a search finds them, a copy takes them): hence no
    // paragraph is cut (KeepBlocksWhole), and a clip a quarter line inside
    // the page leaves out the paragraphs before and after it.
    const double inset = fm.height() / 4;
    context.clip = view.adjusted(0, inset, 0, -inset);
    doc.documentLayout()->draw(&p, context);
    p.restore();
    p.setFont(QFont(doc.defaultFont(), &device));
    p.drawText(QRectF(0, page.height() + fm.height(), device.width(), fm.height()), Qt::AlignHCenter,
               QString::number(n + 1));
  }
}

}  // namespace typeset
