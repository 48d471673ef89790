// The time chart's zoom and pan: the span in view stays inside the plot, the owner hears of every
// new span, and a reset shows the whole plot again.
#include "ui/chart.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/form.h"

namespace {

using ui::TimeSpan;
using ui::ValueRange;

// The limits are computed in floating point, so they are compared with a tolerance of a few last
// digits and not bit for bit.
void expectValues(const ValueRange& shown, double low, double high) {
    EXPECT_DOUBLE_EQ(shown.low, low);
    EXPECT_DOUBLE_EQ(shown.high, high);
}

// Records the span the chart reports at the moment of each call, so the tests see both how often
// the owner was told and what it would have read.
struct ChartForm : ui::Form {
    ChartForm() : ui::Form("ChartForm") {
        chart.onSpanChanged = [this] { spans.push_back(chart.span()); };
    }
    ui::TimeChart chart{this, "chart"};
    std::vector<TimeSpan> spans;
};

// Times are in milliseconds.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kStart = 1'797'000'000'000;  // a time in 2026

TEST(TimeChart, ZoomAndPanStayInsideThePlotAndTellTheOwnerEachNewSpan) {
    struct Case {
        const char* what;
        std::function<void(ui::TimeChart&)> act;
        TimeSpan expected;
    };
    const TimeSpan whole{kStart, kStart + 10 * kHour};
    // Zooming keeps the chosen time at the same fraction of the span. Two hours into ten is a
    // fifth, so the halved span of five hours starts one hour before that time, at hour 1. In the
    // narrowest case the time lies a tenth along, which leaves 1000 ms to its left.
    const std::vector<Case> cases = {
        {"the wheel halves the span around the time under the mouse",
         [](ui::TimeChart& c) { c.userZoom(0.5, kStart + 2 * kHour); },
         {kStart + kHour, kStart + 6 * kHour}},
        {"zooming out stops at the whole plot", [](ui::TimeChart& c) { c.userZoom(8, kStart); }, whole},
        {"zooming in stops at the narrowest span",
         [](ui::TimeChart& c) { c.userZoom(1e-9, kStart + kHour); },
         {kStart + kHour - 1000, kStart + kHour + ui::TimeChart::kMinSpanMs - 1000}},
        {"a pan moves by parts of the span",
         [](ui::TimeChart& c) {
             // The zoom leaves hours 0 to 5, and half of that span moves it by 2.5 hours, to 2.5
             // to 7.5.
             c.userZoom(0.5, kStart);
             c.userPan(0.5);
         },
         {kStart + 5 * kHour / 2, kStart + 15 * kHour / 2}},
        {"a pan stops at the last point",
         [](ui::TimeChart& c) {
             // Three spans would be 15 hours. The pan stops at hour 10 and keeps its width of five
             // hours.
             c.userZoom(0.5, kStart);
             c.userPan(3);
         },
         {kStart + 5 * kHour, kStart + 10 * kHour}},
        {"a rectangle drawn backwards is the same rectangle",
         [](ui::TimeChart& c) {
             // Both the times and the values are given from high to low.
             c.userZoomTo({kStart + 3 * kHour, kStart + kHour}, {5, 2});
         },
         {kStart + kHour, kStart + 3 * kHour}},
        {"a rectangle past the plot is cut to it",
         [](ui::TimeChart& c) {
             c.userZoomTo({kStart - 9 * kHour, kStart + kHour}, {0, 1});
         },
         {kStart, kStart + kHour}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartForm f;
        // The ends are passed in reverse on purpose: the chart has to put them in order.
        f.chart.setExtent(kStart + 10 * kHour, kStart);
        EXPECT_EQ(f.chart.span(), whole);
        c.act(f.chart);
        EXPECT_EQ(f.chart.span(), c.expected);
        // An empty list also shows that setExtent, a call by the program, didn't notify the owner.
        if (c.expected == whole) {
            EXPECT_TRUE(f.spans.empty()) << "the span did not move";
        } else {
            ASSERT_FALSE(f.spans.empty());
            // Only the last span counts, because a case that zooms and then pans moves the span
            // twice.
            EXPECT_EQ(f.spans.back(), c.expected);
        }
    }
}

TEST(TimeChart, ValuesFitThePointsUntilTheUserChoosesThemAndAResetGivesBackTheWholePlot) {
    ChartForm f;
    auto& c = f.chart;
    EXPECT_TRUE(c.empty());
    c.userZoom(0.5, kStart);  // nothing to zoom
    EXPECT_TRUE(f.spans.empty());

    c.setExtent(kStart, kStart + kHour);
    c.setPoints({{kStart, 10}, {kStart + kHour, 30}});
    // The spread is 30 - 10 = 20, and a twentieth of it, 1, is added at both ends.
    expectValues(c.values(), 9, 31);  // a twentieth of the spread on each side
    c.setPoints({{kStart, 4}});
    // With no spread the margin comes from the value itself: a twentieth of 4 is 0.2.
    expectValues(c.values(), 3.8, 4.2);  // a flat line: room around it
    c.setPoints({{kStart, 0}});
    // A twentieth of 0 would leave no height at all, so the margin is 1.
    expectValues(c.values(), -1, 1);
    EXPECT_FALSE(c.zoomed());

    c.userZoomTo({kStart, kStart + kHour / 2}, {1, 2});
    expectValues(c.values(), 1, 2);
    // The first argument moves time and stays 0. The second moves the values by half of their
    // range of 1.
    c.userPan(0, 0.5);
    expectValues(c.values(), 1.5, 2.5);
    EXPECT_TRUE(c.zoomed());
    // Cleared so that the count below is the reset's alone: one call, although time and values
    // both change.
    f.spans.clear();
    c.userReset();
    EXPECT_FALSE(c.zoomed());
    EXPECT_EQ(c.span(), (TimeSpan{kStart, kStart + kHour}));
    // The values fit the points again, and the last point set was 0.
    expectValues(c.values(), -1, 1);
    EXPECT_EQ(f.spans.size(), 1u);

    // A lone reading is shown with an hour around it; a disabled chart takes no zoom.
    c.setExtent(kStart, kStart);
    EXPECT_EQ(c.span(), (TimeSpan{kStart - kHour / 2, kStart + kHour / 2}));
    c.setEnabled(false);
    c.userZoom(0.5, kStart);
    EXPECT_EQ(c.span(), (TimeSpan{kStart - kHour / 2, kStart + kHour / 2}));
}

}  // namespace
