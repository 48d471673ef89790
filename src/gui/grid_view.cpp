/*
 * Draws a ui::StringGrid in a Qt table and turns mouse and key events into calls on that grid. One
 * GridCells model and one GridDelegate serve two tables: the view itself and an overlay that keeps
 * the fixed rows in sight while the data scrolls. Events go to the grid, whose changed and
 * cellChanged signals come back to refresh or repaint the view. The current cell is read from the
 * grid at painting time, not from Qt's selection. A refresh matches the cell counts first, then
 * the widths, then the overlay, and scrolls last.
 */
#include "gui/grid_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>
#include <string_view>

#include "gui/binder.h"

namespace gui {

namespace {

QColor colour(const QPalette& palette, ui::CellStyle::Colour c) {
    switch (c) {
        case ui::CellStyle::Colour::WindowText:
            return palette.color(QPalette::Text);
        case ui::CellStyle::Colour::Window:
            return palette.color(QPalette::Base);
        case ui::CellStyle::Colour::ButtonFace:
            return palette.color(QPalette::Button);
        case ui::CellStyle::Colour::Highlight:
            return palette.color(QPalette::Highlight);
        case ui::CellStyle::Colour::HighlightText:
            return palette.color(QPalette::HighlightedText);
    }
    // Reached only by a value outside the cases above, which gets the plain background colour.
    return palette.color(QPalette::Base);
}

ui::Modifiers modifiers(Qt::KeyboardModifiers m) {
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

// Grids whose selection is a whole row: a row stands for one record there.
constexpr std::array<std::string_view, 1> kRowSelectGrids{"Grid_users"};

// The choice goes by the model's name, so renaming that grid would turn its row highlight back
// into a single cell.
bool selectsRows(const ui::StringGrid& grid) {
    return std::find(kRowSelectGrids.begin(), kRowSelectGrids.end(), grid.name()) != kRowSelectGrids.end();
}

class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(ui::StringGrid& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        int col = index.column(), row = index.row();
        // These colours stay for a cell that no branch below restyles, and for one whose handler
        // throws before style is assigned.
        ui::CellStyle style{ui::CellStyle::Colour::WindowText, ui::CellStyle::Colour::Window};
        // A grid with its own cellStyle decides all colours itself; the header and highlight
        // branches apply only without one. There, with row 3 and column 1 current, just that cell
        // is highlighted, or the whole of row 3 in a row-select grid.
        if (grid_.cellStyle) {
            try {
                style = grid_.cellStyle(col, row);
            } catch (...) {
                // A drawing handler that fails paints the cell plain.
            }
        } else if (row < grid_.fixedRows()) {
            style = {ui::CellStyle::Colour::WindowText, ui::CellStyle::Colour::ButtonFace};
        } else if (row == grid_.row() && (col == grid_.col() || selectsRows(grid_))) {
            style = {ui::CellStyle::Colour::HighlightText, ui::CellStyle::Colour::Highlight};
        }
        const QPalette& palette = option.palette;
        // Qt paints many cells with the same painter, so the pen and clip set here must be undone
        // by restore before the next one.
        painter->save();
        painter->fillRect(option.rect, colour(palette, style.background));
        painter->setPen(colour(palette, style.text));
        // The text is drawn at full length without an ellipsis; the clip keeps a long one out of
        // the neighbouring cell.
        painter->setClipRect(option.rect);
        QRect textRect = option.rect;
        if (style.mark != ui::CellStyle::Mark::None) {
            // The mark box as the drawing handler draws it, for a cell of height h.
            const QRect r = option.rect;
            // For a cell 24 pixels high the box is 16 by 16, from left + 2 and top + 4, and the
            // text starts at left + 22. bottom is top + h, one more than QRect::bottom() would
            // give.
            const int h = r.height(), left = r.left(), top = r.top(), bottom = r.top() + h;
            painter->setPen(QPen(colour(palette, style.text), 1));
            painter->drawRect(left + 2, top + 4, h - 8, h - 8);
            if (style.mark == ui::CellStyle::Mark::CrossedBox) {
                painter->drawLine(left + 2, top + 4, left + 2 + h - 8, bottom - 4);
                painter->drawLine(left + 2, bottom - 5, left + 2 + h - 8, top + 3);
            }
            textRect = QRect(QPoint(left + h - 4 + 2, top + 2), r.bottomRight());
        }
        // The text sits at the cell's top-left corner, as the drawing handler puts it.
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          qs(grid_.cell(col, row)));
        // A grid that paints its own marks shows its current row, the one keys move, by a frame.
        if (grid_.cellStyle && row == grid_.row() && row >= grid_.fixedRows()) {
            const QRect r = option.rect.adjusted(0, 0, -1, -1);
            painter->setPen(QPen(colour(palette, style.text), 1, Qt::DotLine));
            painter->drawLine(r.topLeft(), r.topRight());
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            // Each cell draws only its part of the frame: top and bottom everywhere, the left side
            // in the first column and the right side in the last, so the row reads as one box.
            if (col == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
            if (col == index.model()->columnCount() - 1) painter->drawLine(r.topRight(), r.bottomRight());
        }
        painter->restore();
    }

private:
    ui::StringGrid& grid_;
};

}  // namespace

// Translates a Qt key press in three steps: keys with a code of their own, then letters by key
// code, then other characters by their text. The order matters, because the first match returns.
ui::GridKey gridKey(const QKeyEvent& event) {
    ui::GridKey key;
    key.modifiers = modifiers(event.modifiers());
    switch (event.key()) {
        case Qt::Key_Delete:
            key.code = ui::GridKey::Code::Delete;
            return key;
        case Qt::Key_F1:
            key.code = ui::GridKey::Code::F1;
            return key;
        case Qt::Key_F2:
            key.code = ui::GridKey::Code::F2;
            return key;
        case Qt::Key_F3:
            key.code = ui::GridKey::Code::F3;
            return key;
        case Qt::Key_Up:
            key.code = ui::GridKey::Code::Up;
            return key;
        case Qt::Key_Down:
            key.code = ui::GridKey::Code::Down;
            return key;
        case Qt::Key_PageUp:
            key.code = ui::GridKey::Code::PageUp;
            return key;
        case Qt::Key_PageDown:
            key.code = ui::GridKey::Code::PageDown;
            return key;
        case Qt::Key_Home:
            key.code = ui::GridKey::Code::Home;
            return key;
        case Qt::Key_End:
            key.code = ui::GridKey::Code::End;
            return key;
        case Qt::Key_Left:
            key.code = ui::GridKey::Code::Left;
            return key;
        case Qt::Key_Right:
            key.code = ui::GridKey::Code::Right;
            return key;
        case Qt::Key_Space:
            key.ch = ' ';  // Ctrl+Space too, whatever text the platform gives it
            return key;
        default:
            break;
    }
    // Letters are taken from the key code, since with Ctrl held the text may be a control
    // character. Both c and Shift+C give 'C', and the modifiers tell them apart.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        key.ch = static_cast<char>('A' + (event.key() - Qt::Key_A));
        return key;
    }
    QString text = event.text();
    // Only a single printable ASCII character counts: '5' is passed on as ch, while an accented
    // letter or an empty text ends as Other.
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7f) {
        key.ch = static_cast<char>(text[0].unicode());
        return key;
    }
    key.code = ui::GridKey::Code::Other;
    return key;
}

