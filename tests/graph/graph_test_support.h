#pragma once
// Shared by the graph tests: a GUI application for the fonts, fresh module
// state per test, and pixel helpers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "platform/state.h"
#include "state/graphsettings.h"

namespace graphtest {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
inline ::testing::Environment* const kGui =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<GraphPlotState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<DisplayColourState>();
    platform::ResetModuleState<GraphHostHooks>();
  }
};

inline OleColor At(const QImage& im, int x, int y) {
  if (x < 0 || y < 0 || x >= im.width() || y >= im.height()) return -1;
  return platform::RgbToOle(im.pixel(x, y));
}

// Whether some pixel within `radius` of (x, y) has colour c.
inline bool Near(const QImage& im, double x, double y, OleColor c, int radius) {
  const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (At(im, cx + dx, cy + dy) == c) return true;
  return false;
}

// Whether pixel colour p lies between background b and text colour f, as an
// antialiased glyph edge does.
inline bool IsBlend(OleColor p, OleColor f, OleColor b) {
  auto ch = [](OleColor c, int shift) { return (c >> shift) & 0xFF; };
  double alpha = -1;
  for (int shift : {0, 8, 16}) {
    const int df = ch(f, shift) - ch(b, shift), dp = ch(p, shift) - ch(b, shift);
    if (df == 0) {
      if (std::abs(dp) > 2) return false;
      continue;
    }
    const double a = static_cast<double>(dp) / df;
    if (a < -0.02 || a > 1.02) return false;
    if (alpha >= 0 && std::abs(a - alpha) > 0.05) return false;
    alpha = a;
  }
  return true;
}

// Counts the pixels of a text's box (its top-left corner rounded to a pixel,
// as printing places it) that differ from the background, and whether every
// one of them is a blend of colour f over it.
struct InkCount {
  int ink = 0;
  bool allBlends = true;
};
inline InkCount Ink(const QImage& im, double left, double top, double width, double height,
                    OleColor f, OleColor b) {
  InkCount r;
  const int x0 = static_cast<int>(std::nearbyint(left)), y0 = static_cast<int>(std::nearbyint(top));
  for (int y = y0; y < y0 + static_cast<int>(height); ++y)
    for (int x = x0; x < x0 + static_cast<int>(width); ++x) {
      const OleColor p = At(im, x, y);
      if (p == b || p < 0) continue;
      ++r.ink;
      if (!IsBlend(p, f, b)) r.allBlends = false;
    }
  return r;
}

// With KX_SAVE_PICTURES set to a folder, a rendering test leaves its picture
// there to be looked at.
inline void SavePicture(const QImage& im, const std::string& name) {
  if (const char* dir = std::getenv("KX_SAVE_PICTURES"))
    im.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

}  // namespace graphtest
