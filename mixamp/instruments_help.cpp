/*
 * Builds the set-up pictures and the small dialogs that show them beside the mixer measurements. A
 * picture is first described as data, its texts, cables and leads in pixel coordinates, and
 * DrawSetupPicture then paints that description into a pixmap. BenchParts lays out the larger help
 * pictures and IsolationParts the small ones for the isolation steps. The dialogs are created on
 * first use and then only hidden by their buttons, so they keep their contents; the cable-loss
 * dialog also passes its value on to SelectInstrumentWindow.
 */
#include "mixamp/instruments_help.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "mixamp/SelectInstrument.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"

using platform::controls::Guarded;
using platform::controls::Make;

namespace {

using Text = SetupParts::Text;
using Cable = SetupParts::Cable;

constexpr int kCentre = Qt::AlignCenter | Qt::TextWordWrap;
// Unit steps in the direction a cable travels as it reaches its end. Screen y grows downwards, so
// (0, 1) arrives from above.
constexpr QPoint kFromAbove(0, 1), kFromLeft(1, 0), kFromRight(-1, 0);

// The analyser with its port labels inside its lower edge, over the points
// the cables leave from: a cable never runs over a port's name.
void AddAnalyser(SetupParts& s, QRect box, const QString& title, int titleFlags, QPoint port1,
                 QPoint port2) {
  s.texts.push_back({box, title, titleFlags, Qt::black, true});
  // Needs s.fontPixels set beforehand, as the label height comes from it. With 12 pixels h is 17,
  // and for a box whose bottom() is 89 the labels start at y = 69, ending just above ports at y =
  // 90. Each is 50 wide and centred on its port's x.
  const int h = s.fontPixels + 5;
  for (const auto& [port, name] : {std::pair{port1, QString("Port 1")}, std::pair{port2, QString("Port 2")}})
    s.texts.push_back({QRect(port.x() - 25, box.bottom() - h - 3, 50, h), name, Qt::AlignCenter, Qt::black, false});
}

// The bench of the conversion-loss help windows: the analyser, and what
// each set-up puts on the cable ends.
SetupParts BenchParts(SetupPicture picture) {
  // Size and font must be set before AddAnalyser. The ports at y = 90 lie on the lower edge of the
  // analyser's box (20 + 70), so the cables start right at its border.
  SetupParts s;
  s.size = QSize(420, 200);
  s.fontPixels = 12;
  const QPoint port1(60, 90), port2(180, 90);
  AddAnalyser(s, QRect(20, 20, 200, 70), "VNA", Qt::AlignHCenter | Qt::AlignTop, port1, port2);
  const QColor rf(Qt::darkBlue), ifc(Qt::darkRed), lo(Qt::darkGreen);
  switch (picture) {
    case SetupPicture::PortOneLevel:
      s.texts.push_back({QRect(280, 120, 120, 60), "Power meter", kCentre, Qt::black, true});
      // The cable ends at the middle of the meter's left edge: x = 280, y = 120 + 60 / 2. Cable
      // ends are plain numbers, so moving a box means moving its cable ends too.
      s.cables.push_back({port1, QPoint(280, 150), kFromLeft, rf});
      break;
    case SetupPicture::Mismatch:
      s.texts.push_back({QRect(250, 130, 70, 50), "Cal kit", kCentre, Qt::black, true});
      s.texts.push_back({QRect(330, 130, 70, 50), "Cal kit", kCentre, Qt::black, true});
      // Port 1's cable low into the first kit's side, port 2's over it
      // into the second kit's top: they never cross.
      s.cables.push_back({port1, QPoint(250, 160), kFromLeft, rf});
      // x = 365 is the middle of the second kit's top edge (330 + 70 / 2).
      s.cables.push_back({port2, QPoint(365, 130), kFromAbove, ifc});
      break;
    case SetupPicture::Overview:
      // RF into the mixer's left side, IF into its top, LO down the right
      // from the source into its right side; each port named inside the
      // box beside its end.
      s.texts.push_back({QRect(280, 12, 120, 40), "LO source", kCentre, Qt::black, true});
      // The name sits at the bottom of the box to leave its upper part free for the RF, IF and LO
      // labels.
      s.texts.push_back({QRect(270, 120, 110, 60), "Mixer", Qt::AlignHCenter | Qt::AlignBottom, Qt::black, true});
      s.texts.push_back({QRect(274, 142, 26, 16), "RF", Qt::AlignLeft | Qt::AlignVCenter, rf});
      s.texts.push_back({QRect(332, 123, 26, 16), "IF", Qt::AlignHCenter | Qt::AlignTop, ifc});
      s.texts.push_back({QRect(350, 142, 26, 16), "LO", Qt::AlignRight | Qt::AlignVCenter, lo});
      s.cables.push_back({port1, QPoint(270, 150), kFromLeft, rf});
      s.cables.push_back({port2, QPoint(345, 120), kFromAbove, ifc});
      // Runs from the lower edge of the LO source (12 + 40 = 52) to the mixer's right edge (270 +
      // 110 = 380).
      s.cables.push_back({QPoint(390, 52), QPoint(380, 150), kFromRight, lo});
      break;
    case SetupPicture::CableLoss:
      // The two cables joined by a through, the loss named beside it.
      s.texts.push_back({QRect(220, 150, 50, 22), "thru", kCentre, Qt::black, true});
      s.texts.push_back({QRect(285, 110, 125, 50), "port 2 cable loss, x Sqrt(f GHz)", kCentre, Qt::black});
      // Port 1's cable meets the through at the middle of its left side, port 2's at the middle of
      // its top (220 + 50 / 2 = 245), so the two ends stay apart.
      s.cables.push_back({port1, QPoint(220, 161), kFromLeft, rf});
      s.cables.push_back({port2, QPoint(245, 150), kFromAbove, ifc});
      break;
    default:
      break;
  }
  return s;
}

// The isolation set-ups at the size of the window's frames: the analyser's
// two test cables (RF from port 1, IF into port 2), the LO source's cable,
// and the mixer under the cables, its ports where the step puts them.
SetupParts IsolationParts(SetupPicture picture) {
  SetupParts s;
  s.size = QSize(250, 112);
  s.fontPixels = 11;
  // The ports again lie on the analyser's lower edge (6 + 30 = 36) and loOut on that of the LO
  // source (6 + 28 = 34).
  const QPoint port1(58, 36), port2(104, 36), loOut(196, 34);
  AddAnalyser(s, QRect(6, 6, 118, 30), "VNA", Qt::AlignLeft | Qt::AlignVCenter, port1, port2);
  // The LO source is drawn in all four steps, even where no cable leaves it, so the bench looks
  // the same from one step to the next.
  s.texts.push_back({QRect(150, 6, 92, 28), "LO source", kCentre, Qt::black, true});
  const QColor rf(Qt::darkBlue), ifc(Qt::darkRed), lo(Qt::darkGreen);
  const int label = Qt::AlignLeft | Qt::AlignVCenter;
  switch (picture) {
    case SetupPicture::IsoRfCable:
      s.texts.push_back({QRect(63, 84, 36, 18), "thru", kCentre, Qt::black, true});
      // The through spans x = 63 to 99 and y = 84 to 102; both cables enter its sides at mid
      // height, 93.
      s.cables.push_back({port1, QPoint(63, 93), kFromLeft, rf});
      s.cables.push_back({port2, QPoint(99, 93), kFromRight, ifc});
      s.texts.push_back({QRect(14, 58, 24, 14), "RF", label, rf});
      s.texts.push_back({QRect(124, 58, 24, 14), "IF", label, ifc});
      break;
    case SetupPicture::IsoLoCable:
      s.texts.push_back({QRect(130, 84, 36, 18), "thru", kCentre, Qt::black, true});
      // Here the through joins the LO cable to port 2's cable, and port 1 is drawn without a
      // cable.
      s.cables.push_back({loOut, QPoint(166, 93), kFromRight, lo});
      s.cables.push_back({port2, QPoint(130, 93), kFromLeft, ifc});
      s.texts.push_back({QRect(78, 66, 24, 14), "IF", label, ifc});
      s.texts.push_back({QRect(212, 58, 24, 14), "LO", label, lo});
      break;
    case SetupPicture::IsoMixerToIf:
    case SetupPicture::IsoMixerToRf: {
      // The two mixer steps share one drawing. Port 2's cable always goes to the right-hand mixer
      // port; what changes is the name of that port, IF or RF, and what is put on the left-hand
      // one.
      const bool toIf = picture == SetupPicture::IsoMixerToIf;
      // The mixer's RF and IF ports on its top edge under the cables, LO at its right.
      s.texts.push_back({QRect(20, 72, 150, 32), "Mixer", Qt::AlignHCenter | Qt::AlignBottom, Qt::black, true});
      // left and right have the same x as port 1 and port 2 (58 and 104), so those cables are
      // drawn as straight vertical lines.
      const QPoint left(58, 72), right(104, 72), loIn(170, 88);
      s.texts.push_back({QRect(left.x() - 12, 74, 24, 13), toIf ? "RF" : "IF", Qt::AlignCenter, Qt::black});
      s.texts.push_back({QRect(right.x() - 12, 74, 24, 13), toIf ? "IF" : "RF", Qt::AlignCenter, Qt::black});
      s.texts.push_back({QRect(loIn.x() - 26, 81, 24, 13), "LO", Qt::AlignCenter, Qt::black});
      s.cables.push_back({loOut, loIn, kFromRight, lo});
      if (toIf) {
        s.cables.push_back({port1, left, kFromAbove, rf});
      } else {
        // The left-hand port, now IF, gets a 50R box in place of port 1's cable. The box ends at y
        // = 48 + 16 = 64, where the short lead to the mixer's top edge at 72 begins.
        s.texts.push_back({QRect(left.x() - 14, 48, 28, 16), "50R", kCentre, Qt::black, true});
        s.leads.push_back({QPoint(left.x(), 64), left});
      }
      // The colour follows the analyser's cable, not the mixer port: port 2's cable stays dark red
      // even when it goes to RF.
      s.cables.push_back({port2, right, kFromAbove, ifc});
      break;
    }
    default:
      break;
  }
  return s;
}

// Without a default label a compiler that checks enum switches can point out an enumerator added
// later. The last case breaks to the shared return, so the function returns a picture for any
// value.
SetupPicture PictureOf(MixerHelpWindow::Setup setup) {
  switch (setup) {
    case MixerHelpWindow::Setup::PortOneLevel: return SetupPicture::PortOneLevel;
    case MixerHelpWindow::Setup::Mismatch: return SetupPicture::Mismatch;
    case MixerHelpWindow::Setup::Overview: break;
  }
  return SetupPicture::Overview;
}

SetupPicture PictureOf(IsolationSetup setup) {
  switch (setup) {
    case IsolationSetup::RfCable: return SetupPicture::IsoRfCable;
    case IsolationSetup::LoCable: return SetupPicture::IsoLoCable;
    case IsolationSetup::MixerToIf: return SetupPicture::IsoMixerToIf;
    case IsolationSetup::MixerToRf: break;
  }
  return SetupPicture::IsoMixerToRf;
}

void ShowPicture(QLabel* label, SetupPicture picture) {
  label->setPixmap(DrawSetupPicture(picture));
  // A pixmap does not tell which set-up it shows, so the picture's number is kept on the label as
  // a property.
  label->setProperty(kSetupPictureProperty, static_cast<int>(picture));
}

}  // namespace

