/*
 * Appends each printer call to one list in call order, from which pages() later rebuilds the
 * pages; coordinates are kept in the list but left out there.
 */
#include "sim/world/virtual_printer.h"

namespace sim {

void VirtualPrinter::beginDoc() {
    calls_.push_back({PrintCall::Kind::BeginDoc, 0, 0, {}});
    ++documents_;
}

void VirtualPrinter::drawText(int x, int y, const std::string& text) {
    calls_.push_back({PrintCall::Kind::DrawText, x, y, text});
}

void VirtualPrinter::newPage() {
    calls_.push_back({PrintCall::Kind::NewPage, 0, 0, {}});
}

void VirtualPrinter::endDoc() {
    calls_.push_back({PrintCall::Kind::EndDoc, 0, 0, {}});
}

// BeginDoc, a, NewPage, b gives two pages of one text; a page without text stays as an empty list.
std::vector<std::vector<std::string>> VirtualPrinter::pages() const {
    std::vector<std::vector<std::string>> pages;
    for (const auto& call : calls_) {
        switch (call.kind) {
            case PrintCall::Kind::BeginDoc:
            case PrintCall::Kind::NewPage:
                pages.emplace_back();
                break;
            case PrintCall::Kind::DrawText:
                // Text drawn before any BeginDoc still gets a page.
                if (pages.empty()) pages.emplace_back();
                pages.back().push_back(call.text);
                break;
            case PrintCall::Kind::EndDoc:
                break;
        }
    }
    return pages;
}

}  // namespace sim
