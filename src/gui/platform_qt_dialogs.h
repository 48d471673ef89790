#pragma once
// Message boxes, file and print dialogs, and the printer canvas on Qt.
#include <QPainter>
#include <QPrinter>
#include <functional>
#include <string>

#include "platform/dialogs.h"
#include "platform/platform.h"

class QWidget;

namespace gui {

// "Text Files (*.txt)|*.txt|All (*.*)|*.*" -> "Text Files (*.txt);;All (*.*)".
QString qtFileFilter(const std::string& filter);

class QtDialogs : public platform::Dialogs {
public:
    explicit QtDialogs(QPrinter& printer) : printer_(printer) {}

    // Finds the window of a form by name, so a box is owned by the window that asked for it.
    using OwnerLookup = std::function<QWidget*(const std::string& formName)>;
    void setOwnerLookup(OwnerLookup lookup) { ownerLookup_ = std::move(lookup); }

    platform::Answer messageBox(const platform::MessageBox& box) override;
    std::optional<std::string> openFile(const platform::FileDialog& dialog) override;
    std::optional<std::string> saveFile(const platform::FileDialog& dialog) override;
    bool printSetup() override;

private:
    QWidget* owner(const std::string& formName) const;
    std::optional<std::string> runFileDialog(const platform::FileDialog& dialog, bool save);
    QPrinter& printer_;
    OwnerLookup ownerLookup_;
};

// One print job at a time on the shared printer; coordinates are printer pixels.
class QtPrinter : public platform::Printer {
public:
    explicit QtPrinter(QPrinter& printer) : printer_(printer) {}
    // Prints into a PDF file instead of the chosen printer (tests, or a printer-less machine).
    void printToPdf(const std::string& path);

    void beginDoc() override;
    int pageWidth() const override;
    int pageHeight() const override;
    int textHeight(const std::string& text) const override;
    int textWidth(const std::string& text) const override;
    void drawText(int x, int y, const std::string& text) override;
    void newPage() override;
    void endDoc() override;
    int pagesPrinted() const { return pages_; }

private:
    QPrinter& printer_;
    QPainter painter_;
    int pages_ = 0;
};

}  // namespace gui
