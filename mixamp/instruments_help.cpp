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

#include "mixamp/SelectInstrument.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"

using platform::controls::Guarded;
using platform::controls::Make;

namespace {

// The bench drawn as labelled boxes and cables: the analyser with its two
// ports, and what each set-up puts on the cable ends.
QPixmap DrawSetup(MixerHelpWindow::Setup setup, bool cableLoss) {
  QPixmap pm(420, 200);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  auto box = [&](QRect r, const QString& text) {
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(230, 236, 245));
    p.drawRoundedRect(r, 6, 6);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
  };
  auto cable = [&](QPoint a, QPoint b, const QColor& c) {
    p.setPen(QPen(c, 3));
    QPainterPath path(a);
    path.cubicTo(QPoint(a.x(), (a.y() + b.y()) / 2 + 30), QPoint(b.x(), (a.y() + b.y()) / 2 + 30), b);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  };
  const QRect vna(20, 20, 200, 70);
  box(vna, "VNA");
  const QPoint port1(60, 90), port2(180, 90);
  p.drawText(QRect(35, 92, 50, 16), Qt::AlignCenter, "Port 1");
  p.drawText(QRect(155, 92, 50, 16), Qt::AlignCenter, "Port 2");
  if (cableLoss) {
    cable(port1, QPoint(300, 170), Qt::darkBlue);
    cable(port2, QPoint(300, 170), Qt::darkRed);
    p.drawText(QRect(240, 120, 170, 40), Qt::AlignCenter | Qt::TextWordWrap, "port 2 cable loss, x Sqrt(f GHz)");
    return pm;
  }
  switch (setup) {
    case MixerHelpWindow::Setup::PortOneLevel:
      box(QRect(280, 120, 120, 60), "Power meter");
      cable(port1, QPoint(280, 150), Qt::darkBlue);
      break;
    case MixerHelpWindow::Setup::Mismatch:
      box(QRect(250, 130, 70, 50), "Cal kit");
      box(QRect(330, 130, 70, 50), "Cal kit");
      cable(port1, QPoint(285, 130), Qt::darkBlue);
      cable(port2, QPoint(365, 130), Qt::darkRed);
      break;
    case MixerHelpWindow::Setup::Overview:
      box(QRect(250, 20, 150, 50), "LO source");
      box(QRect(280, 120, 90, 60), "Mixer\nRF  LO  IF");
      cable(port1, QPoint(290, 150), Qt::darkBlue);
      cable(port2, QPoint(360, 150), Qt::darkRed);
      cable(QPoint(325, 70), QPoint(325, 120), Qt::darkGreen);
      break;
  }
  return pm;
}

// The isolation set-ups at the size of the window's frames: the analyser's
// two test cables (RF from port 1, IF into port 2), the LO source's cable,
// and the mixer under the cables, its ports where the step puts them.
QPixmap DrawIsolation(IsolationSetup setup) {
  QPixmap pm(250, 112);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  f.setPixelSize(11);
  p.setFont(f);
  auto box = [&](QRect r, const QString& text, int align = Qt::AlignCenter) {
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(230, 236, 245));
    p.drawRoundedRect(r, 4, 4);
    p.drawText(r.adjusted(3, 2, -3, -2), align | Qt::TextWordWrap, text);
  };
  auto cable = [&](QPoint a, QPoint b, const QColor& c) {
    p.setPen(QPen(c, 2.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(a);
    path.cubicTo(QPoint(a.x(), (a.y() + b.y()) / 2), QPoint(b.x(), (a.y() + b.y()) / 2), b);
    p.drawPath(path);
  };
  auto label = [&](QPoint at, const QString& text, const QColor& c) {
    p.setPen(c);
    p.drawText(QRect(at.x(), at.y(), 60, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  const QColor rf(Qt::darkBlue), ifc(Qt::darkRed), lo(Qt::darkGreen);
  box(QRect(6, 6, 118, 30), "VNA   Port 1   Port 2");
  const QPoint port1(48, 36), port2(100, 36);
  box(QRect(150, 6, 92, 28), "LO source");
  const QPoint loOut(196, 34);
  switch (setup) {
    case IsolationSetup::RfCable:
      box(QRect(56, 84, 36, 18), "thru");
      cable(port1, QPoint(56, 93), rf);
      cable(port2, QPoint(92, 93), ifc);
      label(QPoint(14, 58), "RF", rf);
      label(QPoint(106, 58), "IF", ifc);
      break;
    case IsolationSetup::LoCable:
      box(QRect(130, 84, 36, 18), "thru");
      cable(loOut, QPoint(166, 93), lo);
      cable(port2, QPoint(130, 93), ifc);
      label(QPoint(78, 66), "IF", ifc);
      label(QPoint(204, 58), "LO", lo);
      break;
    case IsolationSetup::MixerToIf:
    case IsolationSetup::MixerToRf: {
      const bool toIf = setup == IsolationSetup::MixerToIf;
      // The mixer's RF and IF ports on its top edge under the cables, LO at its right.
      box(QRect(20, 72, 150, 32), "Mixer", Qt::AlignHCenter | Qt::AlignBottom);
      const QPoint left(48, 72), right(100, 72), loIn(170, 88);
      p.setPen(Qt::black);
      p.drawText(QRect(left.x() - 12, 73, 24, 13), Qt::AlignCenter, toIf ? "RF" : "IF");
      p.drawText(QRect(right.x() - 12, 73, 24, 13), Qt::AlignCenter, toIf ? "IF" : "RF");
      p.drawText(QRect(loIn.x() - 26, 81, 24, 13), Qt::AlignCenter, "LO");
      cable(loOut, loIn, lo);
      if (toIf) {
        cable(port1, left, rf);
      } else {
        box(QRect(left.x() - 14, 48, 28, 16), "50R");
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPoint(left.x(), 64), left);
      }
      cable(port2, right, ifc);
      break;
    }
  }
  return pm;
}

}  // namespace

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
  l->setPixmap(DrawIsolation(setup));
  l->setToolTip(IsolationSetupText(setup));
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
  Text2 = Make<QLineEdit>(frame, "Text2", "0",
                          "This value is used to approximate the loss of the cable  as value x Sqrt(f). Where f is "
                          "the frequency in GHz.");
  fl->addWidget(Text2);
  fl->addWidget(new QLabel("dB", frame));
  top->addWidget(frame);
  Picture1 = Make<QLabel>(this, "Picture1");
  Picture1->setPixmap(DrawSetup(MixerHelpWindow::Setup::PortOneLevel, true));
  top->addWidget(Picture1);
  Command1 = Make<QPushButton>(this, "Command1", "Apply and Close");
  top->addWidget(Command1);
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded("IF Cable length parameters", [this] { Command1_Click(); }); });
}

void IFCable_Loss::Command1_Click() {
  if (rt::Val(Text2->text().toStdString()) < 0) Text2->setText("0");
  SelectInstrumentWindow().Set_P2_CableLoss(rt::Val(Text2->text().toStdString()));
  hide();
}

IFCable_Loss& IFCableLossWindow() {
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
  Picture1->setPixmap(DrawSetup(setup, false));
  top->addWidget(Picture1);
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
