#pragma once
// The secondary address search: a single selection by a typed ID on the selection timer, and the
// full wildcard search ("FFFFFFFF") on the worker thread SecondaryIDThread.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "mbus/selection.h"
#include "network/bus_context.h"
#include "network/primary_scan.h"

namespace network {

using mbus::kWildcard;
using mbus::SearchDigits;

// "Checking 3FFFFFFF...".
std::string checkingLine(const SearchDigits& digits);

class SecondarySearch;

// What the worker took from the settings when the search started.
struct SearchSetup {
    bool lsbFirst = false;
    links::LinkKind link = links::LinkKind::Serial;
    bool fastReplies = false;
    int baud = 2400;
};

class SecondaryIDThread {
public:
    SecondaryIDThread(SecondarySearch& owner, BusContext& context, SearchSetup setup);
    // The whole search; hands every window update to the user-interface thread in order.
    void Execute();

private:
    bool stopped() const;
    void lowerLevel(SearchDigits digits, int p);
    // One mask: the "Checking" line, the selection, the wait and the reply. false: search ended.
    bool tryMask(const SearchDigits& digits, bool& answered);
    bool readSelected();
    void waitReply();
    // The awaited reply from the link chosen at the start, taken and emptied in one step.
    common::Bytes takeReply();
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

    void Butt_find_idClick();
    void Butt_find_allClick();
    void Button1Click();  // "Stop secondary"
    void Timer_secondaryTimer();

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
    std::thread worker_;
    bool running_ = false;  // user-interface thread only
};

}  // namespace network
