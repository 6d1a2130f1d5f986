#include "mainwindow/Form1.h"

#include <QAction>
#include <QMenuBar>
#include <QPalette>
#include <QVBoxLayout>

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  setWindowTitle("Tavrin - KX52-86-17R Vector Network Analyser");
  resize(1280, 800);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  PicGraph = new QWidget(central);
  PicGraph->setObjectName("PicGraph");
  PicGraph->setAutoFillBackground(true);
  QPalette pal = PicGraph->palette();
  pal.setColor(QPalette::Window, Qt::black);
  PicGraph->setPalette(pal);
  layout->addWidget(PicGraph, 1);
  setCentralWidget(central);

  BuildMenus();
  BuildStatusBar();
}

void Form1::BuildMenus() {
  FileMenu = menuBar()->addMenu("&File");
  FileMenu->setObjectName("FileMenu");
  QAction* exitAction = FileMenu->addAction("E&xit");
  exitAction->setObjectName("Exit");
  connect(exitAction, &QAction::triggered, this, &QWidget::close);
  ToolsMenu = menuBar()->addMenu("&Tools");
  ToolsMenu->setObjectName("ToolsMenu");
  HelpMenu = menuBar()->addMenu("&Help");
  HelpMenu->setObjectName("HelpMenu");
}

void Form1::BuildStatusBar() {
  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  for (int i = 0; i < kPanelCount; ++i) {
    auto* label = new QLabel(StatusBar1);
    label->setObjectName(QString("Panel%1").arg(i + 1));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(60);
    StatusBar1->addWidget(label, i == 2 ? 2 : 1);
    panels_[static_cast<size_t>(i)] = label;
  }
}

QLabel* Form1::Panel(int n) const {
  if (n < 1 || n > kPanelCount) return nullptr;
  return panels_[static_cast<size_t>(n - 1)];
}

void Form1::SetPanelText(int n, const QString& text) {
  if (QLabel* p = Panel(n)) p->setText(text);
}
