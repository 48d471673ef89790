#pragma once
// A data grid on a QTableView: Qt asks for the rows it paints, the model fetches their blocks
// from its source, so a million rows scroll as freely as ten. Whole rows are selected; the
// current row is the model's.
#include <QAbstractTableModel>
#include <QTableView>

#include "ui/data_grid.h"

namespace gui {

class DataGridRows : public QAbstractTableModel {
public:
    DataGridRows(ui::DataGrid& grid, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The model's rows were replaced.
    void restart();
    void headingsChanged();

private:
    ui::DataGrid& grid_;
    int columns_;
};

class DataGridView : public QTableView {
public:
    DataGridView(ui::DataGrid& grid, QWidget* parent);
    ui::DataGrid& grid() const { return grid_; }

private:
    void showCurrentRow();

    ui::DataGrid& grid_;
    DataGridRows* rows_;
    bool following_ = false;  // the view follows the model: its selection changes are no user's
};

}  // namespace gui
