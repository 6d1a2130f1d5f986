// The documents the program ships (the user guide and the Zo-conversion
// note), typeset as kx_make_docs sets them: every PDF of the data folder
// comes from a text of support/docs, no heading is left at a page's foot
// without the first lines of the text it heads, neither in the layout nor
// in the PDF the build wrote, and a heading that would end a page goes over
// to the next with its text, no paragraph is cut by a page (the PDF holds
// only the text it shows), and no line breaks a formula or a quantity.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "support/typeset.h"
#include "tests/qt_app.h"

namespace {

QString DocsDir() { return QString(KX_SOURCE_DIR) + "/support/docs"; }
QString DataDir() { return QString(KX_BINARY_DIR) + "/data"; }

QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

std::string Headings(const std::vector<QTextBlock>& blocks) {
  std::string out;
  for (const QTextBlock& b : blocks) out += " \"" + b.text().toStdString() + "\"";
  return out;
}

class Documents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
  // The document laid out on the generator's page, the writer kept alive
  // as its layout's device.
  void LayOut(QTextDocument& doc, const QString& html) {
    writer = std::make_unique<QPdfWriter>(dir.filePath("layout.pdf"));
    typeset::SetUpWriter(*writer);
    typeset::SetUpDocument(doc, html);
    typeset::LayOutOn(doc, *writer);
    doc.pageCount();  // the whole text laid out, not only what was asked for
  }
  QTemporaryDir dir;
  std::unique_ptr<QPdfWriter> writer;
};

TEST_F(Documents, EveryShippedDocumentHasItsText) {
  const QStringList texts = QDir(DocsDir()).entryList({"*.html"}, QDir::Files);
  const QStringList pdfs = QDir(DataDir()).entryList({"*.pdf"}, QDir::Files);
  ASSERT_FALSE(texts.isEmpty());
  for (const QString& pdf : pdfs)
    EXPECT_TRUE(texts.contains(QString(pdf).replace(".pdf", ".html"))) << pdf.toStdString() << " has no text";
  for (const QString& text : texts)
    EXPECT_TRUE(pdfs.contains(QString(text).replace(".html", ".pdf"))) << text.toStdString() << " is not shipped";
}

