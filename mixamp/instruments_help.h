#pragma once
// The small windows the mixer measurement windows show modally: the port-2
// (IF) cable loss dialog, whose value the internal level measurement of
// SelectInstrument corrects for, and the three set-up pictures of the
// conversion-loss window. "Close" and "Apply and Close" hide them; they live
// as long as the program.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

class IFCable_Loss : public QDialog {
 public:
  explicit IFCable_Loss(QWidget* parent = nullptr);
  // "Apply and Close": a negative entry becomes "0"; the number goes to
  // SelectInstrument's Set_P2_CableLoss, which writes it back rounded.
  void Command1_Click();

  QLineEdit* Text2 = nullptr;       // the loss at 1 GHz, dB
  QPushButton* Command1 = nullptr;  // "Apply and Close"
  QLabel* Picture1 = nullptr;       // the set-up
};
IFCable_Loss& IFCableLossWindow();

// A picture of a test set-up with the texts under it and "Close".
class MixerHelpWindow : public QDialog {
 public:
  enum class Setup { PortOneLevel, Mismatch, Overview };
  MixerHelpWindow(const char* name, const char* caption, Setup setup,
                  std::initializer_list<const char*> notes, QWidget* parent = nullptr);
  QPushButton* Command1 = nullptr;  // "Close"
  QLabel* Picture1 = nullptr;
};
MixerHelpWindow& MixPwrCal_Help();
MixerHelpWindow& MixMeas_mismatch_help();
MixerHelpWindow& MixMeas_overview();

// The set-up pictures beside the isolation window's step buttons, each
// described by the text it carries (its tool tip); the measurement runs
// name theirs to whoever stands at the bench (platform::ui::ShowSetup), as
// the conversion-loss and compression runs name the overview's arrangement.
inline constexpr char kTypicalMixerSetup[] = "Typical mixer test arrangement";
inline constexpr char kIsoRfCableSetup[] = "RF test cable joined to the IF test cable";
inline constexpr char kIsoLoCableSetup[] = "LO test cable joined to the IF test cable";
inline constexpr char kIsoMixerToIfSetup[] = "Mixer RF port on the RF test cable, IF port on the IF test cable";
inline constexpr char kIsoMixerToRfSetup[] = "Mixer RF port on the IF test cable, IF port terminated";
enum class IsolationSetup { RfCable, LoCable, MixerToIf, MixerToRf };
const char* IsolationSetupText(IsolationSetup setup);
// A label showing the set-up's picture, its description as tool tip.
QLabel* MakeIsolationPicture(QWidget* parent, const char* name, IsolationSetup setup);

// Every set-up picture the mixer windows show, drawn from its parts: the
// boxes with their texts, the labels and the cables. The parts say where
// each text and cable goes, so a check reads them without the pixels. A
// label showing one carries its number in the property kSetupPictureProperty.
enum class SetupPicture {
  PortOneLevel, Mismatch, Overview, CableLoss,
  IsoRfCable, IsoLoCable, IsoMixerToIf, IsoMixerToRf,
};
inline constexpr SetupPicture kSetupPictures[] = {
    SetupPicture::PortOneLevel, SetupPicture::Mismatch,   SetupPicture::Overview,
    SetupPicture::CableLoss,    SetupPicture::IsoRfCable, SetupPicture::IsoLoCable,
    SetupPicture::IsoMixerToIf, SetupPicture::IsoMixerToRf,
};
inline constexpr char kSetupPictureProperty[] = "setupPicture";

struct SetupParts {
  QSize size;
  int fontPixels = 12;
  // A text in its rectangle (Qt alignment flags), with a rounded box drawn
  // round the rectangle when boxed; the text then keeps a margin inside.
  struct Text {
    QRect rect;
    QString text;
    int flags = 0;
    QColor colour;
    bool boxed = false;
  };
  // A cable leaves `from` downwards and reaches `to` in the direction
  // `enter` (a unit step: (0, 1) from above, (1, 0) from the left, (-1, 0)
  // from the right).
  struct Cable {
    QPoint from, to;
    QPoint enter;
    QColor colour;
    double width = 2.5;
  };
  // A plain lead, as of a terminator.
  struct Lead {
    QPoint from, to;
  };
  std::vector<Text> texts;
  std::vector<Cable> cables;
  std::vector<Lead> leads;
};
SetupParts SetupPartsOf(SetupPicture picture);
QFont SetupFont(const SetupParts& parts);
// The rectangle a text of the picture is drawn in (inside its box's margin).
QRect SetupTextRect(const SetupParts::Text& t);
QPainterPath CablePath(const SetupParts::Cable& c);
QPixmap DrawSetupPicture(SetupPicture picture);
