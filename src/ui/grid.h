#pragma once
// A string grid: text cells, fixed header rows, the current row and its select-cell event.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"

namespace ui {

enum class MouseButton { Left, Right, Middle };

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// A mouse event on a grid, already turned into the cell under the mouse (-1 outside the cells).
struct GridMouse {
    MouseButton button = MouseButton::Left;
    Modifiers modifiers;
    int col = -1, row = -1;
    int x = 0, y = 0;  // in the grid's pixels
    // The point inside that cell and the cell's size, in pixels (0 outside the cells).
    int cellX = 0, cellY = 0;
    int cellWidth = 0, cellHeight = 0;
};

// How the view paints one cell.
struct CellStyle {
    enum class Colour { WindowText, Window, ButtonFace, Highlight, HighlightText } text, background;
    // A mark box at the cell's left, in the text colour: for a cell of height h the box spans
    // (left + 2, top + 4) to (left + h - 6, bottom - 4), a crossed one has both diagonals, and
    // the text starts at left + h - 2.
    enum class Mark { None, Box, CrossedBox } mark = Mark::None;
};

// Keys a grid passes on (key down / key up), with the character or a named key.
struct GridKey {
    enum class Code {
        Char,
        Delete,
        F1,
        F2,
        F3,
        Up,
        Down,
        PageUp,
        PageDown,
        Home,
        End,
        Left,
        Right,
        Other
    } code = Code::Char;
    char ch = 0;  // the upper-case letter for Ctrl combinations; ' ' for Space
    Modifiers modifiers;
    int pageRows = 1;  // the rows PageUp and PageDown move: as many as the view shows

    bool moves() const { return code >= Code::Up && code <= Code::Right; }
    // Up, Down, PageUp, PageDown, Ctrl+Home and Ctrl+End move to another row.
    bool movesRow() const {
        return (code >= Code::Up && code <= Code::PageDown) ||
               ((code == Code::Home || code == Code::End) && modifiers.ctrl);
    }
};

class StringGrid : public Control {
public:
    StringGrid(Control* parent, std::string name, int colCount, int rowCount, int fixedRows = 1);
    std::string_view kind() const override { return "StringGrid"; }

    int colCount() const { return colCount_; }
    int rowCount() const { return rowCount_; }
    int fixedRows() const { return fixedRows_; }
    void setColCount(int count);
    void setRowCount(int count);  // rows beyond the count keep no text

    // Out-of-range cells read as empty and ignore writes, so no caller can overrun the grid.
    const std::string& cell(int col, int row) const;
    void setCell(int col, int row, std::string text);
    void clearRow(int row);
    std::vector<std::string> rowTexts(int row) const;

    std::vector<int> colWidths;
    void setColWidth(int col, int width);

    // Current cell; changing the row runs the select-cell handler first.
    int row() const { return row_; }
    int col() const { return col_; }
    void setRow(int row);
    void selectCell(int col, int row);  // a user's selection

    std::function<void(int col, int row, bool& canSelect)> onSelectCell;
    std::function<void(const GridMouse&)> onMouseDown;
    std::function<void(const GridMouse&)> onMouseUp;
    Handler onDblClick;
    std::function<void(const GridKey&)> onKeyDown;
    // After the key-down handler, a moving key moves the current cell (never onto a fixed row);
    // then this runs, also when the cell was already at the edge.
    std::function<void(const GridKey&)> onKeyMoved;
    std::function<void(const GridKey&)> onKeyUp;
    std::function<CellStyle(int col, int row)> cellStyle;  // empty: the toolkit's default look

    // User input from the view (or a test): each is ignored unless the grid is usable.
    void userMouseDown(const GridMouse& mouse);
    void userMouseUp(const GridMouse& mouse);
    void userDoubleClick();
    void userKeyDown(const GridKey& key);
    void userKeyUp(const GridKey& key);
    // Asks the view to repaint (marks changed).
    void repaint() { notify(); }

    // Editing in place: a key typed in the current data cell passes the key filter; the first
    // key after a selection replaces the cell's text, later ones add to it, Backspace removes
    // the last character and Return ends the editing.
    bool editable = false;
    std::function<void(char& key)> onKeyPress;  // may change the key; '\0' or Escape swallows it
    bool keyPress(char& key);
    void type(char key);
    void type(std::string_view keys) {
        for (char k : keys) type(k);
    }
    // The view's editor reports a cell's new text (after keyPress accepted its keys).
    void userSetCell(int col, int row, std::string text);

    // Text of the cell before the last change, for views that refresh one cell.
    Signal<int, int> cellChanged;

private:
    int colCount_, rowCount_, fixedRows_;
    int row_, col_ = 0;
    bool editing_ = false;
    std::vector<std::vector<std::string>> cells_;  // [row][col]
};

}  // namespace ui