// Each enumerator must be listed with the function that has a case for it; sent to the other one,
// it would show only the parts common to that group.
SetupParts SetupPartsOf(SetupPicture picture) {
  switch (picture) {
    case SetupPicture::PortOneLevel:
    case SetupPicture::Mismatch:
    case SetupPicture::Overview:
    case SetupPicture::CableLoss:
      return BenchParts(picture);
    case SetupPicture::IsoRfCable:
    case SetupPicture::IsoLoCable:
    case SetupPicture::IsoMixerToIf:
    case SetupPicture::IsoMixerToRf:
      return IsolationParts(picture);
  }
  return {};
}

QFont SetupFont(const SetupParts& parts) {
  QFont f("DejaVu Sans");
  // Sized in pixels, not points, because the rectangles are in pixels too: a point size would grow
  // with the screen's resolution and overrun the boxes.
  f.setPixelSize(parts.fontPixels);
  return f;
}

// Boxed text is kept clear of the border: a box of 92 x 28 leaves 84 x 24 for its words.
QRect SetupTextRect(const Text& t) { return t.boxed ? t.rect.adjusted(4, 2, -4, -2) : t.rect; }

QPainterPath CablePath(const Cable& c) {
  // Out of the port straight down, into the end along `enter`: the bends
  // lie between, a third of the way along each direction.
  const QPointF a(c.from), b(c.to);
  // Half the larger distance plus 10, so the bend keeps some length even between close ends. From
  // (60, 90) to (270, 150) it is 210 / 2 + 10 = 115, which puts the control points at (60, 205)
  // and, entering from the left, at (155, 150).
  const double reach = std::max(std::abs(b.y() - a.y()), std::abs(b.x() - a.x())) / 2.0 + 10;
  QPainterPath path(a);
  path.cubicTo(a + QPointF(0, reach), b - QPointF(c.enter) * reach, b);
  return path;
}

