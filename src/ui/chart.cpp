/*
 * Keeps the time span and value range in view within a plot and applies the user's zoom and pan to
 * them. Zooming and panning go through moveSpan, which limits the span to the plot, notifies the
 * view and runs onSpanChanged so that the owner can supply new points. The value range follows the
 * points until a zoom or pan fixes it, and a reset or a new extent frees it again.
 */
#include "ui/chart.h"

#include <algorithm>
#include <cmath>

namespace ui {

void TimeChart::setAxisTitle(std::string title) {
    if (title == axisTitle_) return;
    axisTitle_ = std::move(title);
    notify();
}

// The old points stay and onSpanChanged does not run, so the owner has to call setPoints for the
// new plot itself.
void TimeChart::setExtent(std::int64_t firstMs, std::int64_t lastMs) {
    extent_ = TimeSpan{std::min(firstMs, lastMs), std::max(firstMs, lastMs)};
    fixedValues_.reset();
    span_ = full();
    notify();
}

void TimeChart::clear() {
    extent_.reset();
    fixedValues_.reset();
    span_ = {};
    points_.clear();
    notify();
}

void TimeChart::setPoints(std::vector<ChartPoint> points) {
    points_ = std::move(points);
    notify();
}

TimeSpan TimeChart::full() const {
    if (!extent_) return {};
    if (extent_->toMs - extent_->fromMs > 0) return *extent_;
    return {extent_->fromMs - kLoneSpanMs / 2, extent_->fromMs + kLoneSpanMs / 2};
}

ValueRange TimeChart::values() const {
    if (fixedValues_) return *fixedValues_;
    if (points_.empty()) return {};
    auto [low, high] =
        std::minmax_element(points_.begin(), points_.end(),
                            [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
    // Values from 10 to 30 get a margin of 1 and show as 9 to 31; a flat 200 shows as 190 to 210,
    // and a flat 0 as -1 to 1.
    const double spread = high->value - low->value;
    // A flat line sits in the middle, with room around it.
    const double pad = spread > 0 ? spread * 0.05 : (low->value != 0 ? std::abs(low->value) * 0.05 : 1.0);
    return {low->value - pad, high->value + pad};
}

void TimeChart::moveSpan(TimeSpan span) {
    const TimeSpan whole = full();
    const std::int64_t wholeLength = whole.toMs - whole.fromMs;
    // The lower limit shrinks with the plot, because std::clamp needs its low bound not above its
    // high one and a plot can be shorter than 10 seconds.
    std::int64_t length = std::clamp(span.toMs - span.fromMs, std::min(kMinSpanMs, wholeLength), wholeLength);
    // Kept inside the plot: there is nothing to see beyond its first and last point.
    std::int64_t from = std::clamp(span.fromMs, whole.fromMs, whole.toMs - length);
    TimeSpan moved{from, from + length};
    // Pushing against the edge changes nothing, so the owner is not asked for the same points
    // again.
    if (moved == span_) return;
    span_ = moved;
    notify();
    guard(onSpanChanged);
}

void TimeChart::userZoomTo(TimeSpan span, ValueRange values) {
    if (!usable() || empty()) return;
    if (span.toMs < span.fromMs) std::swap(span.fromMs, span.toMs);
    const TimeSpan whole = full();
    span = {std::clamp(span.fromMs, whole.fromMs, whole.toMs),
            std::clamp(span.toMs, whole.fromMs, whole.toMs)};
    if (values.high < values.low) std::swap(values.low, values.high);
    // A rectangle without height, or with a non-finite value, zooms the time only and leaves the
    // value range as it was.
    if (std::isfinite(values.low) && std::isfinite(values.high) && values.high > values.low) {
        fixedValues_ = values;
        notify();
    }
    moveSpan(span);
}

void TimeChart::userZoom(double factor, std::int64_t aroundMs) {
    if (!usable() || empty() || !(factor > 0) || !std::isfinite(factor)) return;
    const TimeSpan whole = full();
    const auto wholeLength = static_cast<double>(whole.toMs - whole.fromMs);
    const double length = static_cast<double>(span_.toMs - span_.fromMs);
    const std::int64_t around = std::clamp(aroundMs, span_.fromMs, span_.toMs);
    // The share of the span left of the mouse. In a view of 0 to 100 s with the mouse at 25 s it
    // is 0.25; a factor of 0.5 then gives 12.5 to 62.5 s, with 25 s still a quarter in.
    const double before = static_cast<double>(around - span_.fromMs) / std::max(length, 1.0);
    // The time under the mouse keeps its place, also where the zoom stops.
    const double newLength =
        std::clamp(length * factor, std::min(static_cast<double>(kMinSpanMs), wholeLength), wholeLength);
    const auto from = around - static_cast<std::int64_t>(newLength * before);
    moveSpan({from, from + static_cast<std::int64_t>(newLength)});
}

void TimeChart::userPan(double timeFraction, double valueFraction) {
    if (!usable() || empty() || !std::isfinite(timeFraction) || !std::isfinite(valueFraction)) return;
    if (valueFraction != 0) {
        ValueRange v = values();
        const double shift = (v.high - v.low) * valueFraction;
        fixedValues_ = ValueRange{v.low + shift, v.high + shift};
        notify();
    }
    const double length = static_cast<double>(span_.toMs - span_.fromMs);
    // The limit keeps the cast within std::int64_t; moveSpan then stops the span at the plot's
    // edge.
    const auto shift = static_cast<std::int64_t>(std::clamp(length * timeFraction, -4e18, 4e18));
    moveSpan({span_.fromMs + shift, span_.toMs + shift});
}

void TimeChart::userReset() {
    if (!usable() || empty()) return;
    const bool valuesWereFixed = fixedValues_.has_value();
    fixedValues_.reset();
    const TimeSpan whole = full();
    // With the span already whole the points still fit, so onSpanChanged is not run.
    if (span_ == whole) {
        if (valuesWereFixed) notify();
        return;
    }
    span_ = whole;
    notify();
    guard(onSpanChanged);
}

}  // namespace ui
