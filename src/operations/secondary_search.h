#pragma once
// The secondary address search: a single selection by a typed ID on the selection timer, and the
// full wildcard search ("FFFFFFFF") on the worker thread SecondaryIDThread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "mbus/selection.h"
#include "operations/bus_context.h"
#include "operations/primary_scan.h"

namespace ops {

using mbus::kWildcard;
using mbus::SearchDigits;

// "Checking 3FFFFFFF...".
std::string checkingLine(const SearchDigits& digits);

class SecondarySearch;

// What the worker took from the settings when the search started.
struct SearchSetup {
    bool lsbFirst = false;
    bool bitTimed = true;  // the link's replies are timed in bit times (the serial line)
    bool fastReplies = false;
    int baud = 2400;
};

class SecondaryIDThread {
public:
    SecondaryIDThread(SecondarySearch& owner, BusContext& context, SearchSetup setup);
    // The whole search; hands every window update to the user-interface thread in order.
    void run();

private:
    bool stopped() const;
    // The digit position searched below p, in the search's order; none beyond 1 and 8.
    int nextPosition(int p) const;
    bool hasNextPosition(int p) const;
    void lowerLevel(SearchDigits digits, int p);
    // One mask: the "Checking" line, the selection, the wait and the reply. false: search ended.
    bool tryMask(const SearchDigits& digits, bool& answered);
    // The selected meter's data into the table; lateAck: an acknowledgement came in front of them.
    bool readSelected(bool& lateAck);
    // forData: the read's wait, where an acknowledgement that comes late is not the answer.
    void waitReply(bool forData = false);
    bool linkOpen() const;
    void advanceBar();

    SecondarySearch& owner_;
    BusContext& c_;
    SearchSetup setup_;
};

class SecondarySearch {
public:
    SecondarySearch(BusContext& context, BusHooks& hooks, PrimaryScan& scan);
    ~SecondarySearch();

    // "Find" under "By Secondary address:": one meter by its ID, or the whole search for the
    // wildcard ID "FFFFFFFF".
    void find(const std::string& id);
    // "All": the wildcard ID, shown in the ID box, and the whole search.
    void findAll();
    // "Stop secondary".
    void stopSearch();
    // One tick of the selection timer.
    void onSelectionTick();

    void selectById(const std::string& id);
    void setAddressSelected(int target, int newAddress);

    bool searchRunning() const { return running_; }
    // Stops a running search and waits until it has finished (program end).
    void stopAndWait();

    // Worker side: runs fn on the user-interface thread, in order with the log lines.
    void post(std::function<void()> fn);
    // Worker side: decodes the reply on the user-interface thread (rows matched by ID) and
    // returns its validity once the table has been written.
    bool decodeOnUi(const common::Bytes& reply);
    // Worker side: the last step; restores the window and closes the link.
    void finishFromWorker();

private:
    void finishOnUi();
    void setSearchControls(bool enabled);

    BusContext& c_;
    BusHooks& hooks_;
    PrimaryScan& scan_;
    std::string typedId_;  // the ID of a single selection, for its "No response" line
    std::thread worker_;
    bool running_ = false;  // user-interface thread only
    // The IDs the whole search has read, and when it began: user-interface thread only.
    std::set<std::string> foundIds_;
    std::int64_t startMs_ = 0;
};

}  // namespace ops
