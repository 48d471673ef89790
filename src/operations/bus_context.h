#pragma once
// What the bus operations reach: the main window's controls and state, the settings in force,
// the link, the decoder, the meter table, the one-operation gate and the reply waits. The main
// window builds one and hands it to every operation area.
#include <functional>

#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/main_state.h"
#include "forms/settings_form.h"
#include "link/link_manager.h"
#include "operations/bus_gate.h"
#include "operations/meter_table.h"
#include "operations/reply_placement.h"
#include "platform/platform.h"

namespace ops {

struct BusContext {
    platform::Platform& platform;
    forms::MainForm& form;
    forms::MainState& state;
    forms::SettingsForm& settings;
    links::LinkManager& link;
    common::EventLog& log;
    MeterTable& table;
    ReplyDecoder& replies;
    BusGate& gate;

    bool italian() const { return form.Italian1.checked(); }
    int retry() const { return settings.UD_retry_read.position(); }
    bool decodeReply(const common::Bytes& reply) { return replies.decodeReply(reply); }
    // The end of every bus operation: the link is released and the starters come back.
    void finish() {
        link.closeLink();
        gate.end();
    }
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

// "Do you want to clear the table?": false on Cancel; clears the table on Yes, and without
// asking when a gateway that has just connected starts an automatic read.
bool decideClearTable(BusContext& c);

// A number from a text (a table cell, currentAddress), or -1.
int addressNumber(const std::string& text);

}  // namespace ops
