// Build tool: renders the Markdown user manual to the PDF that Help > User Manual opens, so
// the file shipped beside the program always matches its source. Pictures are found relative
// to the Markdown file, as a Markdown viewer finds them.
#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDpi = 300;
constexpr qreal kBodyPoints = 10.5;
constexpr qreal kFooterMm = 8;
// Lengths of a text document's formats (margins, borders, image sizes) are pixels of a 96-dpi
// screen, whatever device it is laid out on; only font sizes are points.
constexpr qreal kFormatDpi = 96;
// Screenshots print at this share of their screen size (window texts at about 6 pt), and never
// wider than the text.
constexpr qreal kPictureScale = 0.7;

// A length in points, in the units of the document's formats.
constexpr qreal points(qreal pt) {
    return pt * kFormatDpi / 72.0;
}

// Columns share the width by what they hold: each gets room for its longest word, and what is
// left goes to the columns whose texts are longer than that, so a column of short keys stays
// narrow and one of explanations gets the room. Texts are measured in their own fonts on the
// PDF; `padding` is what a cell adds around its text.
QList<QTextLength> columnWidths(QTextTable& table, QPaintDevice& device, qreal lineWidth, qreal padding) {
    const int columns = table.columns();
    std::vector<qreal> least(columns, padding), wanted(columns, padding);
    for (int row = 0; row < table.rows(); ++row)
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            qreal whole = 0;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                const QTextBlock block = it.currentBlock();
                if (!block.isValid()) continue;
                for (auto f = block.begin(); !f.atEnd(); ++f) {
                    const QTextFragment fragment = f.fragment();
                    if (!fragment.isValid()) continue;
                    // What a fragment's format leaves open comes from the document's font.
                    const QFontMetricsF metrics(
                        fragment.charFormat().font().resolve(table.document()->defaultFont()), &device);
                    whole += metrics.horizontalAdvance(fragment.text());
                    for (const QString& word : fragment.text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        least[column] = std::max(least[column], metrics.horizontalAdvance(word) + padding);
                }
            }
            wanted[column] = std::max(wanted[column], std::min(whole + padding, lineWidth));
        }
    qreal leastSum = 0, extraSum = 0;
    for (int column = 0; column < columns; ++column) {
        wanted[column] = std::max(wanted[column], least[column]);
        leastSum += least[column];
        extraSum += wanted[column] - least[column];
    }
    const qreal spare = std::max<qreal>(0, lineWidth - leastSum);
    std::vector<qreal> width(columns);
    qreal total = 0;
    for (int column = 0; column < columns; ++column) {
        const qreal extra = wanted[column] - least[column];
        width[column] = least[column] + (extraSum > 0 ? std::min(extra, spare * extra / extraSum) : 0);
        total += width[column];
    }
    QList<QTextLength> out;
    for (qreal w : width) out.append(QTextLength(QTextLength::PercentageLength, 100 * w / total));
    return out;
}

// What the Markdown reader leaves plain: room around headings, code in a size that matches the
// text around it, and tables with thin single rules, some air in their cells and columns as
// wide as their texts want.
void polish(QTextDocument& document, QPaintDevice& device, qreal lineWidth) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level > 0) {
            format.setTopMargin(points(level == 1 ? 0 : level == 2 ? 16 : 10));
            format.setBottomMargin(points(4));
            QTextCursor(block).setBlockFormat(format);
        }
        std::vector<std::pair<int, int>> code;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // Code spans say so in their format; code blocks only by their font.
            const QTextCharFormat format = fragment.charFormat();
            if (format.fontFixedPitch() ||
                QFontInfo(format.font().resolve(document.defaultFont())).fixedPitch())
                code.emplace_back(fragment.position(), fragment.length());
        }
        for (auto [position, length] : code) {
            QTextCursor cursor(&document);
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            QTextCharFormat smaller;
            smaller.setFontPointSize(kBodyPoints - 1);
            cursor.mergeCharFormat(smaller);
        }
    }
    std::vector<QTextFrame*> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        for (QTextFrame* child : frame->childFrames()) frames.push_back(child);
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table) continue;
        QTextTableFormat format = table->format();
        format.setBorderCollapse(true);
        format.setBorder(1);
        format.setBorderBrush(QColor(0x88, 0x88, 0x88));
        format.setCellSpacing(0);
        format.setCellPadding(points(3));
        format.setTopMargin(points(4));
        format.setBottomMargin(points(6));
        // A table that runs onto the next page shows its headings there again.
        format.setHeaderRowCount(1);
        // Padding on both sides and a rule, in the PDF's pixels, and a character's room to spare
        // for what the layout takes off the table's width before it shares it out.
        const qreal padding = (2 * format.cellPadding() + format.border()) * kDpi / kFormatDpi +
                              QFontMetricsF(document.defaultFont(), &device).averageCharWidth();
        format.setColumnWidthConstraints(columnWidths(*table, device, lineWidth, padding));
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
        // The heading row on a light grey, as a printed table has it.
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setBackground(QColor(0xEE, 0xEE, 0xEE));
            cell.setFormat(cellFormat);
        }
    }
}

struct Picture {
    int block;
    int position;
    QTextImageFormat format;
    QSizeF size;  // as printed
};