TEST_F(Documents, NoHeadingEndsAPage) {
  for (const QString& name : QDir(DocsDir()).entryList({"*.html"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    QTextDocument doc;
    LayOut(doc, ReadText(DocsDir() + "/" + name));
    typeset::KeepHeadingsWithText(doc);
    EXPECT_EQ(Headings(typeset::HeadingsAtPageFoot(doc)), "");
    int headings = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) headings += b.blockFormat().headingLevel() > 0;
    EXPECT_GT(headings, 1) << "the headings are not read as headings";
  }
}

// One-line paragraphs before a heading and the paragraph it heads, as many
// as first put the heading at a page's foot (a short paragraph after it),
// or the paragraph across a page's end with the heading above it on the
// first page (a long one): each rule sends the heading to the next page
// with its paragraph whole, and moves nothing before it.
TEST_F(Documents, AHeadingAtAPageFootOrACutParagraphGoesOverWhole) {
  struct Case {
    const char* name;
    int sentences;  // of the paragraph after the heading
    bool (*found)(const QTextDocument&, const QTextBlock& heading);
    void (*rule)(QTextDocument&);
  };
  const Case cases[] = {
      {"a heading at a page's foot", 6,
       [](const QTextDocument& doc, const QTextBlock&) { return !typeset::HeadingsAtPageFoot(doc).empty(); },
       typeset::KeepHeadingsWithText},
      {"a paragraph across a page's end", 12,
       [](const QTextDocument& doc, const QTextBlock& heading) {
         return typeset::HeadingsAtPageFoot(doc).empty() &&
                typeset::FirstPageOf(doc, heading.next()) != typeset::LastPageOf(doc, heading.next());
       },
       typeset::KeepBlocksWhole},
  };
  const QString line = "<p>Words that fill a line.</p>";
  const auto headingOf = [](const QTextDocument& doc) {
    QTextBlock b = doc.begin();
    while (b.isValid() && b.text() != "The heading") b = b.next();
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = "<p>" + QString("Words that fill the lines of the text the heading heads. ").repeated(c.sentences) + "</p>";
    bool seen = false;
    for (int n = 1; n < 200 && !seen; ++n) {
      QTextDocument doc;
      LayOut(doc, "<h1>Guide</h1>" + line.repeated(n) + "<h2>The heading</h2>" + text);
      QTextBlock heading = headingOf(doc);
      ASSERT_TRUE(heading.isValid());
      if (!c.found(doc, heading)) continue;
      seen = true;
      SCOPED_TRACE(n);
      const int page = typeset::LastPageOf(doc, heading);
      const int pageBefore = typeset::LastPageOf(doc, heading.previous());
      c.rule(doc);
      EXPECT_EQ(Headings(typeset::HeadingsAtPageFoot(doc)), "");
      EXPECT_TRUE(typeset::BlocksAcrossPages(doc).empty());
      heading = headingOf(doc);
      EXPECT_EQ(typeset::FirstPageOf(doc, heading), page + 1);
      EXPECT_EQ(typeset::FirstPageOf(doc, heading.next()), page + 1);
      EXPECT_EQ(typeset::LastPageOf(doc, heading.next()), page + 1);
      EXPECT_EQ(typeset::LastPageOf(doc, heading.previous()), pageBefore);
    }
    EXPECT_TRUE(seen) << "no number of lines gave the case";
  }
}

// The PDFs the build wrote, read back page by page: no page's last line
// (above its number) is a heading of the document's text.
TEST_F(Documents, TheShippedPdfsEndNoPageWithAHeading) {
  if (std::system("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is missing";
  for (const QString& name : QDir(DocsDir()).entryList({"*.html"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    std::set<QString> headings;
    const QRegularExpression tag("<h[1-6][^>]*>(.*?)</h[1-6]>", QRegularExpression::DotMatchesEverythingOption);
    for (auto m = tag.globalMatch(ReadText(DocsDir() + "/" + name)); m.hasNext();)
      headings.insert(m.next().captured(1).simplified());
    ASSERT_FALSE(headings.empty());
    const QString pdf = DataDir() + "/" + QString(name).replace(".html", ".pdf");
    const QString txt = dir.filePath("pages.txt");
    const std::string command = "pdftotext -layout '" + pdf.toStdString() + "' '" + txt.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QStringList pages = ReadText(txt).split('\f', Qt::SkipEmptyParts);
    ASSERT_FALSE(pages.isEmpty());
    int number = 0;
    for (const QString& page : pages) {
      QStringList lines;
      for (const QString& l : page.split('\n'))
        if (!l.trimmed().isEmpty()) lines << l.simplified();
      if (lines.isEmpty()) continue;
      ++number;
      EXPECT_EQ(lines.back(), QString::number(number)) << "page " << number << " without its number";
      lines.removeLast();
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_FALSE(headings.count(lines.back())) << "page " << number << " ends with \"" << lines.back().toStdString() << "\"";
    }
  }
}

// A formula is read whole: no line of a shipped document, as laid out on
// its page, breaks beside an operator (ends with "(I -" or starts with
// "/ (1 - ...") nor between the factors of "(I + S)(I - S)", no menu path
// breaks at its ">" ("File >" / "Print Graphics"), and no number is parted
// from its unit ("300" / "kHz", "75-" / "ohm"). A hyphen inside a word
// ("the one-port") may end a line.
TEST_F(Documents, NoLineBreaksAFormulaAMenuPathOrAQuantity) {
  const QRegularExpression endsAtOperator(R"((^|\s)[=+\-\x{2212}/\x{00D7}>]$|\($)");
  const QRegularExpression startsAtOperator(R"(^([=+\-\x{2212}/\x{00D7}>](\s|$)|\)))");
  const QRegularExpression endsAtNumber(R"(\d-?$)");
  const QRegularExpression startsAtUnit(R"(^(kHz|MHz|GHz|Hz|dBm|dB|ohms?|ns|ps|mm|pF|nH|ms|%|points)\b)");
  for (const QString& name : QDir(DocsDir()).entryList({"*.html"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    QTextDocument doc;
    LayOut(doc, ReadText(DocsDir() + "/" + name));
    int lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      const QTextLayout* layout = b.layout();
      if (!layout) continue;
      QString previous;
      for (int n = 0; n < layout->lineCount(); ++n, ++lines) {
        const QTextLine line = layout->lineAt(n);
        const QString text = b.text().mid(line.textStart(), line.textLength()).trimmed();
        if (n + 1 < layout->lineCount())
          EXPECT_FALSE(endsAtOperator.match(text).hasMatch()) << "a line ends inside a formula or a menu path: \"" << text.toStdString() << "\"";
        if (n > 0) {
          EXPECT_FALSE(startsAtOperator.match(text).hasMatch()) << "a line starts inside a formula or a menu path: \"" << text.toStdString() << "\"";
          EXPECT_FALSE(endsAtNumber.match(previous).hasMatch() && startsAtUnit.match(text).hasMatch())
              << "a number is parted from its unit: \"" << previous.toStdString() << "\" / \"" << text.toStdString() << "\"";
          EXPECT_FALSE(previous.endsWith(')') && text.startsWith('(')) << "a product is broken: \"" << previous.toStdString() << "\" / \"" << text.toStdString() << "\"";
        }
        previous = text;
      }
    }
    EXPECT_GT(lines, 10) << "the text was not laid out";
  }
}

// No paragraph of a shipped document lies on two pages once set: the layout
// draws the lines beside its clip, and of a paragraph cut by a page's end
// those would sit in the PDF unseen.
TEST_F(Documents, NoParagraphIsCutByAPage) {
  for (const QString& name : QDir(DocsDir()).entryList({"*.html"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    QTextDocument doc;
    LayOut(doc, ReadText(DocsDir() + "/" + name));
    typeset::KeepBlocksWhole(doc);
    EXPECT_TRUE(typeset::BlocksAcrossPages(doc).empty());
    EXPECT_EQ(Headings(typeset::HeadingsAtPageFoot(doc)), "");
  }
}

// Each shipped PDF carries its document's title (its first heading), which
// a viewer shows in place of the file's name.
TEST_F(Documents, TheShippedPdfsAreTitled) {
  if (std::system("pdfinfo -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is missing";
  for (const QString& name : QDir(DocsDir()).entryList({"*.html"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    const QRegularExpression h1("<h1[^>]*>(.*?)</h1>", QRegularExpression::DotMatchesEverythingOption);
    const auto heading = h1.match(ReadText(DocsDir() + "/" + name));
    ASSERT_TRUE(heading.hasMatch());
    const QString pdf = DataDir() + "/" + QString(name).replace(".html", ".pdf");
    const QString info = dir.filePath("info.txt");
    const std::string command = "pdfinfo '" + pdf.toStdString() + "' > '" + info.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    QString title;
    for (const QString& l : ReadText(info).split('\n'))
      if (l.startsWith("Title:")) title = l.mid(6).trimmed();
    EXPECT_EQ(title.toStdString(), heading.captured(1).simplified().toStdString());
  }
}

// The PDFs the build wrote hold only the text they show: every word lies
// between the top margin (20 mm) and the page number's line, so that a
// search or a copy finds nothing a reader does not see.
TEST_F(Documents, TheShippedPdfsHoldOnlyTheTextTheyShow) {
  if (std::system("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is missing";
  const double topMargin = 20 / 25.4 * 72;
  const QRegularExpression pageTag(R"re(<page width="[\d.]+" height="([\d.]+)">)re");
  const QRegularExpression wordTag(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
  for (const QString& name : QDir(DocsDir()).entryList({"*.html"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    const QString pdf = DataDir() + "/" + QString(name).replace(".html", ".pdf");
    const QString html = dir.filePath("words.html");
    const std::string command = "pdftotext -bbox '" + pdf.toStdString() + "' '" + html.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QStringList pages = ReadText(html).split("</page>", Qt::SkipEmptyParts);
    int number = 0;
    for (const QString& page : pages) {
      if (!pageTag.match(page).hasMatch()) continue;
      ++number;
      struct Word { double top, bottom; QString text; };
      std::vector<Word> words;
      for (auto m = wordTag.globalMatch(page); m.hasNext();) {
        const auto w = m.next();
        words.push_back({w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3)});
      }
      ASSERT_FALSE(words.empty()) << "page " << number;
      // The page number is the lowest word.
      const Word foot = *std::max_element(words.begin(), words.end(),
                                          [](const Word& a, const Word& b) { return a.top < b.top; });
      EXPECT_EQ(foot.text, QString::number(number));
      const double lineHeight = foot.bottom - foot.top;
      for (const Word& w : words) {
        if (&w == &words.back() && w.text == foot.text) continue;
        if (w.top == foot.top) continue;
        EXPECT_GE(w.top, topMargin - 0.5) << "page " << number << ": \"" << w.text.toStdString() << "\" above the text";
        EXPECT_LE(w.bottom, foot.top - lineHeight / 2)
            << "page " << number << ": \"" << w.text.toStdString() << "\" below the text";
      }
    }
    EXPECT_GT(number, 0);
  }
}

}  // namespace
