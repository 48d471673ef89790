/*
 * Readings leave here as JSON lines or go into the database through a background writer.
 * printHistory() opens the database, and its callback turns the stored readings into text with
 * readingJson() and hands them to the output. HistoryRecorder works the other way: the writer's
 * thread puts its messages into a list guarded by a mutex, and the command's thread moves them
 * into the event log with deliverLines(). finish() has to come after the last add(), since it
 * waits for the writer before it collects the messages.
 */
#include "tools/cli/cli_history.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "mbus/telegram_json.h"

namespace cli {

namespace {

// One JSON object, written field by field; the separators come by themselves.
class JsonObject {
public:
    // The braces follow the object's lifetime: the closing one is written by the destructor, so
    // the string must outlive the object and nothing may be appended after it until the scope
    // ends.
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    ~JsonObject() { out_ += '}'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    void text(const char* name, std::string_view value) {
        key(name);
        out_ += mbus::jsonString(value);
    }
    template <class Integer>
    void integer(const char* name, Integer value) {
        key(name);
        out_ += std::to_string(value);
    }
    void number(const char* name, const std::optional<double>& value) {
        key(name);
        // JSON has no way to write NaN or infinity, so they become null like a missing value.
        if (!value || !std::isfinite(*value)) {
            out_ += "null";
            return;
        }
        // The shortest form that reads back as the same double takes at most 24 characters, so 32
        // are enough and the result needs no error check. Unlike printf, to_chars ignores the
        // locale, so the decimal point stays a point.
        char digits[32];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, *value).ptr);
    }
    // The field's name; its value is written next by the caller.
    std::string& field(const char* name) {
        key(name);
        return out_;
    }

private:
    // The name is written without escaping, so it must be a plain literal without quotes or
    // backslashes.
    void key(const char* name) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\": ";
    }

    std::string& out_;
    bool first_ = true;
};

}  // namespace

std::string readingJson(const history::Reading& r) {
    std::string out;
    {
        // This inner block makes the destructor add the last brace before the return; otherwise
        // the string could be moved out without it.
        JsonObject o(out);
        o.text("id", r.id);
        o.text("manufacturer", r.manufacturer);
        o.text("medium", r.medium);
        o.text("time", history::utcText(r.timeMs));
        o.text("value", r.value);
        o.text("unit", r.unit);
        o.text("status", r.status);
        o.number("number", r.number);
        o.text("link", r.link);
        o.integer("address", r.address);
        // This is the output string itself, not a copy, so the array grows in place inside the
        // outer object.
        std::string& records = o.field("records");
        records += '[';
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            const history::RecordValue& v = r.records[i];
            if (i > 0) records += ", ";
            // Destroyed at the end of each pass, which closes its brace before the next comma: two
            // records give [{...}, {...}] and none give [].
            JsonObject record(records);
            record.integer("function", v.function);
            record.integer("storage", v.storage);
            record.integer("tariff", v.tariff);
            record.integer("subunit", v.subunit);
            record.text("unit", v.unit);
            record.text("quantity", v.quantity);
            record.number("number", v.number);
            record.text("text", v.text);
        }
        records += ']';
    }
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
        // The lock is held only for the swap, so the writer's thread does not wait while the log
        // takes the lines.
        std::lock_guard lock(mutex_);
        lines.swap(lines_);
    }
    for (std::string& line : lines) log_.append(std::move(line));
}

void HistoryRecorder::finish() {
    // Flushing first matters: messages made while the last readings are stored would otherwise
    // stay behind in the list.
    writer_.flush();
    deliverLines();
}

int printHistory(const Options& o, Output& out) {
    // The path must be set; parseCommandLine() refuses the history command without --db.
    const auto db = history::Database::open(*o.db, [&out](const std::string& line) { out.logLine(line); });
    if (!db) {
        out.message("tovikset-cli: the readings history " + *o.db + " cannot be read");
        return 1;
    }
    // Without --since the smallest possible time is the limit, so no reading is too old.
    db->forEachSince(o.id, o.sinceMs.value_or(std::numeric_limits<std::int64_t>::min()),
                     [&out](const history::Reading& r) { out.result(readingJson(r)); });
    return 0;
}

}  // namespace cli
