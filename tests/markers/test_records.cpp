// The marker records: placement on the trace caches (kept trace and point,
// the middle point for a point of 0 or beyond the sweep), the state and point
// readers, and the copy of graph 1's points into the set-up.
#include <gtest/gtest.h>

#include "state/sweepplan.h"
#include "graph/plotting.h"
#include "markers/markers.h"
#include "state/markerstate.h"
#include "platform/rterror.h"
#include "platform/state.h"

namespace {

class MarkerRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<SweepPlanState>();
    Plan().NumPoints = 201;
    GraphPlotState& plot = GraphPlot();
    // Cache cells that name their own graph, trace and point.
    for (int t = 0; t < 2; ++t)
      for (int p : {7, 100, 150}) {
        plot.TraceValues(1, 2, t, p) = 1000 * t + p;
        plot.TraceValues(2, 2, t, p) = -(1000 * t + p);
        plot.TracePixels(1, 2, t, p) = 10 * p + t;
        plot.TracePixels(2, 2, t, p) = 20 * p + t;
      }
  }
  GraphMarker& Record() { return Markers().MarkerTable(2, 4); }
};

TEST_F(MarkerRecords, PlacesOnTheCachedPoint) {
  PlaceMarkerOnTrace(2, 1, 7, 3, 4);
  const GraphMarker& r = Record();
  EXPECT_EQ(r.Number, 5);
  EXPECT_EQ(r.State, 3);
  EXPECT_EQ(r.Trace, 1);
  EXPECT_EQ(r.Point, 7);
  EXPECT_EQ(r.Value1, 1007);
  EXPECT_EQ(r.Value2, -1007);
  EXPECT_EQ(r.PixelX, 71);
  EXPECT_EQ(r.PixelY, 141);
}

TEST_F(MarkerRecords, KeptPointsOutsideTheSweepGoToTheMiddle) {
  struct Row {
    int recordPoint, point, placed;
  };
  const Row rows[] = {{150, -1, 150}, {0, -1, 100}, {202, -1, 100}, {150, 0, 100}};
  for (const Row& row : rows) {
    Record().Trace = 1;
    Record().Point = static_cast<int16_t>(row.recordPoint);
    PlaceMarkerOnTrace(2, -1, row.point, 1, 4);
    EXPECT_EQ(Record().Point, row.placed) << row.recordPoint << " " << row.point;
    EXPECT_EQ(Record().Trace, 1);
    EXPECT_EQ(Record().Value1, 1000 + row.placed);
  }
}

TEST_F(MarkerRecords, StatesAndPoints) {
  MarkerState& m = Markers();
  m.MarkerTable(1, 2).State = 4;
  m.MarkerTable(0, 5).Point = 33;
  m.MarkerTable(3, 5).Point = 44;
  EXPECT_EQ(GetMarkerState(2, 3), 4);
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(GetMarkerState(g, 9), 0);
  EXPECT_THROW(GetMarkerState(5, 1), rt::Error);
  EXPECT_EQ(GetMarkerPoint(-1, 5), 33);
  EXPECT_EQ(GetMarkerPoint(3, 5), 44);

  for (int k = 0; k < 8; ++k) m.MarkerTable(0, k).Point = static_cast<int16_t>(10 + k);
  CopyMarkerPoints();
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(m.MarkerSetup(k).Point, 9 + k);
}

}  // namespace
