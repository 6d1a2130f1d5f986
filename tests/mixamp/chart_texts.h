#pragma once
// What a result chart draws, read off its scene: every text shown (axis
// numbers and captions, the title, the legend) and the legend's entries.
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <string>
#include <vector>

#include "platform/resultchart.h"

namespace kxtest {

inline std::vector<std::string> ChartTexts(platform::ResultChart& chart) {
  std::vector<std::string> out;
  auto* view = chart.findChild<QChartView*>();
  if (!view || !view->scene()) return out;
  for (QGraphicsItem* item : view->scene()->items()) {
    if (!item->isVisible()) continue;
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
      out.push_back(t->toPlainText().toStdString());
    else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item))
      out.push_back(s->text().toStdString());
  }
  return out;
}

inline std::vector<std::string> LegendEntries(platform::ResultChart& chart) {
  std::vector<std::string> out;
  auto* view = chart.findChild<QChartView*>();
  if (!view || !view->chart()->legend()->isVisible()) return out;
  for (QLegendMarker* m : view->chart()->legend()->markers())
    if (m->isVisible()) out.push_back(m->label().toStdString());
  return out;
}

// A text the chart had to cut to fit ("10...", "1.5…").
inline bool Cut(const std::string& text) {
  return text.find("...") != std::string::npos || text.find("\xE2\x80\xA6") != std::string::npos;
}

}  // namespace kxtest
