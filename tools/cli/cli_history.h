#pragma once
// tovikset-cli and the readings history: --db stores every reading a command makes through a
// writer of its own (several programs may write one database at once), and the history command
// prints a meter's readings as JSON lines.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/event_log.h"
#include "history/history.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/cli_output.h"

namespace cli {

// One reading as one line of JSON, without a line end: {"id": ..., "manufacturer": ...,
// "medium": ..., "time": "2026-12-20T10:30:15.000Z", "value": ..., "unit": ..., "status": ...,
// "number": ... or null, "link": ..., "address": ..., "records": [{"function": ..., "storage":
// ..., "tariff": ..., "subunit": ..., "unit": ..., "quantity": ..., "number": ..., "text": ...}]}.
std::string readingJson(const history::Reading& reading);

// The writer of --db. Its lines come from its own thread; they reach the event log when the
// command's thread delivers them.
class HistoryRecorder {
public:
    HistoryRecorder(const std::string& path, common::EventLog& log);
    void add(history::Reading reading) { writer_.add(std::move(reading)); }
    // The writer's lines so far into the event log.
    void deliverLines();
    // Everything added is stored (or has failed), and its lines are delivered.
    void finish();

private:
    common::EventLog& log_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    history::Writer writer_;  // last: it stops before the lines it writes to go
};

// The history command: the meter's readings of the database, oldest first, one line each on
// standard output. 0 when the database was read (with or without readings), 1 when not.
int printHistory(const Options& options, Output& out);

}  // namespace cli
