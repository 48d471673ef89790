#pragma once
// The page "   Get Readings   " and the readings history behind it: every reading the decoder
// makes goes to a writer of readings.sqlite in the data folder (off the user-interface thread);
// the page reads the database through a connection of its own, when it is shown and after a bus
// operation while it is in view.
#include <memory>
#include <string>

#include "app/history_model.h"
#include "app/main_window_state.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/settings_form.h"
#include "history/history.h"
#include "link/link_manager.h"
#include "mbus/reply.h"
#include "platform/platform.h"

namespace app {

class HistoryPage {
public:
    HistoryPage(forms::MainForm& form, const MainWindowState& state, const forms::SettingsForm& settings,
                platform::Platform& platform, common::EventLog& log, links::LinkManager& link);
    ~HistoryPage();
    HistoryPage(const HistoryPage&) = delete;
    HistoryPage& operator=(const HistoryPage&) = delete;

    // Opens the writer on the data folder's database, with the retention setting in force. The
    // settings must have been loaded: the application calls it once every window is created.
    void start();
    // "Keep readings for N days" of the settings dialog, now in force.
    void applyRetention();
    std::string databasePath() const;

    // The decoder's reading hook: every usable reply, from the user-interface thread.
    void readingDecoded(const common::Bytes& reply, const mbus::DecodedTelegram& decoded);
    // A bus operation has ended: new readings are shown if the page is in view.
    void operationEnded();
    void TabSheet4Show();
    // Reads the meters again, keeping the chosen one, and shows its readings and plot.
    void refresh();
    void applyLanguage(bool italian);

    void Butt_history_exportClick();
    void Butt_history_deleteClick();

    // Waits until every reading added so far is stored (or has failed).
    void flush();
    // The page's model; null until the page has opened the database.
    HistoryModel* model() { return model_.get(); }

private:
    struct Alive {};
    bool shown() const;
    bool italian() const { return form_.Italian1.checked(); }
    bool openDatabase();
    void showMeter();
    void fillSeries();
    // The whole plot of the series chosen; `all`: its points, when they have been read already.
    void plot(std::optional<std::vector<history::Point>> all = std::nullopt);
    void replot();
    std::string timeText(std::int64_t utcMs) const;
    void post(std::string line);

    forms::MainForm& form_;
    const MainWindowState& state_;
    const forms::SettingsForm& settings_;
    platform::Platform& platform_;
    common::EventLog& log_;
    links::LinkManager& link_;
    // Posted report lines of the writer check it, so none reaches a page that has gone.
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::unique_ptr<history::Writer> writer_;
    std::unique_ptr<history::Database> db_;
    std::unique_ptr<HistoryModel> model_;
    bool stale_ = true;      // readings were added since the page last read the database
    bool choosing_ = false;  // a refresh moves the meters' row itself
};

}  // namespace app
