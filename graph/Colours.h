#pragma once
// "Set Main Display Colours" (Colours): a swatch per colour slot; a click
// picks that slot's colour, "Set defaults" puts all ten back, Check1 chooses
// whether printouts use the default colours. Picks of the window colours
// (slots 8 to 10) repaint every window through the main window's scheme.
//
// Opened modeless; "Close" hides it, the close box destroys it, and the next
// use builds it again from the slots.
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <functional>

#include "platform/picturebox.h"
#include "platform/state.h"

// What the window calls of the main window.
struct ColoursHostHooks {
  std::function<void()> SetDefaultScheme;  // Form1.SetDefaultScheme
};
inline ColoursHostHooks& ColoursHost() { return platform::ModuleState<ColoursHostHooks>(); }

// A colour swatch: a picture box that reports a click.
class ColourSwatch : public QFrame {
 public:
  explicit ColourSwatch(QWidget* parent) : QFrame(parent) {}
  std::function<void()> Click;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class Colours : public QDialog {
 public:
  explicit Colours(QWidget* parent = nullptr);

  // Swatches and their slots 1..10 from the slots, Check1 from the flag.
  void ColourFormUpdate();
  // A click on the swatch of slot 1..10.
  void Picture_Click(int slot);
  void Check1_Click();
  void Command1_Click();  // "Set defaults"
  void Command2_Click();  // "Close"
  // The colour dialog: the colour picked, or -1 (cancelled, or failed: the
  // failure is said).
  // The dialog opens on the slot's colour in force.
  platform::OleColor PickColour(platform::OleColor current);

  ColourSwatch* Picture(int slot) const;

  QGroupBox* Frame1 = nullptr;  // "Click on preview boxes to set colours"
  std::array<ColourSwatch*, 10> Pictures{};  // Picture1 .. Picture10
  std::array<QLabel*, 10> Labels{};          // Label1 .. Label10
  QCheckBox* Check1 = nullptr;               // "Print using default colours"
  QPushButton* Command1 = nullptr;           // "Set defaults"
  QPushButton* Command2 = nullptr;           // "Close"

 private:
  void PaintSwatch(int slot, platform::OleColor colour);
  bool loading_ = false;
};

// The window, built hidden from the slots on first use and after the close
// box destroyed it (a QApplication must exist).
Colours& ColoursWindow();
// The window when it exists; null otherwise.
Colours* ColoursWindowIfLoaded();