QPixmap DrawSetupPicture(SetupPicture picture) {
  const SetupParts s = SetupPartsOf(picture);
  QPixmap pm(s.size);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(SetupFont(s));
  // Boxes are painted first and texts last, in a separate pass, so a cable or lead that touches a
  // box never covers a word.
  for (const Text& t : s.texts) {
    if (!t.boxed) continue;
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(230, 236, 245));
    p.drawRoundedRect(t.rect, 4, 4);
  }
  // Without this, drawPath would fill the area between each curved cable and its chord with the
  // box colour.
  p.setBrush(Qt::NoBrush);
  for (const SetupParts::Lead& l : s.leads) {
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(l.from, l.to);
  }
  for (const Cable& c : s.cables) {
    p.setPen(QPen(c.colour, c.width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(CablePath(c));
  }
  for (const Text& t : s.texts) {
    p.setPen(t.colour);
    p.drawText(SetupTextRect(t), t.flags, t.text);
  }
  return pm;
}

const char* IsolationSetupText(IsolationSetup setup) {
  switch (setup) {
    case IsolationSetup::RfCable: return kIsoRfCableSetup;
    case IsolationSetup::LoCable: return kIsoLoCableSetup;
    case IsolationSetup::MixerToIf: return kIsoMixerToIfSetup;
    case IsolationSetup::MixerToRf: return kIsoMixerToRfSetup;
  }
  return "";
}

QLabel* MakeIsolationPicture(QWidget* parent, const char* name, IsolationSetup setup) {
  auto* l = Make<QLabel>(parent, name);
  ShowPicture(l, PictureOf(setup));
  l->setToolTip(IsolationSetupText(setup));
  // Gives the step's wording to screen readers as well, since the picture itself has no readable
  // text.
  l->setAccessibleDescription(IsolationSetupText(setup));
  return l;
}

IFCable_Loss::IFCable_Loss(QWidget* parent) : QDialog(parent) {
  setObjectName("IFCable_Loss");
  setWindowTitle("IF Cable length parameters");
  auto* top = new QVBoxLayout(this);
  auto* notes = platform::controls::MakeFrame(this, "Frame1", "");
  auto* nl = new QVBoxLayout(notes);
  for (const char* t : {"Provide the value  if you are using the internal power measurement capability of the VNA.",
                        "Using internal power measurement may result in larger errors than using an external power "
                        "meter."}) {
    auto* l = new QLabel(t, notes);
    l->setWordWrap(true);
    nl->addWidget(l);
  }
  top->addWidget(notes);
  auto* frame = platform::controls::MakeFrame(this, "Frame2", "Cable loss (at 1 GHz)");
  auto* fl = new QHBoxLayout(frame);
  // Starts at "0", the same loss SelectInstrument holds at its start, so window and setting agree
  // before the first Apply.
  Text2 = Make<QLineEdit>(frame, "Text2", "0",
                          "This value is used to approximate the loss of the cable  as value x Sqrt(f). Where f is "
                          "the frequency in GHz.");
  fl->addWidget(Text2);
  fl->addWidget(new QLabel("dB", frame));
  top->addWidget(frame);
  Picture1 = Make<QLabel>(this, "Picture1");
  ShowPicture(Picture1, SetupPicture::CableLoss);
  top->addWidget(Picture1);
  Command1 = Make<QPushButton>(this, "Command1", "Apply and Close");
  top->addWidget(Command1);
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded("IF Cable length parameters", [this] { Command1_Click(); }); });
}

