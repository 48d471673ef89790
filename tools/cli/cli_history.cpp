#include "tools/cli/cli_history.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "mbus/telegram_json.h"

namespace cli {

namespace {

void appendNumber(std::string& out, const std::optional<double>& n) {
    if (!n || !std::isfinite(*n)) {
        out += "null";
        return;
    }
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, *n).ptr);
}

void appendField(std::string& out, const char* name, std::string_view text) {
    out += '"';
    out += name;
    out += "\": ";
    out += mbus::jsonString(text);
}

void appendField(std::string& out, const char* name, std::uint64_t n) {
    out += '"';
    out += name;
    out += "\": ";
    out += std::to_string(n);
}

}  // namespace

std::string readingJson(const history::Reading& r) {
    std::string out = "{";
    appendField(out, "id", r.id);
    out += ", ";
    appendField(out, "manufacturer", r.manufacturer);
    out += ", ";
    appendField(out, "medium", r.medium);
    out += ", ";
    appendField(out, "time", history::utcText(r.timeMs));
    out += ", ";
    appendField(out, "value", r.value);
    out += ", ";
    appendField(out, "unit", r.unit);
    out += ", ";
    appendField(out, "status", r.status);
    out += ", \"number\": ";
    appendNumber(out, r.number);
    out += ", ";
    appendField(out, "link", r.link);
    out += ", \"address\": " + std::to_string(r.address) + ", \"records\": [";
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        const history::RecordValue& v = r.records[i];
        out += i ? ", {" : "{";
        appendField(out, "function", v.function);
        out += ", ";
        appendField(out, "storage", v.storage);
        out += ", ";
        appendField(out, "tariff", v.tariff);
        out += ", ";
        appendField(out, "subunit", v.subunit);
        out += ", ";
        appendField(out, "unit", v.unit);
        out += ", ";
        appendField(out, "quantity", v.quantity);
        out += ", \"number\": ";
        appendNumber(out, v.number);
        out += ", ";
        appendField(out, "text", v.text);
        out += '}';
    }
    out += "]}";
    return out;
}

HistoryRecorder::HistoryRecorder(const std::string& path, common::EventLog& log)
    : log_(log), writer_(path, [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
      }) {}

void HistoryRecorder::deliverLines() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        lines.swap(lines_);
    }
    for (std::string& line : lines) log_.append(std::move(line));
}

void HistoryRecorder::finish() {
    writer_.flush();
    deliverLines();
}

int printHistory(const Options& o, Output& out) {
    const auto db = history::Database::open(*o.db, [&out](const std::string& line) { out.logLine(line); });
    if (!db) {
        out.message("tovikset-cli: the readings history " + *o.db + " cannot be read");
        return 1;
    }
    db->forEachSince(o.id, o.sinceMs.value_or(std::numeric_limits<std::int64_t>::min()),
                     [&out](const history::Reading& r) { out.result(readingJson(r)); });
    return 0;
}

}  // namespace cli
