// The grid view keeps the grid's fixed rows at the top while its data rows scroll.
#include "gui/grid_view.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "gui/qt_test_app.h"
#include "ui/form.h"
#include "ui/grid.h"

namespace {

// Checks a table view whose heading row lives in a second table laid over the top of the first. A
// grid of 8 columns and 60 rows is far larger than the 300 by 220 view, so moving the current cell
// to the far end by model call or key forces scrolling. Clicks go in through the view's viewport
// and come back as model mouse events collected in downs, and events are flushed before positions
// are read. The last test builds a small grid of its own for cell coordinates and typing.
constexpr int kCols = 8, kRows = 60;

class GridViewTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the view already exists while the cells
    // are filled. Each data cell names its place: column 2 of row 3 holds 3/2.
    GridViewTest() {
        for (int c = 0; c < kCols; ++c) {
            grid.setColWidth(c, 90);
            grid.setCell(c, 0, "Head" + std::to_string(c));
            for (int r = 1; r < kRows; ++r) grid.setCell(c, r, std::to_string(r) + "/" + std::to_string(c));
        }
        grid.onMouseDown = [this](const ui::GridMouse& m) { downs.push_back(m); };
        view.resize(300, 220);
        view.show();
        testing_qt::flush();
    }

    QTableView& fixed() { return *view.fixedRowsView(); }
    // Given in the overlay's coordinates, which the tests also use as viewport coordinates because
    // both share a top left corner.
    QRect headingRect(int col) { return fixed().visualRect(fixed().model()->index(0, col)); }
    // The grid puts the column first, as in setCell(c, r), while a Qt index takes the row first.
    QRect currentRect() { return view.visualRect(view.model()->index(grid.row(), grid.col())); }

    // The current cell lies wholly inside the viewport and below the fixed rows.
    void expectCurrentUncovered() {
        QRect rect = currentRect();
        EXPECT_GE(rect.top(), fixed().height()) << "row " << grid.row();
        EXPECT_LE(rect.bottom(), view.viewport()->height()) << "row " << grid.row();
    }

    void key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&view, static_cast<Qt::Key>(code), mods);
        testing_qt::flush();
    }

    ui::Form form{"GridTest", "Grid test"};
    ui::StringGrid grid{&form, "Grid_test", kCols, kRows};
    gui::GridView view{grid, nullptr};
    std::vector<ui::GridMouse> downs;
};

TEST_F(GridViewTest, HeadingRowStaysInViewAfterTheCurrentRowMovesToTheEnd) {
    ASSERT_TRUE(fixed().isVisible());
    EXPECT_EQ(fixed().geometry().topLeft(), view.viewport()->geometry().topLeft());
    EXPECT_EQ(fixed().height(), view.rowHeight(0));

    grid.setRow(kRows - 1);
    testing_qt::flush();
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    expectCurrentUncovered();
    // The heading row is drawn at the overlay's top, inside its viewport, with the model's widths.
    QRect heading = headingRect(0);
    EXPECT_EQ(heading.top(), 0);
    EXPECT_TRUE(fixed().viewport()->rect().contains(heading));
    EXPECT_EQ(fixed().columnWidth(0), view.columnWidth(0));
    EXPECT_EQ(fixed().model()->index(0, 0).data().toString(), QStringLiteral("Head0"));
}

TEST_F(GridViewTest, ClicksOnTheHeadingReachTheModelAsRowZeroAndBelowAsTheDataRowShown) {
    grid.setRow(kRows - 1);
    testing_qt::flush();
    QPoint onHeading = headingRect(1).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onHeading);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].row, 0);
    EXPECT_EQ(downs[0].col, 1);

    // Just below the overlay is the first data row not covered, never the one beneath it.
    QPoint below(onHeading.x(), fixed().height() + 2);
    // Looked up before the click, since the click can change the current cell and scroll the view.
    QModelIndex shown = view.indexAt(below);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, below);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1].row, shown.row());
    // Unscrolled, this point would lie in row 1, so a larger number shows that the scroll position
    // was counted in.
    EXPECT_GT(downs[1].row, 1);
}

TEST_F(GridViewTest, KeyboardNavigationNeverHidesTheCurrentRowUnderTheHeading) {
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.row(), kRows - 1);
    expectCurrentUncovered();
    // Walking up past the top of the viewport scrolls row by row, each shown below the heading.
    for (int i = 0; i < 20; ++i) {
        key(Qt::Key_Up);
        expectCurrentUncovered();
    }
    key(Qt::Key_PageUp);
    expectCurrentUncovered();
    key(Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home stops at row 1, because row 0 is the fixed heading.
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    expectCurrentUncovered();
    key(Qt::Key_PageDown);
    expectCurrentUncovered();
}

TEST_F(GridViewTest, HeadingFollowsHorizontalScrolling) {
    key(Qt::Key_End);
    EXPECT_EQ(grid.col(), kCols - 1);
    testing_qt::flush();
    ASSERT_GT(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(fixed().horizontalScrollBar()->value(), view.horizontalScrollBar()->value());
    // The last heading sits right above the last column's cells.
    EXPECT_EQ(headingRect(kCols - 1).left(), currentRect().left());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, headingRect(kCols - 1).center());
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].row, 0);
    EXPECT_EQ(downs[0].col, kCols - 1);
}

TEST(GridViewCells, MouseReportsThePointInsideItsCellAndKeysEditInPlace) {
    testing_qt::WithApp app;
    ui::Form form{"GridTest", "Grid test"};
    ui::StringGrid grid{&form, "Grid_marks", 3, 4};
    grid.editable = true;
    // The key comes by reference, so the handler can replace it before it reaches the cell.
    grid.onKeyPress = [](char& key) {
        if (key == 'x') key = '\x1b';
    };
    std::vector<ui::GridMouse> ups;
    grid.onMouseUp = [&ups](const ui::GridMouse& m) { ups.push_back(m); };
    gui::GridView view{grid, nullptr};
    view.resize(300, 200);
    view.show();
    testing_qt::flush();

    const QRect cell = view.visualRect(view.model()->index(2, 1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 7));
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].row, 2);
    EXPECT_EQ(ups[0].col, 1);
    EXPECT_EQ(ups[0].cellX, 5);
    EXPECT_EQ(ups[0].cellY, 7);
    EXPECT_EQ(ups[0].cellHeight, cell.height());

    // 4 and 2 are typed while x is replaced by the handler and adds nothing, giving 42; Backspace
    // leaves 4 and the 7 makes 47. The click above chose the cell that is edited.
    QTest::keyClicks(&view, "4x2");
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_7);
    testing_qt::flush();
    EXPECT_EQ(grid.cell(1, 2), "47");
}

}  // namespace