// Every picture at the printed share of its size. Pictures of one paragraph stand side by side
// (the English and the Italian window), so together they are narrowed to the text width, as a
// single picture is. False when a picture cannot be read, which would otherwise leave a silent
// hole in the manual.
bool fitPictures(QTextDocument& document, const QDir& base, qreal textWidthPx) {
    std::vector<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.push_back(
                    {block.blockNumber(), fragment.position(), fragment.charFormat().toImageFormat(), {}});
        }
    bool ok = true;
    for (Picture& picture : pictures) {
        const QString path = base.filePath(QUrl(picture.format.name()).path());
        const QImage image(path);
        if (image.isNull()) {
            std::fprintf(stderr, "render_manual: cannot read the picture %s\n", qPrintable(path));
            ok = false;
            continue;
        }
        picture.size = QSizeF(image.size()) * kPictureScale;
    }
    if (!ok) return false;
    constexpr qreal kGap = 12;  // room for the blank between two pictures of a row
    for (std::size_t first = 0; first < pictures.size();) {
        std::size_t end = first;
        qreal rowWidth = 0;
        while (end < pictures.size() && pictures[end].block == pictures[first].block)
            rowWidth += pictures[end++].size.width() + kGap;
        const qreal shrink = std::min<qreal>(1, textWidthPx / rowWidth);
        for (std::size_t i = first; i < end; ++i) {
            Picture& picture = pictures[i];
            picture.format.setWidth(picture.size.width() * shrink);
            picture.format.setHeight(picture.size.height() * shrink);
            QTextCursor cursor(&document);
            cursor.setPosition(picture.position);
            cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(picture.format);
        }
        first = end;
    }
    return true;
}

// A heading left alone at the foot of a page, its text beginning on the next, starts that page
// instead. Moving one heading can leave the one above it alone in turn, so this runs until
// nothing moves; a heading right below a moved one goes along with it.
void keepHeadingsWithText(QTextDocument& document, const QSizeF& page) {
    const qreal pageHeight = page.height();
    auto pageOf = [pageHeight](qreal y) { return static_cast<int>(y / pageHeight); };
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Each move settles one heading; the bound only guards against a layout that never settles.
    for (int moves = 0, limit = document.blockCount(); moves < limit; ++moves) {
        bool moved = false;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            const QTextBlock next = block.next();
            if (format.headingLevel() == 0 || !next.isValid() ||
                format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                continue;
            const QRectF heading = layout->blockBoundingRect(block);
            // Where the first line of what follows ends: a picture is one tall line.
            const QRectF text = layout->blockBoundingRect(next);
            const QTextLine first = next.layout() ? next.layout()->lineAt(0) : QTextLine();
            const qreal firstEnd = first.isValid() ? text.top() + first.y() + first.height() : text.bottom();
            if (pageOf(firstEnd - 1) <= pageOf(heading.top() + 1)) continue;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
            // A heading that follows now goes along with this one rather than on a page of its own.
            QTextBlockFormat following = next.blockFormat();
            if (following.headingLevel() > 0 &&
                following.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
                following.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
                QTextCursor(next).setBlockFormat(following);
            }
            // The whole document is laid out again: a change of one block's format alone leaves
            // the layout of what follows it stale.
            document.setPageSize(page);
            moved = true;
            break;
        }
        if (!moved) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_manual manual.md output.pdf\n");
        return 2;
    }
    // No window is shown: the offscreen platform needs no display at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir base = QFileInfo(sourcePath).absoluteDir();

    const QString target = QString::fromLocal8Bit(argv[2]);
    // QSaveFile writes beside the target and renames on commit: a failed render keeps the old manual.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "render_manual: cannot write %s\n", argv[2]);
        return 1;
    }
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(QStringLiteral("Tovikset user manual"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 18, 20, 14), QPageLayout::Millimeter));
        pdf.setResolution(kDpi);

        QTextDocument document;
        // Laid out in the PDF's own units, so point sizes come out at their printed size.
        document.documentLayout()->setPaintDevice(&pdf);
        QFont body = document.defaultFont();
        body.setPointSizeF(kBodyPoints);
        document.setDefaultFont(body);
        document.setBaseUrl(QUrl::fromLocalFile(base.absolutePath() + QLatin1Char('/')));
        document.setMarkdown(QString::fromUtf8(source.readAll()));
        const QRectF paper = pdf.pageLayout().paintRectPixels(kDpi);
        polish(document, pdf, paper.width());

        const qreal footer = kFooterMm / 25.4 * kDpi;
        const QSizeF page(paper.width(), paper.height() - footer);
        if (!fitPictures(document, base, page.width() * kFormatDpi / kDpi)) return 1;
        document.setPageSize(page);
        keepHeadingsWithText(document, page);

        QPainter painter(&pdf);
        QFont small = body;
        small.setPointSizeF(8);
        const int pages = document.pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0) pdf.newPage();
            painter.save();
            painter.translate(0, -i * page.height());
            document.drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
            painter.restore();
            painter.setFont(small);
            painter.drawText(QRectF(0, page.height(), page.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("Tovikset user manual \u2013 %1 / %2").arg(i + 1).arg(pages));
        }
    }
    if (!out.commit()) {
        std::fprintf(stderr, "render_manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
