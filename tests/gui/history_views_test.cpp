// The readings page's two views: a data grid over a million rows reads only the blocks it paints,
// and the chart turns the mouse and keys into the model's zoom and pan.
#include <gtest/gtest.h>

#include <QChart>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLineSeries>
#include <QScrollBar>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include "gui/chart_view.h"
#include "gui/data_grid_view.h"
#include "gui/qt_test_app.h"
#include "ui/ui.h"

namespace {

using testing_qt::flush;

// Drives the two views over small models, with no application behind them. A synthetic row source
// computes its rows on demand, so the grid can claim a million rows with none stored, and the
// blocks its model keeps show what painting asked for. The chart test gives the model points and
// an extent, sends wheel, key and mouse events to the view, and reads the resulting span back from
// the model. Both tests show and grab the window first, because layout and painting decide which
// rows are read and where the plot lies.
struct Rows : ui::RowSource {
    // Can be changed during a test; the grid takes up a new count at reload().
    std::int64_t count = 1'000'000;
    std::int64_t rowCount() override { return count; }
    // Cuts the block off at the end of the data: with count 2 and first 0, any n above 2 still
    // gives two rows. Row 3 comes out as "t3" and "30".
    std::vector<std::vector<std::string>> rows(std::int64_t first, int n) override {
        std::vector<std::vector<std::string>> out;
        for (std::int64_t r = first; r < std::min(count, first + n); ++r)
            out.push_back({"t" + std::to_string(r), std::to_string(r * 10)});
        return out;
    }
};

struct PageForm : ui::Form {
    PageForm() : ui::Form("PageForm") {}
    ui::DataGrid grid{this, "grid", {"Time", "Value"}};
    ui::TimeChart chart{this, "chart"};
};

class HistoryViewsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    // The models are declared before the window, so the window and the views it owns are destroyed
    // while the form still exists.
    PageForm form;
    Rows rows;
    QWidget window;
};

TEST_F(HistoryViewsTest, AMillionRowsScrollWhileOnlyThePaintedBlocksAreRead) {
    form.grid.setSource(&rows);
    auto* view = new gui::DataGridView(form.grid, &window);
    window.resize(400, 300);
    view->resize(400, 300);
    window.show();
    flush();
    view->grab();
    QAbstractItemModel* model = view->model();
    EXPECT_EQ(model->rowCount(), 1'000'000);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Value");
    EXPECT_EQ(model->index(3, 1).data().toString(), "30");
    EXPECT_EQ(form.grid.keptBlocks(), (std::vector<std::int64_t>{0}));

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->grab();
    // Blocks are named by their first row, so integer division rounds the last row down to a block
    // start; with blocks of 100 rows, for example, 999,999 would give 999,900.
    const std::int64_t last = 999'999 / ui::DataGrid::kBlockRows * ui::DataGrid::kBlockRows;
    // The jump to the end leaves no trace of the blocks in between, and block 0 is still kept.
    EXPECT_EQ(form.grid.keptBlocks(), (std::vector<std::int64_t>{0, last}));
    EXPECT_LE(form.grid.keptBlocks().size(), ui::DataGrid::kKeptBlocks);

    // A click chooses the row in the model; the model's choice shows in the view.
    const QModelIndex shown = view->indexAt(QPoint(10, view->viewport()->height() / 2));
    ASSERT_TRUE(shown.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(shown).center());
    EXPECT_EQ(form.grid.row(), shown.row());
    form.grid.setRow(500'000);
    EXPECT_EQ(view->currentIndex().row(), 500'000);
    form.grid.setHeadings({"Ora", "Valore"});
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Ora");

    rows.count = 2;
    form.grid.reload();
    EXPECT_EQ(model->rowCount(), 2);
    // Row 500,000 no longer exists with two rows left, so the choice moves to the last one, row 1.
    EXPECT_EQ(form.grid.row(), 1);
    EXPECT_EQ(view->currentIndex().row(), 1);
}

TEST_F(HistoryViewsTest, TheChartShowsThePointsAndTheUnitAndTheMouseAndKeysZoomAndPan) {
    constexpr std::int64_t kStart = 1'797'000'000'000, kDay = 86'400'000;
    auto& chart = form.chart;
    chart.setAxisTitle("m^3");
    chart.setExtent(kStart, kStart + 10 * kDay);
    chart.setPoints({{kStart, 1}, {kStart + 5 * kDay, 3}, {kStart + 10 * kDay, 6}});
    int spans = 0;
    // Set after the extent and points, so that their setup is not counted.
    chart.onSpanChanged = [&] { ++spans; };
    auto* view = new gui::ChartView(chart, &window);
    window.resize(640, 400);
    view->resize(640, 400);
    window.show();
    flush();
    view->grab();

    EXPECT_EQ(view->line()->count(), 3);
    EXPECT_EQ(view->valueAxis()->titleText(), "m^3");
    EXPECT_EQ(view->timeAxis()->min().toMSecsSinceEpoch(), kStart);
    EXPECT_EQ(view->timeAxis()->max().toMSecsSinceEpoch(), kStart + 10 * kDay);

    // The plot area is in chart coordinates and must pass through the scene to reach the view's.
    // Zooming about the middle moves both ends of the span inwards, as the checks below expect.
    const QPointF middle = view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea().center()));
    QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);  // where Qt delivers it
    const ui::TimeSpan zoomed = chart.span();
    EXPECT_LT(zoomed.toMs - zoomed.fromMs, 10 * kDay);
    EXPECT_GT(zoomed.fromMs, kStart);
    EXPECT_LT(zoomed.toMs, kStart + 10 * kDay);
    EXPECT_EQ(view->timeAxis()->min().toMSecsSinceEpoch(), zoomed.fromMs) << "the axis follows the model";

    // Panning right needs the zoom before it: at full extent there would be no room to move.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_GT(chart.span().fromMs, zoomed.fromMs);
    // Back to the full ten days, on which the five-day result of the drag below depends.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_FALSE(chart.zoomed());

    // A rectangle over the left half of the plot, top to bottom.
    const QRectF plot = view->chart()->plotArea();
    const QPoint from = view->mapFromScene(view->chart()->mapToScene(plot.topLeft() + QPointF(2, 2)));
    const QPoint to =
        view->mapFromScene(view->chart()->mapToScene(QPointF(plot.center().x(), plot.bottom() - 2)));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(chart.zoomed());
    // Half the plot of ten days ends at day five; the tolerance of 0.1 day, or 2.4 hours, absorbs
    // the rounding to whole pixels.
    EXPECT_NEAR(static_cast<double>(chart.span().toMs - kStart), 5.0 * kDay, 0.1 * kDay);
    EXPECT_GE(spans, 3);
}

}  // namespace
