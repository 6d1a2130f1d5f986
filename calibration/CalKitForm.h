#pragma once
// The cal kit selection window ("Calibration Kit Parameters"): the two kits
// in use side by side, port 1 above port 2. It loads a kit file into either
// port, applies typed values to the kits and opens the kit editor. It keeps
// no state of its own: the kits are CalKit(), and the calibration reads them
// when it next runs a step or a solve.
//
// Created on first use and never destroyed while the program runs; closing
// only hides it, and its boxes keep what was last shown or typed.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>

class NewCalKit;
struct CalKitState;

// One port's boxes as the window shows the kit in force, in the window's
// formats; every path that changes a kit shows it through this.
struct KitBoxTexts {
  QString name;
  bool male = false;
  QString openOffset, shortOffset;  // mm, "#0.000"
  QString openLoss, shortLoss;      // "#0.0"
  std::array<QString, 4> cap;       // C0..C3 in 1e-15, 1e-27, 1e-36, 1e-45, "#0.00"
  QString inductance;               // pH, "#0.00"
  bool loadData = false;            // "Load data available": flag and table read
  QString thruLength;               // port 1: mm, "#0.00", or "No data"
};
// Raises rt::Error for a value its box's format cannot show.
KitBoxTexts KitBoxTextsOf(const CalKitState& kits, int port);

// A value typed in a box's unit, times 10^exponent, as the decimal the user
// typed: 2.5 fF is 2.5E-15 F, where 2.5 x 1e-15 would be
// 2.5000000000000004E-15 and a saved kit would carry the noise.
inline double TypedTimesPowerOfTen(double typed, int exponent) {
  char text[64];
  // The shortest round trip, always with its exponent (1E+06 fF is 1E-09 F),
  // whose power the unit's adds to.
  const auto r = std::to_chars(text, text + 40, typed, std::chars_format::scientific);
  const std::string digits = r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
  const size_t e = digits.find('e');
  if (e == std::string::npos) return typed * std::pow(10.0, exponent);  // not finite
  const std::string scaled =
      digits.substr(0, e) + "e" + std::to_string(std::atoi(digits.c_str() + e + 1) + exponent);
  return std::strtod(scaled.c_str(), nullptr);
}

class CalKitForm : public QWidget {
 public:
  explicit CalKitForm(QWidget* parent = nullptr);
  ~CalKitForm() override;

  // The kit display: every box of both ports from the kits, and Text15.
  void ShowKits();
  // The rows of one port (1 or 2); port 1 includes Text15.
  void ShowPort(int port);
  // ShowPort without the short/open and thru ticks, which the state file
  // reader sets itself (grey included).
  void ShowPortValues(int port);

  // Command1 "Load P1 Kit" (port 1), Command5 "Load P2 Kit" (port 2).
  void LoadKit(int port);
  // Command4 "Apply": the boxes into the kits, and the kit names into the
  // calibration and mixer windows.
  void Apply();
  // Command2 "Cal Kit Editor": shows the editor modeless; TavrinLink shows
  // it modally and returns when it is hidden.
  void OpenEditor();
  // The editor, created on first use.
  NewCalKit& Editor();

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // TavrinLink's dialog-free kit file methods (CalKitRemote.cpp). Port 1
  // selects the port-1 kit, any other number the port-2 kit.
  // RemLoadKit: "OK", or "Error" with the kit and the boxes as they were.
  std::string RemLoadKit(const std::string& file, int port);
  // StoreKit: "OK"; a file that cannot be created raises rt::Error.
  std::string StoreKit(const std::string& file, int port);
#endif

  QLabel* Label3 = nullptr;  // "Port 1"
  QLabel* Label8 = nullptr;  // "Port 2"
  QLabel* Label1 = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* Text1 = nullptr;                      // port-1 kit name
  QLineEdit* Text3 = nullptr;                      // port-2 kit name
  QGroupBox* Frame2 = nullptr;                     // port-1 kit parameters
  QGroupBox* Frame1 = nullptr;                     // port-2 kit parameters
  QRadioButton* Option2 = nullptr;                 // port 1 "Male"
  QRadioButton* Option1 = nullptr;                 // port 1 "Female"
  QRadioButton* Option4 = nullptr;                 // port 2 "Male"
  QRadioButton* Option3 = nullptr;                 // port 2 "Female"
  QLabel *Label2 = nullptr, *Label10 = nullptr;    // "Open offset (mm)"
  QLabel *Label17 = nullptr, *Label18 = nullptr;   // "Short offset (mm)"
  QLabel *Label19 = nullptr, *Label20 = nullptr;   // "Loss (Gohm/s)"
  QLineEdit *Text2 = nullptr, *Text8 = nullptr;    // open offset, mm
  QLineEdit *Text16 = nullptr, *Text17 = nullptr;  // short offset, mm
  QLineEdit *Text18 = nullptr, *Text21 = nullptr;  // open loss, Gohm/s
  QLineEdit *Text19 = nullptr, *Text20 = nullptr;  // short loss, Gohm/s
  QGroupBox *Frame3 = nullptr, *Frame4 = nullptr;  // open capacitance coefficients
  QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
  QLabel *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr;
  QLineEdit *Text4 = nullptr, *Text5 = nullptr, *Text6 = nullptr,
            *Text7 = nullptr;  // port-1 C0..C3
  QLineEdit *Text9 = nullptr, *Text10 = nullptr, *Text11 = nullptr,
            *Text12 = nullptr;                     // port-2 C0..C3
  QGroupBox *Frame5 = nullptr, *Frame6 = nullptr;  // short inductance
  QLabel *Label15 = nullptr, *Label16 = nullptr;   // "L (pH)"
  QLineEdit *Text13 = nullptr, *Text14 = nullptr;  // short inductance, pH
  QCheckBox* Check1 = nullptr;                     // port-1 "Load data available"
  QCheckBox* Check2 = nullptr;                     // port-2 "Load data available"
  QCheckBox* Check3 = nullptr;                     // "Thru data available"
  QCheckBox* Check4 = nullptr;                     // port-1 short and open data
  QCheckBox* Check5 = nullptr;                     // port-2 short and open data
  QGroupBox* Frame7 = nullptr;                     // "Thru length (mm)"
  QLineEdit* Text15 = nullptr;                     // electrical length of the kit's through
  QPushButton* Command1 = nullptr;                 // "Load P1 Kit"
  QPushButton* Command5 = nullptr;                 // "Load P2 Kit"
  QPushButton* Command4 = nullptr;                 // "Apply"
  QPushButton* Command3 = nullptr;                 // "Close"
  QPushButton* Command2 = nullptr;                 // "Cal Kit Editor"

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  // The boxes the calibration/status file reader and its refresh fill.
  void InstallStateFileHooks();
  void RefuseEmptyLoadTable(int port);
  NewCalKit* editor_ = nullptr;
};

// The program's selection window, created on first use (a QApplication must
// exist) and kept until the program ends.
CalKitForm& CalKitFormWindow();

// Tools > "Calibration Kit" (the main window's menu item CalKit): shows the
// selection window modeless, with no owner window. A window already shown
// keeps its boxes as they are; it is only raised.
void ShowCalKitForm();

// How a window is shown modally (TavrinLink's editor). Unset: the window is
// made application-modal and shown, and the call returns once it is hidden.
// Tests replace it with a scripted action.
struct CalKitModalHost {
  std::function<void(QWidget&)> ShowModal;
};
CalKitModalHost& KitModalHost();
