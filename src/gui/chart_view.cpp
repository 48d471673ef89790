#include "gui/chart_view.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

#include "gui/binder.h"

namespace gui {

namespace {

constexpr double kWheelStep = 0.8;  // the span one notch of the wheel leaves
constexpr double kKeyPan = 0.1;     // of the span, per arrow key
constexpr int kSmallestBand = 4;    // pixels: a click is no rectangle
constexpr qsizetype kMarkedPoints = 60;

// The time axis says as much as the span needs.
QString timeFormat(std::int64_t spanMs) {
    constexpr std::int64_t kHour = 3'600'000;
    if (spanMs > 4 * 24 * kHour) return QStringLiteral("dd.MM.yyyy");
    if (spanMs > 2 * kHour) return QStringLiteral("dd.MM HH:mm");
    return QStringLiteral("HH:mm:ss");
}

}  // namespace

ChartView::ChartView(ui::TimeChart& chart, QWidget* parent)
    : QChartView(parent),
      model_(chart),
      line_(new QLineSeries),
      timeAxis_(new QDateTimeAxis),
      valueAxis_(new QValueAxis),
      band_(new QRubberBand(QRubberBand::Rectangle, this)) {
    setObjectName(qs(chart.name()));
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(160);
    auto* c = new QChart;
    c->legend()->hide();
    c->setMargins(QMargins(4, 4, 4, 4));
    c->addSeries(line_);
    c->addAxis(timeAxis_, Qt::AlignBottom);
    c->addAxis(valueAxis_, Qt::AlignLeft);
    line_->attachAxis(timeAxis_);
    line_->attachAxis(valueAxis_);
    // The view owns the chart, the chart its series and axes; the empty chart the view was made
    // with is only released by setChart, not deleted.
    QChart* made = QChartView::chart();
    setChart(c);
    delete made;

    QPointer<ChartView> guard(this);
    chart.changed.connect([guard] {
        if (guard) guard->refresh();
    });
    refresh();
    binder::bindCommon(chart, this);
}

void ChartView::refresh() {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(model_.points().size()));
    for (const auto& p : model_.points()) points.append(QPointF(static_cast<double>(p.timeMs), p.value));
    // Marks show where the readings are while there are few; many of them would only thicken the line.
    line_->setPointsVisible(points.size() <= kMarkedPoints);
    line_->replace(points);
    const ui::TimeSpan span = model_.span();
    timeAxis_->setFormat(timeFormat(span.toMs - span.fromMs));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(span.fromMs),
                        QDateTime::fromMSecsSinceEpoch(span.toMs));
    relabel();
    const ui::ValueRange values = model_.values();
    valueAxis_->setRange(values.low, values.high);
    valueAxis_->setTitleText(qs(model_.axisTitle()));
}

// Qt Charts may leave the time axis without labels and grid lines when only its range changes (the
// first points after an empty chart, at the same format): a change of format makes them anew.
void ChartView::relabel() {
    const QString format = timeAxis_->format();
    timeAxis_->setFormat(QString());
    timeAxis_->setFormat(format);
}

QPointF ChartView::valueAt(QPoint at) const {
    return chart()->mapToValue(chart()->mapFromScene(mapToScene(at)), line_);
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        bandFrom_ = at;
        band_->setGeometry(QRect(at, QSize()));
        band_->show();
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panFrom_ = at;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (bandFrom_) band_->setGeometry(QRect(*bandFrom_, at).normalized());
    if (panFrom_) {
        const QRectF plot = chart()->plotArea();
        if (plot.width() > 0 && plot.height() > 0) {
            const QPoint moved = at - *panFrom_;
            // The plot follows the mouse: dragging to the right shows earlier times.
            model_.userPan(-moved.x() / plot.width(), moved.y() / plot.height());
        }
        panFrom_ = at;
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && bandFrom_) {
        const QRect rect = QRect(*bandFrom_, event->position().toPoint()).normalized();
        band_->hide();
        bandFrom_.reset();
        if (rect.width() >= kSmallestBand && rect.height() >= kSmallestBand) {
            const QPointF a = valueAt(rect.topLeft()), b = valueAt(rect.bottomRight());
            model_.userZoomTo({static_cast<std::int64_t>(std::llround(std::min(a.x(), b.x()))),
                               static_cast<std::int64_t>(std::llround(std::max(a.x(), b.x())))},
                              {std::min(a.y(), b.y()), std::max(a.y(), b.y())});
        }
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panFrom_.reset();
    }
    event->accept();
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        const QPointF at = valueAt(event->position().toPoint());
        model_.userZoom(std::pow(kWheelStep, notches), static_cast<std::int64_t>(std::llround(at.x())));
    }
    event->accept();
}

void ChartView::keyPressEvent(QKeyEvent* event) {
    const ui::TimeSpan span = model_.span();
    const std::int64_t middle = span.fromMs + (span.toMs - span.fromMs) / 2;
    switch (event->key()) {
        case Qt::Key_Left:
            model_.userPan(-kKeyPan);
            break;
        case Qt::Key_Right:
            model_.userPan(kKeyPan);
            break;
        case Qt::Key_Up:
            model_.userPan(0, kKeyPan);
            break;
        case Qt::Key_Down:
            model_.userPan(0, -kKeyPan);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            model_.userZoom(kWheelStep, middle);
            break;
        case Qt::Key_Minus:
            model_.userZoom(1 / kWheelStep, middle);
            break;
        case Qt::Key_Home:
            model_.userReset();
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace gui
