#pragma once
// A plot of values against time: the points in view, the time span in view and the value range,
// with the user's zoom and pan. The owner gives the points for the span in view whenever it
// changes (a long history is thinned to what the view can show).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

struct ChartPoint {
    std::int64_t timeMs = 0;  // milliseconds since 1970, UTC
    double value = 0;

    bool operator==(const ChartPoint&) const = default;
};

struct TimeSpan {
    std::int64_t fromMs = 0, toMs = 0;

    bool operator==(const TimeSpan&) const = default;
};

struct ValueRange {
    double low = 0, high = 1;

    bool operator==(const ValueRange&) const = default;
};

class TimeChart : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "TimeChart"; }

    // The narrowest span a zoom reaches, and the span shown around a lone reading.
    static constexpr std::int64_t kMinSpanMs = 10'000;
    static constexpr std::int64_t kLoneSpanMs = 3'600'000;

    // The value axis' title (the unit).
    const std::string& axisTitle() const { return axisTitle_; }
    void setAxisTitle(std::string title);

    // A new plot: the times of its first and last point. The view shows all of it, unzoomed.
    void setExtent(std::int64_t firstMs, std::int64_t lastMs);
    // No plot at all.
    void clear();
    bool empty() const { return !extent_; }

    // The points of the span in view, oldest first.
    const std::vector<ChartPoint>& points() const { return points_; }
    void setPoints(std::vector<ChartPoint> points);

    TimeSpan span() const { return span_; }
    // The value range shown: the one the user zoomed to, else the points' own with a margin.
    ValueRange values() const;
    bool zoomed() const { return span_ != full() || fixedValues_.has_value(); }

    // User actions, ignored unless usable. Each one that moves the span runs onSpanChanged.
    // A rectangle drawn over the plot: its times and values fill the view.
    void userZoomTo(TimeSpan span, ValueRange values);
    // The wheel: the span shrinks (factor < 1) or grows around a time, which stays in place.
    void userZoom(double factor, std::int64_t aroundMs);
    // A drag or an arrow key, in parts of what is in view: later times and higher values positive.
    void userPan(double timeFraction, double valueFraction = 0);
    // Back to the whole plot.
    void userReset();
    Handler onSpanChanged;

private:
    // The whole plot as a span, widened around a lone point.
    TimeSpan full() const;
    void moveSpan(TimeSpan span);

    std::string axisTitle_;
    std::optional<TimeSpan> extent_;
    TimeSpan span_;
    std::optional<ValueRange> fixedValues_;
    std::vector<ChartPoint> points_;
};

}  // namespace ui
