#pragma once
// The bus operations' run state: what runs now, the meter in hand and the counters and flags
// the steps of an operation hand to each other.
#include <atomic>
#include <string>
#include <string_view>

namespace ops {

// Rows 1..kMaxMeterRows of the meter and wireless tables hold meters (row 0 is the headings).
inline constexpr int kMaxMeterRows = 128;
// The current address when no meter address is in hand (one past every primary address).
inline constexpr std::string_view kNoAddress = "256";

// What runs now: one bus operation at a time, held by the gate from its start to its end.
enum class Activity {
    Idle,
    Scan,           // primary scan on the respond timer
    SingleRead,     // one meter on the respond timer (read, command, re-read)
    Batch,          // several marked rows on Timer_set, in a BatchMode
    ReadAll,        // every row on Timer_readall
    Search,         // the wildcard search on its worker
    Selection,      // one meter selected by its ID on the selection timer
    AutoAddress,    // the walk over the table on Timer_auto_address
    Command,        // the custom command (or the counter type, or an RVN-Q command) on Timer_free_command
    Tovik,          // a command or loop of the Tovik receiver on one of its timers
    RvnAcquisition, // the RVN-Q relays radio telegrams, read on Timer_acquire
    RvnProgramming, // the RVN-Q's meter list, units and keys, one command per tick of Timer_rvn
};

// What Timer_set does on its ticks.
enum class BatchMode { None, Read, Baud, PulseWidth, Medium, Unit, TovikAdd };

struct OperationState {
    // The meter in hand: the row clicked last, or the meter written last.
    std::string currentId;
    std::string currentAddress{kNoAddress};

    int scanAddress = 0;
    int batchRow = 0;
    int retryCount = 0;
    BatchMode batchMode = BatchMode::None;

    bool scanRunning = false;
    bool fullReadMode = false;
    bool autoAddressing = false;
    bool matchById = false;
    bool moreRecords = false;
    // A configuration command asks the respond timer to read the meter once more.
    bool rereadPending = false;
    // A new primary address (`newAddress`) is to go to the meter selected by its ID.
    bool addressPending = false;
    int newAddress = 0;
    // Follow-up reads of the receiver's filter tables, run after the respond timer's operation.
    bool pendingManufacturerFilterRead = false;
    bool pendingIdFilterRead = false;
    bool pendingMediumFilterRead = false;

    // Shared with the secondary search worker: it reads these fresh at every use.
    std::atomic<bool> stopSearch{false};
    std::atomic<int> timeoutCopy{500};  // "Timeout", ms
    std::atomic<int> retryCopy{1};      // "Retry"
};

}  // namespace ops
