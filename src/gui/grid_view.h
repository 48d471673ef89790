#pragma once
// A string grid on a QTableView: cells read from the model, painted by its cell style, and
// mouse and keys passed to the model as the grid's own events. The grid's fixed rows are drawn
// again by a second table laid over the top of the viewport, so they stay in view while the
// data rows scroll beneath them.
#include <QAbstractTableModel>
#include <QTableView>

#include "ui/grid.h"

namespace gui {

class GridCells : public QAbstractTableModel {
public:
    GridCells(ui::StringGrid& grid, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Follows the grid's row and column counts; true when they changed.
    bool syncShape();

private:
    ui::StringGrid& grid_;
    int rows_, cols_;
};

class GridView : public QTableView {
public:
    GridView(ui::StringGrid& grid, QWidget* parent);
    ui::StringGrid& grid() const { return grid_; }
    // The table that shows the fixed rows over the viewport's top (same model and delegate).
    QTableView* fixedRowsView() const { return fixed_; }
    // Scrolls so the cell is visible and not covered by the fixed rows.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void refresh();
    // Height of the fixed rows in pixels; the overlay covers that much of the viewport.
    int fixedHeight() const;
    void placeFixedRows();
    ui::GridMouse mouseAt(const QMouseEvent& event) const;
    ui::StringGrid& grid_;
    GridCells* cells_;
    QTableView* fixed_;
    int shownRow_ = -1, shownCol_ = -1;
};

// The grids' font: Verdana, 16 pixels, or the platform's closest face.
QFont gridFont();

// The model's key as the grid handlers see it.
ui::GridKey gridKey(const QKeyEvent& event);

}  // namespace gui
