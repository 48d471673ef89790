#pragma once
// A time chart on Qt Charts: one line of the model's points against a time axis, the value axis
// titled with the unit. The mouse and keys become the model's zoom and pan: a rectangle drawn
// with the left button zooms to it, the wheel zooms around the time under the mouse, a drag with
// the right or middle button or the arrow keys pan, + and - zoom, Home shows the whole plot.
#include <QChartView>
#include <QPoint>
#include <optional>

#include "ui/chart.h"

class QDateTimeAxis;
class QLineSeries;
class QRubberBand;
class QValueAxis;

namespace gui {

class ChartView : public QChartView {
public:
    ChartView(ui::TimeChart& chart, QWidget* parent);
    ui::TimeChart& model() const { return model_; }
    QLineSeries* line() const { return line_; }
    QDateTimeAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* valueAxis() const { return valueAxis_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void relabel();
    // The time and value at a point of the view.
    QPointF valueAt(QPoint at) const;

    ui::TimeChart& model_;
    QLineSeries* line_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    QRubberBand* band_;
    std::optional<QPoint> bandFrom_, panFrom_;
};

}  // namespace gui
