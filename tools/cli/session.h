#pragma once
// One command of tovikset-cli on the program's own core: the link manager, the reply decoder and
// the bus operations of the window, with the command line's window port, table rows and event log.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/reply_wait.h"
#include "common/bytes.h"
#include "link/link_manager.h"
#include "operations/bus_context.h"
#include "operations/bus_gate.h"
#include "operations/custom_command.h"
#include "operations/meter_reader.h"
#include "operations/primary_scan.h"
#include "operations/reply_placement.h"
#include "operations/secondary_search.h"
#include "tools/cli/cli_history.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/cli_output.h"
#include "tools/cli/cli_settings.h"
#include "tools/cli/cli_window.h"
#include "tools/cli/memory_rows.h"

namespace cli {

class Session {
public:
    Session(platform::Platform& platform, const Options& options, Settings settings, Output& output);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // On the dial-in gateway link: opens the listener and lets events run until a gateway has
    // called, the wait of the options has passed or `interrupted` holds. True on any other link.
    bool waitForGateway(const std::function<bool()>& interrupted);
    // Starts the command as its button would; false when it did not start because the link could
    // not be opened (the link's line is in the event log and in lastLogLine()).
    bool start();
    // The command's operation still runs.
    bool running() const;
    // Ctrl+C: a scan or a search stops as by its Stop button; a read or a command ends at once.
    void stop();

    // Called with each meter's ID and JSON object as it is written (for publishing).
    std::function<void(const std::string& id, const std::string& json)> onMeter;

    int meters() const { return meters_; }
    // With --db: the history writer's lines so far into the event log (on this thread), and at
    // the end everything stored first.
    void deliverHistoryLines();
    void finishHistory();
    std::string progressLine() const;
    const std::string& lastLogLine() const { return log_.lastLine(); }

private:
    void onDecoded(const mbus::DecodedTelegram& decoded);
    void onAnswerTick();
    std::string csvLine(const mbus::MeterRow& row) const;

    platform::Platform& platform_;
    const Options options_;
    const Settings settings_;
    Output& out_;
    CliLog log_;
    DecodeLog decodeLog_{log_};
    ops::OperationState state_;
    links::LinkManager link_;
    MemoryRows rows_;
    ops::ReplyDecoder replies_;
    CliWindow window_;
    ops::BusGate gate_;
    ops::BusHooks hooks_;
    ops::BusContext bus_;
    app::ReplyWait wait_;
    ops::PrimaryScan scan_{bus_, hooks_};
    ops::MeterReader reader_{bus_, scan_};
    ops::SecondarySearch search_{bus_, hooks_, scan_};
    ops::CustomCommand command_{bus_};
    std::unique_ptr<HistoryRecorder> history_;  // with --db

    std::int64_t startMs_ = 0;
    int meters_ = 0;
    std::set<std::string> printedIds_;  // a search reads a meter again at its lower levels
    int masks_ = 0;                     // selections sent by the search
    int topMask_ = 0;                   // the top level's digit being asked, 1..10
};

}  // namespace cli
