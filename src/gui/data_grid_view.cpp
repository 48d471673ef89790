/*
 * Shows a ui::DataGrid as a Qt table and keeps the selected row equal to the grid's row.
 * DataGridRows answers Qt's requests for cells straight from the grid; DataGridView carries
 * changes both ways. Signals from the grid reset the rows, refresh the headings or move the
 * selection, and a row the user picks goes to userSelect. Both directions share following_, which
 * is set while the view itself moves the selection, so that such a move is not reported back as a
 * user's choice.
 */
#include "gui/data_grid_view.h"

#include <QHeaderView>
#include <QPointer>
#include <climits>

#include "gui/binder.h"

namespace gui {

namespace {

int shownRows(const ui::DataGrid& grid) {
    // Qt counts rows in int, so the count is limited while still 64 bits wide: 3,000,000,000 rows
    // show as 2,147,483,647 instead of wrapping to a negative number.
    return static_cast<int>(std::min<std::int64_t>(grid.rowCount(), INT_MAX));
}

}  // namespace

DataGridRows::DataGridRows(ui::DataGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), columns_(grid.colCount()) {}

int DataGridRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows(grid_);
}

int DataGridRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant DataGridRows::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return qs(grid_.cell(index.row(), index.column()));
}

QVariant DataGridRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    const auto& headings = grid_.headings();
    if (section < 0 || section >= static_cast<int>(headings.size())) return {};
    return qs(headings[static_cast<std::size_t>(section)]);
}

void DataGridRows::restart() {
    beginResetModel();
    // The cached column count changes only inside the reset, so Qt drops its old indexes before it
    // meets the new count.
    columns_ = grid_.colCount();
    endResetModel();
}

void DataGridRows::headingsChanged() {
    // headerDataChanged can only announce new texts for existing columns; a different number of
    // columns needs the full reset.
    if (columns_ != grid_.colCount()) {
        restart();
        return;
    }
    if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

DataGridView::DataGridView(ui::DataGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), rows_(new DataGridRows(grid, this)) {
    setObjectName(qs(grid.name()));
    setModel(rows_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // Rows of one height: the view places a million of them without measuring any.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(false);

    auto applyWidths = [this] {
        for (int c = 0; c < static_cast<int>(grid_.colWidths.size()) && c < rows_->columnCount(); ++c)
            setColumnWidth(c, grid_.colWidths[static_cast<std::size_t>(c)]);
    };
    // The grid's signals may fire after the view is gone. applyWidths captures a bare this, so
    // each handler tests the guard before calling it.
    QPointer<DataGridView> guard(this);
    grid.rowsReset.connect([guard, applyWidths] {
        if (!guard) return;
        guard->following_ = true;
        guard->rows_->restart();
        applyWidths();
        guard->following_ = false;
        guard->showCurrentRow();
    });
    grid.rowMoved.connect([guard] {
        if (guard) guard->showCurrentRow();
    });
    grid.changed.connect([guard, applyWidths] {
        if (!guard) return;
        guard->rows_->headingsChanged();
        applyWidths();
    });
    // setModel gives the view a new selection model, so this connection has to follow it.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (following_ || !current.isValid()) return;
                grid_.userSelect(current.row());
                // A refused choice (a disabled grid) goes back to the model's row, once Qt is done.
                if (grid_.row() != current.row())
                    QMetaObject::invokeMethod(
                        this, [this] { showCurrentRow(); }, Qt::QueuedConnection);
            });
    applyWidths();
    showCurrentRow();
    binder::bindCommon(grid, this);
}

void DataGridView::showCurrentRow() {
    following_ = true;
    const std::int64_t row = grid_.row();
    if (row >= 0 && row < rows_->rowCount()) {
        // Keeps the column the user was in; with no current cell the column is -1 and becomes 0.
        const QModelIndex at = rows_->index(static_cast<int>(row), std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(at,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(at);
    } else {
        // A grid row outside the table, such as -1, leaves nothing selected.
        selectionModel()->clear();
    }
    following_ = false;
}

}  // namespace gui
