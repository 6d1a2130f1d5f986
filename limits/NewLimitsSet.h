#pragma once
// "Limit Lines Set Up" (NewLimitsSet): six limit segments per channel on four
// tabs, each tab with its "Show Limits" box and "Apply", and "Alarm",
// "Enable Limits" and "Apply and Close" above them. The state file keeps its
// six boxes; after every read the refresh calls LimitsReLoad, which rebuilds
// the segment rows from the per-point limits and derives the limit flags.
//
// Created once, hidden, on first use, and kept until the program ends.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/picturebox.h"
#include "state/limitstate.h"

namespace limits {

inline constexpr int kSegments = 6;

// One segment of a channel: points from 1, limits as the arrays hold them.
struct LimitSegment {
  int16_t start = 0, stop = 0;
  float upper = 0, lower = 0;
};

struct ChannelSegments {
  int count = 0;
  std::array<LimitSegment, kSegments> rows{};
};

// A point without limit: upper at least +1000 and lower at most -1000.
bool IsNoLimitPoint(float upper, float lower);

// The segments of channel 1..4 over points 1..numPoints (bounded to the
// arrays): a pair opens a segment unless it equals the most recent one, and
// a segment reaches to the last point holding its pair. At most six.
ChannelSegments FindLimitSegments(const LimitLines& data, int channel, int numPoints);

// A tab page's background rectangle in twips, from the tab control's size
// and its tab strip height: 40 in from the left and below the strip, 30 short
// of the right and bottom edges, each rounded to a whole twip.
struct TwipRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TwipRect&) const = default;
};
TwipRect TabPageRect(float widthTwips, float heightTwips, float stripTwips);

}  // namespace limits

class NewLimitsSet : public QDialog {
 public:
  explicit NewLimitsSet(QWidget* parent = nullptr);
  ~NewLimitsSet() override;

  // Segment rows from the limit arrays; then LimitsApplied, LimitsActive and
  // LimitAlarm from the rows and boxes; the LimiLines button back to
  // ButtonColour, the window hidden, the graphs redrawn.
  void LimitsReLoad();

  // The Apply of channel 1..4: clears it, then turns its rows into per-point
  // limits, segment 1 to 6; the first refused row shows its message and ends it.
  void ApplyChannelLimits(int channel);
  // Channel 1..4 back to no limit and not drawn; LimitsApplied cleared.
  void ClearChannelLimits(int channel);

  // Lays a caption-less label named "SSBCCntrl<k>" under the controls of each
  // page k of `SSTbCntrl`, coloured `lColor` (an OLE colour, kept as given);
  // made on the first call, found by name and recoloured on later ones.
  // Leaves page 0 selected.
  void SetSSTabBackColor(QTabWidget& SSTbCntrl, platform::OleColor& lColor);

  // The text field by its number: channel 1 Text1..Text24, channel 2
  // Text33..Text56, channel 3 Text65..Text88, channel 4 Text97..Text120,
  // four per segment (start MHz, stop MHz, upper, lower). Null for others.
  QLineEdit* Text(int number) const;
  // Field `field` (0 start, 1 stop, 2 upper, 3 lower) of segment 1..6 of channel 1..4.
  QLineEdit* SegmentText(int channel, int segment, int field) const;
  // The "Show Limits" box of channel 1..4: Check1, Check3, Check11, Check28.
  QCheckBox* ShowLimits(int channel) const;

  QCheckBox* Check38 = nullptr;     // "Alarm"
  QCheckBox* Check37 = nullptr;     // "Enable Limits"
  QPushButton* Command1 = nullptr;  // "Apply and Close"
  QTabWidget* SSTab1 = nullptr;     // "Channel 1" .. "Channel 4"
  QCheckBox *Check1 = nullptr, *Check3 = nullptr, *Check11 = nullptr, *Check28 = nullptr;
  // The channels' "Apply" buttons.
  QPushButton *Command2 = nullptr, *Command3 = nullptr, *Command6 = nullptr, *Command8 = nullptr;

  // Rows of the channel turned into limits by its Apply (or found by the reload).
  std::array<bool, 4> LimitsApplied{};

 protected:
  // The close box only hides the window and gives the button its colour back.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void ConnectControls();
  void ApplyAndClose();
  void HideFromCloseBox();
  // What channel c shows: its "Show Limits" box and every field of its rows.
  QStringList ChannelShown(int channel) const;
  // Taken when the channel's rows were last turned into limits (its Apply,
  // the reload): rows shown otherwise are edits not applied yet.
  std::array<QStringList, 4> applied_{};
  bool applyRefused_ = false;  // the last ApplyChannelLimits refused a row
  void FillLimitSegment(int channel, int16_t first, int16_t last, float upper, float lower);
  void InstallHooks();
  void RemoveHooks();
  QCheckBox* FileBox(int index) const;  // in the state file's order

  std::array<std::array<QLineEdit*, 4 * limits::kSegments>, 4> texts_{};
};

// What the window sets on the rest of the program, installed by the main
// window; unset hooks do nothing.
struct NewLimitsSetHostHooks {
  std::function<void(platform::OleColor colour)> SetLimiLinesButtonColour;  // Form1.LimiLines
  std::function<void(bool keepMarkers)> RedrawGraphs;
};
NewLimitsSetHostHooks& NewLimitsSetHost();

// The program's limit editor, created hidden on first use (a QApplication
// must exist).
NewLimitsSet& NewLimitsSetWindow();
