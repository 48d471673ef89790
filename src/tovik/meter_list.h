#pragma once
// The Tovik receiver's meter list and clock: adding and deleting one meter, deleting the whole
// list, adding every meter of the table (Timer_activateRVNAll) or the marked rows (Timer_set in
// its Tovik add mode), reading the list back into the table in four blocks
// (Timer_readMetersTovik), the status and the clock (Timer_readTovik, which also waits for a flag
// command and for the programming chain's deletion).
#include <string>
#include <vector>

#include "tovik/keys.h"
#include "tovik/session.h"

namespace tovik {

class MeterList {
public:
    MeterList(Session& session, Keys& keys);

    void add(const Inputs& in);            // BitBtn42: the meter typed, or every row with "All"
    void remove(const Inputs& in);         // BitBtn43: the meter typed, or the whole list with "All"
    void removeTyped(const Inputs& in);    // "Delete IDs in Tovik": the meter typed, "All" cleared
    void readStatus(const Inputs& in);     // BitBtn52
    void setClock(const Inputs& in);       // BitBtn53, from the PC's clock
    void readMemory(const Inputs& in);     // BitBtn51, into the table (then the keys, if wanted)
    void addMarked(const Inputs& in);      // "Add IDs in Tovik": the marked rows

    void onReplyTick();        // Timer_readTovik
    void onAddAllTick();       // Timer_activateRVNAll
    void onMemoryTick();       // Timer_readMetersTovik
    void onAddMarkedTick();    // Timer_set in its Tovik add mode

    // The chain's steps, the link open and the gate held.
    void startAddAll();
    void startMemoryRead();  // into the table, or into the session's read-back while comparing

private:
    void single(const Inputs& in, Command code);
    void deletionAnswered(const common::Bytes& reply);
    bool activateNextRow();     // the add-all loop's next row with an ID; false past the last
    void addAllFinished();
    void sendPhase();
    // false when the reply is not the block asked for
    bool takeIds(const common::Bytes& reply);
    bool takeAddresses(const common::Bytes& reply);
    void memoryReadDone();
    bool activateNextMarked();  // the next marked row with an ID; false when none is left
    void endAddMarked();
    void activate(const std::string& id, const MeterId& bytes);

    Session& s_;
    Keys& keys_;
    common::Bytes request_;  // what a retry of the add-all and add-marked loops sends again
    std::string rowId_;      // the ID of that request
    int phase_ = 0;          // the memory read's block, 1..4
    bool tableFull_ = false;
    std::vector<int> rowSlots_;  // the slot each row read from the list came from (row k at k - 1)
};

}  // namespace tovik
