#pragma once
// What the "Get Readings" page shows of a readings database, without a window: the meters, the
// chosen meter's readings as rows a data grid asks for in blocks, the series it holds and their
// points. The page shows it; the benchmark opens it on a large database the same way.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "ui/data_grid.h"

namespace app {

// The page's columns.
enum HistoryMeterColumn {
    kMeterColId,
    kMeterColManufacturer,
    kMeterColMedium,
    kMeterColReadings,
    kMeterColLast
};
enum HistoryReadingColumn {
    kReadingColTime,
    kReadingColValue,
    kReadingColUnit,
    kReadingColStatus,
    kReadingColLink,
    kReadingColAddress
};

class HistoryModel {
public:
    // How a stored time is shown: local date and time.
    using TimeText = std::function<std::string(std::int64_t utcMs)>;
    HistoryModel(history::Database& db, TimeText timeText);
    HistoryModel(const HistoryModel&) = delete;
    HistoryModel& operator=(const HistoryModel&) = delete;

    // The meters, read again.
    void loadMeters();
    const std::vector<history::MeterSummary>& meters() const { return meters_; }
    std::optional<std::size_t> meterIndex(const std::string& id) const;
    ui::RowSource& meterRows() { return meterRows_; }

    // The meter whose readings are shown (empty: none); its series are read again.
    void choose(const std::string& id);
    const std::string& chosen() const { return chosen_; }
    // Its readings, newest first: time, value, unit, status, link, address.
    ui::RowSource& readingRows() { return readingRows_; }
    const std::vector<history::Series>& series() const { return series_; }

    // The points of one series between two times, thinned to about maxPoints.
    static constexpr std::int64_t kAllTime = std::numeric_limits<std::int64_t>::max();
    std::vector<history::Point> points(std::size_t series, std::int64_t fromMs = -kAllTime,
                                       std::int64_t toMs = kAllTime, int maxPoints = kPlotPoints) const;
    // A plot wider than a screen has no use for more.
    static constexpr int kPlotPoints = 2000;
    // What the value axis of a series is titled: its unit, or for the table's Value that of the
    // newest of the last kUnitReadings readings with a value, when the series names none.
    std::string unitOf(std::size_t series) const;
    static constexpr int kUnitReadings = 20;
    // The chosen meter's last reading (0 without one).
    std::int64_t lastMs() const;

    // One reading as the readings table shows it (the export writes the same cells).
    std::vector<std::string> readingCells(const history::Reading& reading) const;

private:
    class MeterRows : public ui::RowSource {
    public:
        explicit MeterRows(HistoryModel& model) : model_(model) {}
        std::int64_t rowCount() override { return static_cast<std::int64_t>(model_.meters_.size()); }
        std::vector<std::vector<std::string>> rows(std::int64_t first, int count) override;

    private:
        HistoryModel& model_;
    };
    class ReadingRows : public ui::RowSource {
    public:
        explicit ReadingRows(HistoryModel& model) : model_(model) {}
        std::int64_t rowCount() override;
        std::vector<std::vector<std::string>> rows(std::int64_t first, int count) override;

    private:
        HistoryModel& model_;
    };

    history::Database& db_;
    TimeText timeText_;
    std::vector<history::MeterSummary> meters_;
    std::string chosen_;
    std::vector<history::Series> series_;
    MeterRows meterRows_{*this};
    ReadingRows readingRows_{*this};
};

}  // namespace app
