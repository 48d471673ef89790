#pragma once
// A printer that records the calls of each print job, and a shell that records what it opened.
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sim {

struct PrintCall {
    enum class Kind { BeginDoc, DrawText, NewPage, EndDoc };
    Kind kind = Kind::BeginDoc;
    int x = 0, y = 0;
    std::string text;
    bool operator==(const PrintCall&) const = default;
};

class VirtualPrinter : public platform::Printer {
public:
    void beginDoc() override;
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    int textHeight(const std::string&) const override { return textHeight_; }
    // Every byte is as wide as the others: widths are counted in characters.
    int textWidth(const std::string& text) const override {
        return charWidth_ * static_cast<int>(text.size());
    }
    void drawText(int x, int y, const std::string& text) override;
    void newPage() override;
    void endDoc() override;

    void setPageSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void setTextHeight(int height) { textHeight_ = height; }
    void setCharWidth(int width) { charWidth_ = width; }

    const std::vector<PrintCall>& calls() const { return calls_; }
    // The texts drawn, page by page, of every job so far.
    std::vector<std::vector<std::string>> pages() const;
    int documents() const { return documents_; }
    void clear() { calls_.clear(); }

private:
    std::vector<PrintCall> calls_;
    int width_ = 4960, height_ = 7016, textHeight_ = 50, charWidth_ = 25;
    int documents_ = 0;
};

class RecordingShell : public platform::Shell {
public:
    void openDocument(const std::string& path, OpenFailed failed) override {
        opened_.push_back(path);
        if (!refusal_.empty() && failed) failed(refusal_);
    }
    const std::vector<std::string>& opened() const { return opened_; }
    // Every later document fails to open with this reason, as on a desktop without a viewer.
    void refuseOpening(std::string reason) { refusal_ = std::move(reason); }

private:
    std::vector<std::string> opened_;
    std::string refusal_;
};

}  // namespace sim
