#pragma once
// What the bus operations reach: the settings in force as values, the link, the decoder, the
// meter table's rows, the one-operation gate, their run state, and a port to the window for the
// few things an operation shows there (its timers, the progress bar, controls it greys out or
// captions, inputs it writes back). src/app builds one over the main window and hands it to
// every operation area; a test can build one over fakes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/event_log.h"
#include "link/link_manager.h"
#include "operations/bus_gate.h"
#include "operations/meter_rows.h"
#include "operations/operation_state.h"
#include "operations/reply_placement.h"
#include "platform/platform.h"

namespace ops {

// The main window's timers that operations arm and stop. Their interval is the window's
// business (the response timeout, or the auto-addressing pause).
enum class Timer {
    Respond,
    Secondary,
    Set,
    ReadAll,
    FreeCommand,
    AutoAddress,
    KeepAlive,
    // The Tovik receiver's: a single command or the status, each activation of the add-all loop,
    // each block of its list, a key read, each key of the send-all loop, a filter table.
    ReadTovik,
    ActivateAllTovik,
    ReadMetersTovik,
    ReadAesKey,
    SendAllAes,
    FilterTovik,
    Rvn,      // Timer_rvn: the RVN-Q programming run
    Acquire,  // Timer_acquire: the RVN-Q's relayed radio telegrams
};

// Controls an operation greys out, shows or captions while it runs.
enum class Control {
    FindPrimary,    // "Find" under "By Primary address:", "Stop" while a scan runs
    FindId,         // "Find" under "By Secondary address:"
    FindAll,        // "All"
    StopSearch,     // "Stop secondary"
    EditId,
    ReadOnce,       // "Read selected"
    ReadAll,        // "Read all meters"
    GroupSearch,
    GroupAdvanced,
    CommandSend,
    LoadData,
    SaveData,
    Broadcast,      // "work on broadcast"
    AutoAddress,    // "Auto address", "Stop addr" while it runs
    NewId,
    SetId,
    TovikMeterId,  // "Enter ID to add/delete": the meter a Tovik loop works on
    AesKey,        // the key of that meter
    TovikAll,      // "All": add, delete and the keys work on the whole table or list
    RvnAcquire,           // "Acquire RF meters", "Stop acquire" while it runs
    RvnProgram,           // "Program RVN-Q", "Stop programming" while it runs
    RvnKeyGroup,          // "   AES-128 Encryption key   "
    RvnProgrammingGroup,  // "   Main programming   "
};

// A timer of the window as an operation sees it.
class TimerPort {
public:
    virtual ~TimerPort() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
};

// What the operations do to the window.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    virtual TimerPort& timer(Timer timer) = 0;
    virtual Switch& control(Control control) = 0;
    virtual void setVisible(Control control, bool visible) = 0;
    virtual void setCaption(Control control, const std::string& caption) = 0;

    // The progress bar under the table.
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgress(int position) = 0;
    virtual int progress() const = 0;
    virtual int progressMaximum() const = 0;
    virtual void showProgress(bool visible) = 0;

    // Inputs an operation writes back, so the user sees what it works with.
    virtual void showScanRange(int low, int high) = 0;  // a reversed range, swapped
    virtual void showSearchId(const std::string& id) = 0;  // "All" puts the wildcard ID there
    virtual void showNewAddress(int address) = 0;  // the address auto addressing gives the row's meter
    virtual void clearBroadcast() = 0;             // auto addressing never broadcasts
    virtual void showHexCommand() = 0;             // the counter type's answer is shown in hex
    // A text box's text or a check box's state (other controls ignore it).
    virtual void setText(Control control, const std::string& text) = 0;
    virtual void setChecked(Control control, bool checked) = 0;
    // The Tovik's filter table read last, positions 1..8 in order.
    virtual void showFilters(const std::vector<std::string>& entries) = 0;

    // Auto addressing greys out the advanced group but its own button; `hold` false gives every
    // control back as it was.
    virtual void holdForAutoAddress(bool hold) = 0;

    // A scan or a whole search ended: how many meters it found, in how many milliseconds.
    virtual void reportFound(int meters, std::int64_t ms) = 0;

    void setEnabled(Control c, bool on) { control(c).setEnabled(on); }
    void setTimer(Timer t, bool on) { timer(t).setEnabled(on); }
};

// The settings in force that the operations read, taken from the settings dialog and the main
// window each time an operation asks (a step reads them when it runs, as the controls are).
struct BusSettings {
    int retry = 1;            // "Retry", 0..9
    int timeoutMs = 500;      // "Timeout"
    bool italian = false;     // the Italian interface is ticked
    bool useNke = false;      // "Use SND_NKE": a scan asks with SND_NKE first
    bool broadcast = false;   // "work on broadcast": single commands go to 0xFE
    bool globalInit = false;  // "GlobalInit": SND_NKE to 0xFF before a scan or search
    bool multiTelegram = false;
    bool lsbFirst = false;    // "LSBSearch"
    bool fastReplies = false;
    int baud = 2400;          // the serial line's speed
    // Gateways dial in and read or search on their own when they connect.
    bool gatewayAutoRead = false;
    std::string lumoNetworkNumber;  // "NetNumber" of the LUMO-2 server version
    bool asciiCommand = false;      // the custom command's "ASCII" is ticked (else "Hex")
};

// Filled in by the later operation areas; an empty hook does nothing.
struct BusHooks {
    // The receiver's filter tables read after the respond timer's operation (in this order).
    std::function<void()> readManufacturerFilter, readIdFilter, readMediumFilter;
    // Auto addressing takes over after the selection timer.
    std::function<void()> startAutoAddressTimer;
    // The meter of the row being auto-addressed was read back after its new address.
    std::function<void()> autoAddressAnswered;
    // The link could not be opened again for the next row of auto addressing.
    std::function<void()> autoAddressLinkLost;
};

struct BusContext {
    platform::Platform& platform;
    WindowPort& window;
    std::function<BusSettings()> settingsNow;
    OperationState& state;
    links::LinkManager& link;
    common::EventLog& log;
    MeterRows& table;
    ReplyDecoder& replies;
    BusGate& gate;

    BusSettings settings() const { return settingsNow(); }
    bool italian() const { return settings().italian; }
    int retry() const { return settings().retry; }
    bool decodeReply(const common::Bytes& reply) { return replies.decodeReply(reply); }
    // The end of every bus operation: the link is released and the starters come back.
    void finish() {
        link.closeLink();
        gate.end();
    }
};

// "Do you want to clear the table?": false on Cancel; clears the table on Yes, and without
// asking when a gateway that has just connected starts an automatic read.
bool decideClearTable(BusContext& c);

// A number from a text (a table cell, currentAddress), or -1.
int addressNumber(const std::string& text);

}  // namespace ops
