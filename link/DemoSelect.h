#pragma once
// The "Select Demo" dialog: the user picks which of the four recorded
// demonstration devices demo mode shows. The start-up shows it modally and
// then applies ApplyDemoSelection() (demo.h).
#include <QColor>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <array>

class DemoSelect : public QDialog {
 public:
  // The window, frame and options take backgroundColour, the button takes
  // buttonColour (the colour scheme's BackgroundColour and ButtonColour); an
  // invalid colour leaves the style's own.
  explicit DemoSelect(const QColor& backgroundColour = QColor(),
                      const QColor& buttonColour = QColor(), QWidget* parent = nullptr);

  // Option k (1..4) of the control array.
  QRadioButton* Option(int k) const;

  QGroupBox* Frame1 = nullptr;                 // "Available demonstrations"
  std::array<QRadioButton*, 4> Option1{};      // options 1..4 at indices 0..3
  QPushButton* Command1 = nullptr;             // "Select value and click"

 private:
  void Command1_Click();
};

// The program's selection dialog, created hidden on first use (a QApplication
// must exist). NewDemoSelectWindow replaces it with a fresh one, whose load
// makes the second device the choice again; start-up shows that one.
DemoSelect& DemoSelectWindow();
DemoSelect& NewDemoSelectWindow(QWidget* parent);