void IFCable_Loss::Command1_Click() {
  // A negative loss is replaced in the box itself, so the user sees the 0 that is then read back
  // and applied. By the tooltip's formula an entry of 0.5 stands for 0.5 x Sqrt(4) = 1 dB at 4
  // GHz.
  if (rt::Val(Text2->text().toStdString()) < 0) Text2->setText("0");
  SelectInstrumentWindow().Set_P2_CableLoss(rt::Val(Text2->text().toStdString()));
  hide();
}

IFCable_Loss& IFCableLossWindow() {
  // The QPointer becomes null when the window is deleted, so the next call makes a new one instead
  // of using a dead pointer. It is allocated with new and never freed, which keeps it valid during
  // program exit. The help windows below are held in the same way.
  static QPointer<IFCable_Loss>& window = *new QPointer<IFCable_Loss>;
  if (!window) window = new IFCable_Loss;
  return *window;
}

MixerHelpWindow::MixerHelpWindow(const char* name, const char* caption, Setup setup,
                                 std::initializer_list<const char*> notes, QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  auto* top = new QVBoxLayout(this);
  Picture1 = Make<QLabel>(this, "Picture1");
  ShowPicture(Picture1, PictureOf(setup));
  top->addWidget(Picture1);
  // The notes become Label1, Label2 and so on in list order, so reordering them changes which name
  // belongs to which text.
  int k = 1;
  for (const char* t : notes) {
    auto* l = Make<QLabel>(this, QString("Label%1").arg(k++), t);
    l->setWordWrap(true);
    top->addWidget(l);
  }
  Command1 = Make<QPushButton>(this, "Command1", "Close");
  top->addWidget(Command1);
  connect(Command1, &QPushButton::clicked, this, [this] { hide(); });
}

