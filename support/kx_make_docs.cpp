// kx_make_docs <html> <pdf>: the program's own documents (UsersManual.pdf,
// ZoConversion.pdf) as PDF, typeset from our text on Qt's PDF writer
// (support/typeset.h: no heading left at a page's foot).
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

#include "support/typeset.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <html> <pdf>\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  typeset::SetUpDocument(doc, QString::fromUtf8(in.readAll()));
  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  typeset::SetUpWriter(pdf);
  pdf.setCreator("Tavrin");
  pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
  typeset::Print(doc, pdf);
  return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
