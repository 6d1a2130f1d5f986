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

// The isolation set-ups at the size of the window's frames: the two test
// cables (RF from port 1, IF into port 2), the LO source's cable, and the
// mixer where the step puts it.
QPixmap DrawIsolation(IsolationSetup setup) {
  QPixmap pm(250, 112);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  f.setPixelSize(11);
  p.setFont(f);
  auto box = [&](QRect r, const QString& text) {
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(230, 236, 245));
    p.drawRoundedRect(r, 4, 4);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
  };
  auto cable = [&](QPoint a, QPoint b, const QColor& c, const QString& label = {}) {
    p.setPen(QPen(c, 2.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(a);
    path.cubicTo(QPoint(a.x(), (a.y() + b.y()) / 2 + 12), QPoint(b.x(), (a.y() + b.y()) / 2 + 12), b);
    p.drawPath(path);
    if (!label.isEmpty()) {
      p.setPen(c);
      const QPoint m = path.pointAtPercent(0.5).toPoint();
      p.drawText(QRect(m.x() - 40, m.y() - 2, 80, 14), Qt::AlignCenter, label);
    }
  };
  const QColor rf(Qt::darkBlue), ifc(Qt::darkRed), lo(Qt::darkGreen);
  box(QRect(6, 6, 110, 34), "VNA  Port 1   Port 2");
  const QPoint port1(30, 40), port2(92, 40);
  box(QRect(150, 6, 92, 28), "LO source");
  const QPoint loOut(196, 34);
  switch (setup) {
    case IsolationSetup::RfCable:
      box(QRect(46, 84, 36, 18), "thru");
      cable(port1, QPoint(46, 93), rf, "RF");
      cable(port2, QPoint(82, 93), ifc, "IF");
      break;
    case IsolationSetup::LoCable:
      box(QRect(130, 84, 36, 18), "thru");
      cable(loOut, QPoint(166, 93), lo, "LO");
      cable(port2, QPoint(130, 93), ifc, "IF");
      break;
    case IsolationSetup::MixerToIf:
    case IsolationSetup::MixerToRf: {
      const QRect mixer(96, 66, 110, 40);
      box(mixer, "Mixer\nRF    LO    IF");
      const QPoint rfPort(110, 106), loPort(151, 66), ifPort(192, 106);
      cable(loOut, loPort, lo);
      if (setup == IsolationSetup::MixerToIf) {
        cable(port1, rfPort, rf, "RF");
        cable(port2, ifPort, ifc, "IF");
      } else {
        cable(port2, rfPort, ifc, "IF cable");
        box(QRect(214, 86, 32, 20), "50R");
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(ifPort, QPoint(214, 96));
      }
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

QPixmap DrawIsolationSetup(IsolationSetup setup) { return DrawIsolation(setup); }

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
  static QPointer<IFCable_Loss> window;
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
  static QPointer<MixerHelpWindow> w;
  if (!w)
    w = new MixerHelpWindow("MixPwrCal_Help", "Mixer measurement - port 1 level calibratin",
                            MixerHelpWindow::Setup::PortOneLevel,
                            {"Connect port 1 RF test cable to the power meter as shown. ",
                             "If using the VNA's power measurement capability connect the two cables together."});
  return *w;
}

MixerHelpWindow& MixMeas_mismatch_help() {
  static QPointer<MixerHelpWindow> w;
  if (!w)
    w = new MixerHelpWindow("MixMeas_mismatch_help", "Mixer measurement - mismatch calibratin",
                            MixerHelpWindow::Setup::Mismatch,
                            {"Use a single calibration kit to calibrate at both cable ends."});
  return *w;
}

MixerHelpWindow& MixMeas_overview() {
  static QPointer<MixerHelpWindow> w;
  if (!w)
    w = new MixerHelpWindow("MixMeas_overview", "Mixer measurement basic set up", MixerHelpWindow::Setup::Overview,
                            {kTypicalMixerSetup});
  return *w;
}
