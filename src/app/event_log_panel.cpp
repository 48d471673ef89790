#include "app/event_log_panel.h"

#include "app/status_report.h"
#include "common/replace_file.h"

namespace app {

namespace {

// A line in the 8-bit form of the saved log: UTF-8 texts whose characters all fit in Latin-1
// become Latin-1; any other byte string is kept as it is.
std::string eightBit(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // 110000xx 10xxxxxx: the code points 0x80 to 0xFF.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < line.size() &&
            (static_cast<unsigned char>(line[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(line[i + 1]) & 0x3F));
            ++i;
            continue;
        }
        return line;
    }
    return out;
}

}  // namespace

std::vector<std::string> printedLines(const std::string& line, int width,
                                      const std::function<int(const std::string&)>& measure) {
    if (width <= 0 || measure(line) <= width) return {line};
    std::vector<std::string> out;
    const std::size_t n = line.size();
    std::size_t start = 0;
    while (start < n) {
        // The longest piece from `start` that fits, found by halving; at least one character.
        std::size_t low = start + 1, high = n;
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (measure(line.substr(start, mid - start)) <= width)
                low = mid;
            else
                high = mid - 1;
        }
        std::size_t end = low;
        // A blank ends its piece (even past the edge: it shows nothing), so each row but the
        // last ends with the blank it broke at and the rows add up to the line.
        if (end < n && line[end] == ' ') {
            ++end;
        } else if (end < n) {
            const std::size_t blank = line.rfind(' ', end - 1);
            if (blank != std::string::npos && blank > start) {
                end = blank + 1;
            } else {
                // One word wider than the page: cut it, but not inside a UTF-8 character.
                while (end > start + 1 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
            }
        }
        out.push_back(line.substr(start, end - start));
        start = end;
    }
    return out;
}

std::string savedLogText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += eightBit(line);
        text += "\r\n";
    }
    return text;
}

EventLogPanel::EventLogPanel(platform::Platform& platform, forms::MainForm& form, MainWindowState& state)
    : platform_(platform), form_(form), state_(state) {
    form_.BitBtn5.onClick = [this] { BitBtn5Click(); };
    form_.BitBtn6.onClick = [this] { BitBtn6Click(); };
    form_.BitBtn7.onClick = [this] { BitBtn7Click(); };
}

void EventLogPanel::BitBtn5Click() { form_.Memo_current.clear(); }

void EventLogPanel::BitBtn6Click() {
    SaveDlg_log.folder = state_.dataFolder;
    SaveDlg_log.fileName = state_.dataFolder + "log.txt";
    auto chosen = platform_.dialogs().saveFile(SaveDlg_log);
    if (!chosen || chosen->empty()) return;
    try {
        // Written beside the target and renamed over it, so a failed save keeps the old file whole.
        const auto& lines = form_.Memo_current.lines();
        common::replaceFile(*chosen, savedLogText(lines));
        reportDone(form_, kLinesWritten, static_cast<long long>(lines.size()), *chosen);
    } catch (const common::ReplaceFileError&) {
        form_.Memo_current.append("Can not write file, no rights...");
    }
}

void EventLogPanel::BitBtn7Click() {
    if (!platform_.dialogs().printSetup()) return;
    auto& printer = platform_.printer();
    // The lines as they are now: nothing appended while printing moves the pages.
    const std::vector<std::string> logLines = form_.Memo_current.lines();
    // Every page's header carries the date and time at which that page was begun.
    auto header = [this] {
        const auto now = platform_.clock().now();
        return "Print of log file " + platform_.locale().shortDate(now) + ", " + platform_.locale().longTime(now);
    };

    printer.beginDoc();
    try {
        // Pixels per millimetre of an A4 page.
        const int unitX = printer.pageWidth() / 210;
        const int unitY = printer.pageHeight() / 297;
        const int left = 22 * unitX;
        // A line too long for the page goes on in the next printed lines, each one a row of its
        // page, so nothing of a telegram is cut off at the paper's edge.
        const int width = printer.pageWidth() - 2 * left;
        std::vector<std::string> rows;
        for (const auto& line : logLines)
            for (auto& piece :
                 printedLines(line, width, [&](const std::string& t) { return printer.textWidth(t); }))
                rows.push_back(std::move(piece));
        const std::vector<std::string>& lines = rows;
        printer.drawText(left, 20 * unitY, header());
        std::size_t pageStart = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int row = static_cast<int>(i - pageStart);
            printer.drawText(left, 30 * unitY + row * 2 * printer.textHeight(lines[i]), lines[i]);
            // A page is begun only for a line that follows, never for the header alone.
            if (i > 0 && i % kLinesPerPage == 0 && i + 1 < lines.size()) {
                printer.newPage();
                printer.drawText(left, 20 * unitY, header());
                pageStart = i;
            }
        }
    } catch (...) {
        printer.endDoc();
        throw;
    }
    printer.endDoc();
}

}  // namespace app
