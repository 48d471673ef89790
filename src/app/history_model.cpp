/*
 * Serves a readings database to grids and a chart as text rows, series and points. The meter list
 * and the chosen meter's series are held in memory until loadMeters or choose runs again, while
 * readings and points are queried on each call. Both row sources read the model's current choice,
 * so a grid must be reloaded after either call.
 */
#include "app/history_model.h"

#include <algorithm>

namespace app {

HistoryModel::HistoryModel(history::Database& db, TimeText timeText)
    : db_(db), timeText_(std::move(timeText)) {}

void HistoryModel::loadMeters() {
    meters_ = db_.meters();
}

std::optional<std::size_t> HistoryModel::meterIndex(const std::string& id) const {
    for (std::size_t i = 0; i < meters_.size(); ++i)
        if (meters_[i].id == id) return i;
    return std::nullopt;
}

// An empty id drops the series without a query. The id is not checked against the loaded meters.
void HistoryModel::choose(const std::string& id) {
    chosen_ = id;
    series_ = id.empty() ? std::vector<history::Series>{} : db_.series(id);
}

std::vector<history::Point> HistoryModel::points(std::size_t series, std::int64_t fromMs, std::int64_t toMs,
                                                 int maxPoints) const {
    if (chosen_.empty() || series >= series_.size()) return {};
    return db_.points(chosen_, series_[series], fromMs, toMs, maxPoints);
}

std::string HistoryModel::unitOf(std::size_t series) const {
    if (chosen_.empty() || series >= series_.size()) return {};
    const auto& s = series_[series];
    // A series other than the table's Value returns here even with an empty unit, so only that one
    // goes on to search the readings.
    if (!s.unit.empty() || !s.tableValue) return s.unit;
    // The newest readings that have a value say it; a reply without one names no unit.
    for (const auto& r : db_.readings(chosen_, 0, kUnitReadings))
        if (r.number && !r.unit.empty()) return r.unit;
    return {};
}

std::int64_t HistoryModel::lastMs() const {
    // Looks in the loaded list, so the result is as old as the last loadMeters.
    auto at = meterIndex(chosen_);
    return at ? meters_[*at].lastMs : 0;
}

std::vector<std::string> HistoryModel::readingCells(const history::Reading& r) const {
    // Sized by the last enumerator: a column added after it must replace it here.
    std::vector<std::string> cells(kReadingColAddress + 1);
    cells[kReadingColTime] = timeText_(r.timeMs);
    cells[kReadingColValue] = r.value;
    cells[kReadingColUnit] = r.unit;
    cells[kReadingColStatus] = r.status;
    cells[kReadingColLink] = r.link;
    // A negative address leaves the cell blank; 0 is printed.
    cells[kReadingColAddress] = r.address >= 0 ? std::to_string(r.address) : std::string();
    return cells;
}

std::vector<std::vector<std::string>> HistoryModel::MeterRows::rows(std::int64_t first, int count) {
    std::vector<std::vector<std::string>> out;
    const auto& meters = model_.meters_;
    // Clips the block to the list: with 10 meters, first 8 and count 5 give rows 8 and 9.
    const auto end = std::min<std::int64_t>(static_cast<std::int64_t>(meters.size()), first + count);
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
        const auto& m = meters[static_cast<std::size_t>(i)];
        std::vector<std::string> cells(kMeterColLast + 1);
        cells[kMeterColId] = m.id;
        cells[kMeterColManufacturer] = m.manufacturer;
        cells[kMeterColMedium] = m.medium;
        cells[kMeterColReadings] = std::to_string(m.readings);
        cells[kMeterColLast] = m.readings > 0 ? model_.timeText_(m.lastMs) : std::string();
        out.push_back(std::move(cells));
    }
    return out;
}

std::int64_t HistoryModel::ReadingRows::rowCount() {
    return model_.chosen_.empty() ? 0 : model_.db_.readingCount(model_.chosen_);
}

std::vector<std::vector<std::string>> HistoryModel::ReadingRows::rows(std::int64_t first, int count) {
    std::vector<std::vector<std::string>> out;
    if (model_.chosen_.empty()) return out;
    for (const auto& r : model_.db_.readings(model_.chosen_, first, count))
        out.push_back(model_.readingCells(r));
    return out;
}

}  // namespace app