// ---- cells

GridCells::GridCells(ui::StringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.rowCount()), cols_(grid.colCount()) {}

int GridCells::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : rows_;
}
int GridCells::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant GridCells::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return qs(grid_.cell(index.column(), index.row()));
}

// Brings the cached counts up to the grid's and returns whether that took a reset. Qt sees only
// the cached counts, so they change between beginResetModel and endResetModel and not at the
// moment the grid changes.
bool GridCells::syncShape() {
    if (rows_ == grid_.rowCount() && cols_ == grid_.colCount()) return false;
    beginResetModel();
    rows_ = grid_.rowCount();
    cols_ = grid_.colCount();
    endResetModel();
    return true;
}

// ---- view

QFont gridFont() {
    // Verdana where the system has it, else the closest sans-serif face; the size is in pixels.
    QFont font;
    font.setFamilies(
        {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    return font;
}

GridView::GridView(ui::StringGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), cells_(new GridCells(grid, this)), fixed_(new QTableView(this)) {
    setObjectName(qs(grid.name()));
    setFont(gridFont());
    setModel(cells_);
    auto* delegate = new GridDelegate(grid, this);
    setItemDelegate(delegate);
    // The delegate paints the highlight from the grid's own row and column, so Qt's selection is
    // switched off to keep a second one from appearing.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next widget instead of walking through the cells.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    // Header rows are the grid's own fixed rows.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The row height comes from the font, so setFont has to run earlier: a font 19 pixels high
    // gives rows of 25.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setMinimumSectionSize(4);
    setMinimumHeight(120);

    // The fixed rows' overlay: the same cells and painting, never scrolled vertically, following
    // the data's horizontal scrolling. The mouse passes through it to this view's viewport, where
    // mouseAt tells its rows from the data rows beneath.
    fixed_->setObjectName(objectName() + QStringLiteral("_fixedRows"));
    fixed_->setFont(font());
    fixed_->setModel(cells_);
    fixed_->setItemDelegate(delegate);
    fixed_->setSelectionMode(QAbstractItemView::NoSelection);
    fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fixed_->setFocusPolicy(Qt::NoFocus);
    fixed_->setWordWrap(false);
    fixed_->setFrameShape(QFrame::NoFrame);
    fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fixed_->horizontalHeader()->hide();
    fixed_->verticalHeader()->hide();
    // Both tables need equal row heights, or the overlay's rows would not cover the same rows
    // beneath them.
    fixed_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    fixed_->horizontalHeader()->setMinimumSectionSize(4);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, fixed_->horizontalScrollBar(),
            &QScrollBar::setValue);
    // The range can change without a valueChanged signal, so the position is copied again here to
    // keep the overlay's columns in line.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { fixed_->horizontalScrollBar()->setValue(horizontalScrollBar()->value()); });

    QPointer<GridView> guard(this);
    grid.changed.connect([guard] {
        if (guard) guard->refresh();
    });
    grid.cellChanged.connect([guard](int col, int row) {
        if (!guard) return;
        QModelIndex index = guard->cells_->index(row, col);
        guard->viewport()->update(guard->visualRect(index));
        // A fixed row exists in both tables, and the overlay is the one in sight, so it needs its
        // own repaint.
        if (row < guard->grid_.fixedRows())
            guard->fixed_->viewport()->update(guard->fixed_->visualRect(index));
    });
    refresh();
    binder::bindCommon(grid, this);
}

void GridView::refresh() {
    // This must come first: the columns have to exist before their widths are set, and a reset may
    // have put the sections back to default sizes, which is why reshaped forces every width below.
    bool reshaped = cells_->syncShape();
    for (int c = 0; c < grid_.colCount(); ++c) {
        // Columns without a given width get 64: colWidths of 100 and 30 in a grid of three columns
        // gives 100, 30 and 64.
        int width = c < static_cast<int>(grid_.colWidths.size()) ? grid_.colWidths[c] : 64;
        if (reshaped || horizontalHeader()->sectionSize(c) != width) setColumnWidth(c, width);
        if (reshaped || fixed_->horizontalHeader()->sectionSize(c) != width) fixed_->setColumnWidth(c, width);
    }
    placeFixedRows();
    // Scrolls only when the current cell or the shape changed; otherwise any change of the grid
    // would pull the user back from where they had scrolled.
    if (grid_.row() != shownRow_ || grid_.col() != shownCol_ || reshaped) {
        shownRow_ = grid_.row();
        shownCol_ = grid_.col();
        QModelIndex current = cells_->index(shownRow_, shownCol_);
        if (current.isValid()) scrollTo(current);
    }
    viewport()->update();
    fixed_->viewport()->update();
}

int GridView::fixedHeight() const {
    int height = 0;
    // The grid may already have more rows than the cached model, so the sum stops at the smaller
    // count. Two fixed rows of 25 pixels give 50.
    for (int r = 0; r < std::min(grid_.fixedRows(), cells_->rowCount()); ++r) height += rowHeight(r);
    return height;
}

void GridView::placeFixedRows() {
    // Limited to the viewport, so fixed rows adding up to 75 pixels in a viewport of 50 do not
    // reach over the scroll bar.
    int height = std::min(fixedHeight(), viewport()->height());
    if (height <= 0) {
        fixed_->hide();
        return;
    }
    // The overlay is a child of the view, not of the viewport, so it is placed by the viewport's
    // position within the view. mouseAt relies on the shared origin.
    QRect area = viewport()->geometry();
    fixed_->setGeometry(area.x(), area.y(), area.width(), height);
    fixed_->verticalScrollBar()->setValue(0);
    fixed_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    fixed_->show();
    fixed_->raise();
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFixedRows();
}

void GridView::updateGeometries() {
    QTableView::updateGeometries();
    // The viewport can change size without the view being resized, as when a scroll bar appears,
    // so the overlay is placed here as well.
    placeFixedRows();
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    // Fixed rows need no correction, since the overlay shows them wherever the data is scrolled.
    if (!index.isValid() || index.row() < grid_.fixedRows()) return;
    // A data row scrolled to the viewport's top would lie under the fixed rows: scroll back
    // until it shows just below them.
    QScrollBar* bar = verticalScrollBar();
    int covered = fixedHeight();
    // With one fixed row of 25 pixels, a target row whose top is at 0 is covered; the bar steps
    // back until that top is 25 or more, or the bar reaches its minimum.
    while (bar->value() > bar->minimum() && visualRect(index).top() < covered)
        bar->setValue(bar->value() - 1);
}

ui::GridMouse GridView::mouseAt(const QMouseEvent& event) const {
    ui::GridMouse mouse;
    switch (event.button() == Qt::NoButton ? Qt::LeftButton : event.button()) {
        case Qt::RightButton:
            mouse.button = ui::MouseButton::Right;
            break;
        case Qt::MiddleButton:
            mouse.button = ui::MouseButton::Middle;
            break;
        default:
            mouse.button = ui::MouseButton::Left;
            break;
    }
    mouse.modifiers = modifiers(event.modifiers());
    QPoint pos = event.position().toPoint();
    // The fixed rows' overlay sits over the viewport's top with the same origin.
    QModelIndex index = !fixed_->isHidden() && pos.y() >= 0 && pos.y() < fixed_->height()
                            ? fixed_->indexAt(pos)
                            : indexAt(pos);
    // A position outside the cells is reported as column -1 and row -1, while x and y still hold
    // the real position.
    mouse.col = index.isValid() ? index.column() : -1;
    mouse.row = index.isValid() ? index.row() : -1;
    mouse.x = pos.x();
    mouse.y = pos.y();
    if (index.isValid()) {
        const bool overlay = !fixed_->isHidden() && pos.y() >= 0 && pos.y() < fixed_->height();
        // The rectangle must come from the table that gave the index, because a fixed row in the
        // main view may be scrolled elsewhere. A click at x 110 in a cell starting at 100 gives
        // cellX 10.
        const QRect cell = overlay ? fixed_->visualRect(index) : visualRect(index);
        mouse.cellX = pos.x() - cell.left();
        mouse.cellY = pos.y() - cell.top();
        mouse.cellWidth = cell.width();
        mouse.cellHeight = cell.height();
    }
    return mouse;
}

void GridView::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called in the mouse overrides, so focus is taken here and Qt's own
    // current cell does not move with the click.
    setFocus(Qt::MouseFocusReason);
    grid_.userMouseDown(mouseAt(*event));
    event->accept();
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
    grid_.userMouseUp(mouseAt(*event));
    event->accept();
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click here instead of to mousePressEvent, so the grid
    // gets one userMouseDown but a userMouseUp for both releases.
    grid_.userDoubleClick();
    event->accept();
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void GridView::keyPressEvent(QKeyEvent* event) {
    // In a viewport of 500 pixels with 50 of fixed rows and rows of 25, pageRows is 450 / 25 - 1 =
    // 17. The limits keep the divisor and the result at 1 or more, and a current row of -1 is
    // measured as row 0.
    ui::GridKey key = gridKey(*event);
    // A page is the data rows the viewport shows, less one kept for context.
    key.pageRows = std::max(
        1, (viewport()->height() - fixedHeight()) / std::max(1, rowHeight(std::max(grid_.row(), 0))) - 1);
    // The grid sees the key before any editing, and editable is read afterwards, so a handler that
    // changes it affects this same press.
    grid_.userKeyDown(key);
    // Editing in place: the model filters the key and writes the cell.
    if (grid_.editable) {
        // One press can reach the grid twice: '5' goes to userKeyDown and then to type. Backspace
        // and both Enter keys are recognised by key code and sent as fixed characters.
        const QString text = event->text();
        if (event->key() == Qt::Key_Backspace)
            grid_.type('\b');
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            grid_.type('\r');
        else if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7f)
            grid_.type(static_cast<char>(text[0].unicode()));
    }
    event->accept();
}

void GridView::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats as pairs of release and press; only the final release is passed on,
    // though every repeated press reaches userKeyDown.
    if (!event->isAutoRepeat()) grid_.userKeyUp(gridKey(*event));
    event->accept();
}

}  // namespace gui