MixerHelpWindow& MixPwrCal_Help() {
  static QPointer<MixerHelpWindow>& w = *new QPointer<MixerHelpWindow>;
  // Caption, picture and notes are used only when the window is made; later calls return the same
  // window unchanged.
  if (!w)
    w = new MixerHelpWindow("MixPwrCal_Help", "Mixer measurement - port 1 level calibratin",
                            MixerHelpWindow::Setup::PortOneLevel,
                            {"Connect port 1 RF test cable to the power meter as shown. ",
                             "If using the VNA's power measurement capability connect the two cables together."});
  return *w;
}

MixerHelpWindow& MixMeas_mismatch_help() {
  static QPointer<MixerHelpWindow>& w = *new QPointer<MixerHelpWindow>;
  if (!w)
    w = new MixerHelpWindow("MixMeas_mismatch_help", "Mixer measurement - mismatch calibratin",
                            MixerHelpWindow::Setup::Mismatch,
                            {"Use a single calibration kit to calibrate at both cable ends."});
  return *w;
}

MixerHelpWindow& MixMeas_overview() {
  static QPointer<MixerHelpWindow>& w = *new QPointer<MixerHelpWindow>;
  if (!w)
    w = new MixerHelpWindow("MixMeas_overview", "Mixer measurement basic set up", MixerHelpWindow::Setup::Overview,
                            {kTypicalMixerSetup});
  return *w;
}
