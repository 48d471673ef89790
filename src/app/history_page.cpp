#include "app/history_page.h"

#include <cctype>
#include <limits>
#include <span>

#include "app/languages.h"
#include "app/status_report.h"
#include "common/replace_file.h"
#include "operations/link_name.h"
#include "operations/meter_csv.h"

namespace app {

namespace {

std::vector<std::string> headings(std::span<const CaptionRow> rows, bool italian) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.emplace_back(italian ? row.italian : row.english);
    return out;
}

// "Volume [m^3]", "Energy, tariff 1 [Wh]", "Volume, maximum, storage 2 [m^3]": what sets a
// record apart from the meter's other records.
std::string seriesLabel(const history::Series& s, bool italian) {
    std::string label;
    if (s.tableValue) {
        label = std::string(text(Text::SeriesValue, italian));
    } else {
        label = s.quantity.empty() ? std::string(text(Text::SeriesRecord, italian)) : s.quantity;
        // Function 0, the instantaneous value, is what a record is unless it says otherwise.
        constexpr Text kFunctions[] = {Text::SeriesMaximum, Text::SeriesMinimum, Text::SeriesError};
        if (s.function >= 1 && s.function <= 3)
            label += ", " + std::string(text(kFunctions[s.function - 1], italian));
        if (s.storage > 0)
            label += ", " + std::string(text(Text::SeriesStorage, italian)) + std::to_string(s.storage);
        if (s.tariff > 0)
            label += ", " + std::string(text(Text::SeriesTariff, italian)) + std::to_string(s.tariff);
        if (s.subunit > 0)
            label += ", " + std::string(text(Text::SeriesSubunit, italian)) + std::to_string(s.subunit);
    }
    if (!s.unit.empty()) label += " [" + s.unit + "]";
    // A second record of the same kind in each reading (a maker's variant of a value).
    if (s.occurrence > 0) label += " (" + std::to_string(s.occurrence + 1) + ")";
    return label;
}

// A meter's ID as part of a file name: letters and digits only.
std::string fileNamePart(const std::string& id) {
    std::string out;
    for (char c : id)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace

HistoryPage::HistoryPage(forms::MainForm& form, const MainWindowState& state,
                         const forms::SettingsForm& settings, platform::Platform& platform,
                         common::EventLog& log, links::LinkManager& link)
    : form_(form), state_(state), settings_(settings), platform_(platform), log_(log), link_(link) {
    auto& f = form_;
    f.Grid_history_meters.onSelect = [this] {
        if (!choosing_) showMeter();
    };
    f.Butt_history_refresh.onClick = [this] { refresh(); };
    f.Butt_history_export.onClick = [this] { Butt_history_exportClick(); };
    f.Butt_history_delete.onClick = [this] { Butt_history_deleteClick(); };
    f.Combo_history_series.onChange = [this] {
        if (!choosing_) plot();
    };
    f.Butt_history_zoom.onClick = [this] { form_.Chart_history.userReset(); };
    f.Chart_history.onSpanChanged = [this] { replot(); };
    // The page's show, after whatever else the page control's change does.
    f.PageControl1.onChange = [this, previous = f.PageControl1.onChange] {
        if (previous) previous();
        if (form_.PageControl1.activePage() == &form_.TabSheet4) TabSheet4Show();
    };
}

HistoryPage::~HistoryPage() {
    // The form outlives the page: its grids must not keep rows of a model that has gone.
    form_.Grid_history_meters.setSource(nullptr);
    form_.Grid_history_readings.setSource(nullptr);
}

std::string HistoryPage::databasePath() const {
    std::string folder =
        state_.dataFolder.empty() ? platform_.environment().programFolder() : state_.dataFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + history::kFileName;
}

void HistoryPage::post(std::string line) {
    platform_.scheduler().post(
        [alive = std::weak_ptr<Alive>(alive_), this, line = std::move(line)]() mutable {
            if (alive.lock()) log_.append(std::move(line));
        });
}

void HistoryPage::start() {
    if (writer_) return;
    // The writer reports from its own thread; the log lives on the user-interface thread.
    writer_ =
        std::make_unique<history::Writer>(databasePath(), [this](const std::string& line) { post(line); });
    // Retention counts from the clock the readings' times come from.
    writer_->setClock([&clock = platform_.clock()] { return clock.utcMs(); });
    applyRetention();
}

void HistoryPage::applyRetention() {
    if (writer_) writer_->setRetentionDays(settings_.UD_keep_days.position());
}

void HistoryPage::flush() {
    if (writer_) writer_->flush();
}

void HistoryPage::readingDecoded(const common::Bytes& reply, const mbus::DecodedTelegram& decoded) {
    if (!writer_) return;
    // The history never breaks a read: a failure here is a line of the log.
    try {
        writer_->add(history::readingOf(reply, decoded, platform_.clock().utcMs(), ops::linkName(link_)));
        stale_ = true;
    } catch (const std::exception& e) {
        log_.append(std::string("Readings history: ") + e.what());
    }
}

bool HistoryPage::shown() const {
    return form_.visible() && form_.TabSheet4.tabVisible() &&
           form_.PageControl1.activePage() == &form_.TabSheet4;
}

void HistoryPage::operationEnded() {
    if (stale_ && shown()) refresh();
}

void HistoryPage::TabSheet4Show() {
    refresh();
}

std::string HistoryPage::timeText(std::int64_t utcMs) const {
    const platform::DateTime local = platform_.clock().localTime(utcMs);
    return platform_.locale().shortDate(local) + " " + platform_.locale().longTime(local);
}

bool HistoryPage::openDatabase() {
    if (db_) return true;
    // Beside the program's writer, which checked the file when it opened it, a whole read of a
    // large file would only delay the page.
    history::Database::Options options;
    options.check = writer_ == nullptr;
    db_ = history::Database::open(
        databasePath(), [this](const std::string& line) { log_.append(line); }, options);
    if (!db_) return false;
    model_ = std::make_unique<HistoryModel>(*db_, [this](std::int64_t ms) { return timeText(ms); });
    form_.Grid_history_meters.setSource(&model_->meterRows());
    form_.Grid_history_readings.setSource(&model_->readingRows());
    return true;
}

void HistoryPage::refresh() {
    // What the decoder has handed the writer so far is in the file before the page reads it.
    flush();
    if (!openDatabase()) return;
    stale_ = false;
    const std::string keep = model_->chosen();
    model_->loadMeters();
    auto& meters = form_.Grid_history_meters;
    choosing_ = true;
    meters.reload();
    const auto at = model_->meterIndex(keep);
    meters.setRow(at ? static_cast<std::int64_t>(*at) : (model_->meters().empty() ? -1 : 0));
    choosing_ = false;
    showMeter();
}

void HistoryPage::showMeter() {
    if (!model_) return;
    const std::int64_t row = form_.Grid_history_meters.row();
    const auto& meters = model_->meters();
    const std::string id = row >= 0 && row < static_cast<std::int64_t>(meters.size())
                               ? meters[static_cast<std::size_t>(row)].id
                               : std::string();
    if (id != model_->chosen()) form_.Grid_history_readings.setRow(-1);
    // The series shown stays when it is still there (a refresh of the same meter).
    std::optional<history::Series> previous;
    const int shownSeries = form_.Combo_history_series.itemIndex();
    if (id == model_->chosen() && shownSeries >= 0 &&
        static_cast<std::size_t>(shownSeries) < model_->series().size())
        previous = model_->series()[static_cast<std::size_t>(shownSeries)];
    model_->choose(id);
    form_.Grid_history_readings.reload();

    const auto& series = model_->series();
    int index = series.empty() ? -1 : 0;
    std::optional<std::vector<history::Point>> points;
    for (std::size_t i = 0; previous && i < series.size(); ++i)
        if (series[i] == *previous) index = static_cast<int>(i);
    // A new meter shows its first series that has numbers: the table's Value, unless it holds
    // none (a text, or replies whose main value is elsewhere).
    for (std::size_t i = 0; !previous && i < series.size(); ++i) {
        points = model_->points(i);
        if (!points->empty()) {
            index = static_cast<int>(i);
            break;
        }
    }
    choosing_ = true;
    fillSeries();
    form_.Combo_history_series.setItemIndex(index);
    choosing_ = false;

    const bool chosen = !id.empty();
    form_.Butt_history_export.setEnabled(chosen);
    form_.Butt_history_delete.setEnabled(chosen);
    form_.Butt_history_zoom.setEnabled(chosen);
    form_.Combo_history_series.setEnabled(series.size() > 1);
    plot(std::move(points));
}

void HistoryPage::fillSeries() {
    std::vector<std::string> items;
    if (model_)
        for (const auto& s : model_->series()) items.push_back(seriesLabel(s, italian()));
    form_.Combo_history_series.setItems(std::move(items));
}

void HistoryPage::plot(std::optional<std::vector<history::Point>> known) {
    auto& chart = form_.Chart_history;
    const int index = form_.Combo_history_series.itemIndex();
    if (!model_ || index < 0) {
        chart.setAxisTitle({});
        chart.clear();
        return;
    }
    const auto series = static_cast<std::size_t>(index);
    chart.setAxisTitle(model_->unitOf(series));
    const auto all = known ? std::move(*known) : model_->points(series);
    if (all.empty()) {  // a record of texts or dates has nothing to plot
        chart.clear();
        return;
    }
    chart.setExtent(all.front().timeMs, std::max(all.back().timeMs, model_->lastMs()));
    std::vector<ui::ChartPoint> points;
    points.reserve(all.size());
    for (const auto& p : all) points.push_back({p.timeMs, p.value});
    chart.setPoints(std::move(points));
}

void HistoryPage::replot() {
    const int index = form_.Combo_history_series.itemIndex();
    if (!model_ || index < 0) return;
    const ui::TimeSpan span = form_.Chart_history.span();
    std::vector<ui::ChartPoint> points;
    for (const auto& p : model_->points(static_cast<std::size_t>(index), span.fromMs, span.toMs))
        points.push_back({p.timeMs, p.value});
    form_.Chart_history.setPoints(std::move(points));
}

void HistoryPage::applyLanguage(bool it) {
    form_.Grid_history_meters.setHeadings(headings(kHistoryMeterHeadings, it));
    form_.Grid_history_readings.setHeadings(headings(kHistoryReadingHeadings, it));
    const int index = form_.Combo_history_series.itemIndex();
    choosing_ = true;
    fillSeries();
    form_.Combo_history_series.setItemIndex(index);
    choosing_ = false;
}

void HistoryPage::Butt_history_exportClick() {
    if (!model_ || model_->chosen().empty()) return;
    const bool it = italian();
    const std::string id = model_->chosen();
    auto failed = [this, it] {
        platform_.dialogs().messageBox({.owner = form_.name(),
                                        .text = std::string(text(Text::HistoryExportFailed, it)),
                                        .caption = std::string(text(Text::HistoryExportCaption, it)),
                                        .icon = platform::Icon::Error,
                                        .buttons = platform::Buttons::Ok});
    };
    std::optional<std::string> path;
    try {
        path = platform_.dialogs().saveFile({.owner = form_.name(),
                                             .folder = state_.dataFolder,
                                             .fileName = "readings_" + fileNamePart(id) + ".csv",
                                             .filter = "CSV files|*.csv|TXT files|*.txt",
                                             .defaultExt = "csv"});
    } catch (const std::exception&) {
        failed();
        return;
    }
    if (!path || path->empty()) return;

    flush();
    // Every reading of the meter, oldest first, not only the rows in view; the table file's
    // separators, decimal conversion and quoting.
    const auto sep =
        ops::csv::separators(settings_.Edit_export_separator.text(), settings_.Edit_decimal.text());
    const char systemDecimal = platform_.locale().decimalSeparator();
    std::vector<std::string> head{std::string(kHistoryMeterHeadings[kMeterColId].english)};
    for (const auto& h : headings(kHistoryReadingHeadings, it)) head.push_back(h);
    std::string file = ops::csv::exportLine(head, sep.field) + "\r\n";
    long long count = 0;
    db_->forEachSince(id, std::numeric_limits<std::int64_t>::min(), [&](const history::Reading& r) {
        std::vector<std::string> cells{r.id};
        for (auto& c : model_->readingCells(r)) cells.push_back(std::move(c));
        auto& value = cells[1 + kReadingColValue];
        value = ops::csv::exportValue(value, systemDecimal, sep.decimal);
        file += ops::csv::exportLine(cells, sep.field) + "\r\n";
        ++count;
    });
    try {
        common::replaceFile(*path, file);
    } catch (const common::ReplaceFileError&) {
        failed();
        return;
    }
    reportDone(form_, kReadingsWritten, count, *path);
}

void HistoryPage::Butt_history_deleteClick() {
    if (!model_ || model_->chosen().empty()) return;
    const bool it = italian();
    const std::string id = model_->chosen();
    const auto answer = platform_.dialogs().messageBox(
        {.owner = form_.name(),
         .text = std::string(text(Text::HistoryDeleteQuestion, it)) + "\n\nID " + id,
         .caption = std::string(text(Text::HistoryDeleteCaption, it)),
         .icon = platform::Icon::Warning,
         .buttons = platform::Buttons::YesNo});
    if (answer != platform::Answer::Yes) return;
    // Readings of the meter still queued would come back after the delete.
    flush();
    const std::int64_t removed = db_->deleteMeter(id);
    if (removed < 0)
        log_.append(std::string(text(Text::HistoryNotDeleted, it)) + id);
    else
        log_.append(counted(kReadingsDeleted, removed, it) + id);
    refresh();
}

}  // namespace app
