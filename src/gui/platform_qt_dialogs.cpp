/*
 * Turns the platform's requests for message boxes, file choices and printing into Qt dialogs and
 * QPainter calls, and Qt's results back into platform values. Each dialog is modal: the call
 * returns once the user has answered, and a cancelled file choice comes back as nullopt. A print
 * job runs from beginDoc through drawText and newPage to endDoc. The active painter marks the job
 * as open, and drawing or turning the page without one throws.
 */
#include "gui/platform_qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPrintDialog>
#include <QStringList>
#include <stdexcept>

namespace gui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QMessageBox::Icon qtIcon(platform::Icon icon) {
    switch (icon) {
        case platform::Icon::Information:
            return QMessageBox::Information;
        case platform::Icon::Warning:
            return QMessageBox::Warning;
        case platform::Icon::Error:
            return QMessageBox::Critical;
        case platform::Icon::Question:
            return QMessageBox::Question;
        case platform::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(platform::Buttons buttons) {
    switch (buttons) {
        case platform::Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case platform::Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case platform::Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case platform::Buttons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

// A box closed without a choice gives the answer a user would expect of Escape.
platform::Answer fromQt(int result, platform::Buttons buttons) {
    switch (result) {
        case QMessageBox::Yes:
            return platform::Answer::Yes;
        case QMessageBox::No:
            return platform::Answer::No;
        case QMessageBox::Ok:
            return platform::Answer::Ok;
        case QMessageBox::Cancel:
            return platform::Answer::Cancel;
        default:
            break;
    }
    // Reached when the result is none of the four buttons. The fallback is a button the box really
    // showed: No for YesNo, Ok for a lone Ok, and Cancel for the two sets that contain it.
    switch (buttons) {
        case platform::Buttons::YesNo:
            return platform::Answer::No;
        case platform::Buttons::Ok:
            return platform::Answer::Ok;
        default:
            return platform::Answer::Cancel;
    }
}

}  // namespace

// Rewrites "description|patterns" pairs as Qt name filters. "PDF files
// (*.pdf)|*.pdf|Logs|*.txt;*.log" becomes "PDF files (*.pdf);;Logs (*.txt *.log)".
QString qtFileFilter(const std::string& filter) {
    QStringList parts = qs(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        // The description often repeats the pattern in brackets; Qt takes the patterns from there.
        if (qsizetype open = name.lastIndexOf('('); open > 0 && name.endsWith(')'))
            name = name.left(open).trimmed();
        QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        // Without patterns the description stands alone, and without a description the patterns
        // do, so no empty brackets are produced.
        if (patterns.isEmpty())
            out << name;
        else
            out << (name.isEmpty() ? patterns : name + " (" + patterns + ")");
    }
    // A filter with no bar at all, such as "*.txt", makes no pair and is passed on as it is. A
    // leftover description after complete pairs is dropped.
    if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty() && out.isEmpty())
        out << parts.back().trimmed();
    return out.join(";;");
}

// Prefers the named form while it is visible, then the active window. The result may be null,
// which leaves the dialog without a parent.
QWidget* QtDialogs::owner(const std::string& formName) const {
    if (ownerLookup_ && !formName.empty())
        if (QWidget* w = ownerLookup_(formName); w && w->isVisible()) return w;
    return QApplication::activeWindow();
}

platform::Answer QtDialogs::messageBox(const platform::MessageBox& box) {
    QMessageBox message(qtIcon(box.icon), qs(box.caption), qs(box.text), qtButtons(box.buttons),
                        owner(box.owner));
    // exec runs a nested event loop, so timers and sockets keep firing while the caller waits
    // here.
    return fromQt(message.exec(), box.buttons);
}

std::optional<std::string> QtDialogs::runFileDialog(const platform::FileDialog& dialog, bool save) {
    QFileDialog files(owner(dialog.owner), qs(dialog.title));
    files.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    files.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!dialog.filter.empty()) files.setNameFilter(qtFileFilter(dialog.filter));
    if (!dialog.defaultExt.empty()) {
        // Both ".csv" and "csv" give the suffix "csv".
        std::string ext = dialog.defaultExt.front() == '.' ? dialog.defaultExt.substr(1) : dialog.defaultExt;
        files.setDefaultSuffix(qs(ext));
    }
    if (!dialog.folder.empty()) files.setDirectory(qs(dialog.folder));
    // Comes after the folder on purpose: an absolute proposed name replaces that folder with its
    // own, while a relative one keeps it. The directory part of a relative name is not used.
    if (!dialog.fileName.empty()) {
        QFileInfo proposed(qs(dialog.fileName));
        if (proposed.isAbsolute()) files.setDirectory(proposed.absolutePath());
        files.selectFile(proposed.fileName());
    }
    if (files.exec() != QDialog::Accepted) return std::nullopt;
    QStringList chosen = files.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

std::optional<std::string> QtDialogs::openFile(const platform::FileDialog& dialog) {
    return runFileDialog(dialog, false);
}

std::optional<std::string> QtDialogs::saveFile(const platform::FileDialog& dialog) {
    return runFileDialog(dialog, true);
}

bool QtDialogs::printSetup() {
    // A PDF job (tests, no printer) has nothing to choose.
    if (printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty()) return true;
    // Accepting the dialog stores the choices in printer_, where the next beginDoc finds them.
    QPrintDialog dialog(&printer_, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

// ---- printer

void QtPrinter::printToPdf(const std::string& path) {
    // Set explicitly, since Qt derives the PDF format from the file name just when it ends in
    // ".pdf".
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(qs(path));
}

void QtPrinter::beginDoc() {
    // A job left open is closed first, because an active QPainter refuses to begin again. The page
    // count stays 0 if begin fails and becomes 1 on success, as the painter starts on a first
    // page.
    if (painter_.isActive()) painter_.end();
    pages_ = 0;
    if (!painter_.begin(&printer_)) throw std::runtime_error("Printer is not available");
    pages_ = 1;
}

// Width of the printable area inside the margins, in device pixels at the printer's resolution,
// the same unit drawText takes.
int QtPrinter::pageWidth() const {
    return printer_.pageLayout().paintRectPixels(printer_.resolution()).width();
}

int QtPrinter::pageHeight() const {
    return printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
}

// As the canvas did: the font's line height, whatever the text.
int QtPrinter::textHeight(const std::string&) const {
    // Between jobs the painter has no device to measure on, so the default font is measured for
    // the printer instead.
    return painter_.isActive() ? painter_.fontMetrics().height() : QFontMetrics(QFont(), &printer_).height();
}

int QtPrinter::textWidth(const std::string& text) const {
    return painter_.isActive() ? painter_.fontMetrics().horizontalAdvance(qs(text))
                               : QFontMetrics(QFont(), &printer_).horizontalAdvance(qs(text));
}

void QtPrinter::drawText(int x, int y, const std::string& text) {
    if (!painter_.isActive()) throw std::runtime_error("Printer is not printing");
    // The canvas places text by its top-left corner.
    painter_.drawText(x, y + painter_.fontMetrics().ascent(), qs(text));
}

void QtPrinter::newPage() {
    if (!painter_.isActive()) throw std::runtime_error("Printer is not printing");
    // The painter stays active across pages. The count goes up after the printer has accepted the
    // page, so a failure leaves it unchanged.
    if (!printer_.newPage()) throw std::runtime_error("Printer can not begin a new page");
    ++pages_;
}

// Ending the painter completes the job. Without an open job this does nothing, and pages_ keeps
// its value until the next beginDoc.
void QtPrinter::endDoc() {
    if (painter_.isActive()) painter_.end();
}

}  // namespace gui
