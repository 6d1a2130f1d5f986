#pragma once
// The frame the three mixer windows (MixerForm1, MixerForm2, MixerForm3) are
// built in: the caption, the menu bar ("File", "Instruments"), the numbered
// frames down the left, the charts and the information box on the right,
// and the handlers run under the window's caption. Each window fills its
// frames; the sizes they share are in MixerFrameSizes.
#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "platform/formcontrols.h"
#include "platform/resultchart.h"

namespace mixer_window {

// The sizes of the mixer windows' parts, in one place.
struct MixerFrameSizes {
  // A chart narrower or lower than this has room for too few of its axes'
  // numbers (it labels only the ticks that fit). At 340 pixels wide the
  // conversion-loss window, the widest, fits a screen of 1024.
  static constexpr int kChartMinWidth = 340;
  static constexpr int kChartMinHeight = 280;
  // The charts take the width the frames leave.
  static constexpr int kChartsStretch = 1;
};

class MixerFrame {
 public:
  using Item = std::pair<QAction**, const char*>;

  MixerFrame(QDialog& window, const char* objectName, const char* caption)
      : window_(window), caption_(caption) {
    window.setObjectName(objectName);
    window.setWindowTitle(caption);
    auto* top = new QVBoxLayout(&window);
    bar_ = new QMenuBar(&window);
    top->setMenuBar(bar_);
    auto* body = new QHBoxLayout;
    top->addLayout(body);
    left_ = new QVBoxLayout;
    body->addLayout(left_);
    right_ = new QVBoxLayout;
    body->addLayout(right_, MixerFrameSizes::kChartsStretch);
  }

  // A menu of the bar with its items in order, each stored where its
  // pointer points.
  void Menu(const char* title, std::initializer_list<Item> items) {
    QMenu* menu = bar_->addMenu(title);
    for (const Item& item : items) *item.first = menu->addAction(item.second);
  }

  // A numbered step's frame with its layout, under the last one in the left
  // column, or into `row` (frames side by side) when given.
  template <class Layout = QGridLayout>
  std::pair<QGroupBox*, Layout*> Step(const char* name, const char* caption, QBoxLayout* row = nullptr,
                                      Qt::Alignment align = {}) {
    QGroupBox* frame = platform::controls::MakeFrame(&window_, name, caption);
    auto* layout = new Layout(frame);
    (row ? row : static_cast<QBoxLayout*>(left_))->addWidget(frame, 0, align);
    return {frame, layout};
  }
  // A row of frames side by side in the left column.
  QHBoxLayout* Row() {
    auto* row = new QHBoxLayout;
    left_->addLayout(row);
    return row;
  }
  QVBoxLayout* Left() const { return left_; }

  // A chart in the right column, sharing its height with the others.
  platform::ResultChart* Chart(const char* name) {
    auto* chart = new platform::ResultChart(&window_);
    chart->setObjectName(name);
    chart->setMinimumSize(MixerFrameSizes::kChartMinWidth, MixerFrameSizes::kChartMinHeight);
    right_->addWidget(chart, 1);
    return chart;
  }
  // The labelled text box under the charts.
  QLineEdit* InfoBox(const char* label, const char* name, const char* text) {
    right_->addWidget(new QLabel(label, &window_));
    QLineEdit* box = platform::controls::Make<QLineEdit>(&window_, name, text);
    right_->addWidget(box);
    return box;
  }

  // The window's handlers, run under its caption: an error they raise is
  // shown under it and never escapes the event.
  template <class W>
  void OnClick(QPushButton* button, void (W::*handler)()) {
    W* w = static_cast<W*>(&window_);
    const char* caption = caption_;
    QObject::connect(button, &QPushButton::clicked, &window_, [w, handler, caption] {
      platform::controls::Guarded(caption, [&] { (w->*handler)(); });
    });
  }
  template <class W>
  void OnTrigger(QAction* action, void (W::*handler)()) {
    W* w = static_cast<W*>(&window_);
    const char* caption = caption_;
    QObject::connect(action, &QAction::triggered, &window_, [w, handler, caption] {
      platform::controls::Guarded(caption, [&] { (w->*handler)(); });
    });
  }

 private:
  QDialog& window_;
  const char* caption_;
  QMenuBar* bar_ = nullptr;
  QVBoxLayout* left_ = nullptr;
  QVBoxLayout* right_ = nullptr;
};

}  // namespace mixer_window
