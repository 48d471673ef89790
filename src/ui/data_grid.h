#pragma once
// A read-only grid whose rows come from a source, asked for in blocks as they are shown, so a
// table of a million rows costs only the blocks in view. Headings are apart from the rows.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

// Where a data grid's rows come from.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::int64_t rowCount() = 0;
    // Rows first .. first + count - 1 (fewer at the end), a text per column each.
    virtual std::vector<std::vector<std::string>> rows(std::int64_t first, int count) = 0;
};

class DataGrid : public Control {
public:
    DataGrid(Control* parent, std::string name, std::vector<std::string> headings);
    std::string_view kind() const override { return "DataGrid"; }

    static constexpr int kBlockRows = 200;
    // Blocks kept at once; the least recently shown goes first.
    static constexpr std::size_t kKeptBlocks = 8;

    const std::vector<std::string>& headings() const { return headings_; }
    int colCount() const { return static_cast<int>(headings_.size()); }
    void setHeadings(std::vector<std::string> headings);
    std::vector<int> colWidths;

    // A new source (null: no rows), or the same one holding other rows: the count is asked
    // again and every kept block forgotten. The current row stays where it was when it still
    // exists.
    void setSource(RowSource* source);
    void reload();

    std::int64_t rowCount() const { return rowCount_; }
    // A cell out of range reads as empty; a cell of a block not kept has that block fetched. The
    // text is valid until the next call.
    const std::string& cell(std::int64_t row, int col);
    // The first rows of the blocks kept now, in order (what has been read and not dropped).
    std::vector<std::int64_t> keptBlocks() const;

    // The current row, -1 for none. Changing it runs onSelect.
    std::int64_t row() const { return row_; }
    void setRow(std::int64_t row);
    void userSelect(std::int64_t row);  // ignored unless usable
    Handler onSelect;

    // The rows were replaced (the view starts over); the current row moved.
    Signal<> rowsReset;
    Signal<> rowMoved;

private:
    const std::vector<std::vector<std::string>>& block(std::int64_t first);

    std::vector<std::string> headings_;
    RowSource* source_ = nullptr;
    std::int64_t rowCount_ = 0;
    std::int64_t row_ = -1;
    // Blocks by first row, and their use order, most recent first.
    std::map<std::int64_t, std::vector<std::vector<std::string>>> blocks_;
    std::list<std::int64_t> used_;
};

}  // namespace ui
