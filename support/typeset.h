#pragma once
// The program's own documents (UsersManual.pdf, ZoConversion.pdf) set on
// pages: the text laid out on the writer's page, a heading never left as
// the last thing on a page (it goes to the next page's top with the text it
// heads), a paragraph not cut by a page's end, and each page printed with
// its number at its foot.
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <vector>

namespace typeset {

// The document of an HTML text in the documents' font, titled by its
// <title> or else its first heading, and the writer's page: A4 with
// margins of 20 mm.
void SetUpDocument(QTextDocument& doc, const QString& html);
void SetUpWriter(QPdfWriter& pdf);

// Lays the document out for the device: its fonts at the device's
// resolution, pages of the device's size less the foot that carries the
// page number, the text 2 cm in from the device's margins.
void LayOutOn(QTextDocument& doc, QPagedPaintDevice& device);
// The page (from 0) a block's first and last lines lie on.
int FirstPageOf(const QTextDocument& doc, const QTextBlock& block);
int LastPageOf(const QTextDocument& doc, const QTextBlock& block);
// The headings whose page ends before the first two lines of the text after
// them (all of a shorter one), or that end the document.
std::vector<QTextBlock> HeadingsAtPageFoot(const QTextDocument& doc);
// Starts each heading that would end a page on a new page, until none does.
void KeepHeadingsWithText(QTextDocument& doc);
// The blocks of less than a third of a page whose lines lie on two pages.
std::vector<QTextBlock> BlocksAcrossPages(const QTextDocument& doc);
// KeepHeadingsWithText, and each block of less than a third of a page that
// would lie on two pages starts the next, until neither moves anything.
void KeepBlocksWhole(QTextDocument& doc);
// LayOutOn, KeepBlocksWhole, then every page with its number.
void Print(QTextDocument& doc, QPagedPaintDevice& device);

}  // namespace typeset
