#pragma once
// The whole program on the simulated bus of COM1 at 2400 baud, for the bus operations.
#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "program.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/telegrams.h"

namespace scenario {

// A water meter's RSP_UD; `more` ends the records with DIF 1F (more telegrams follow).
inline common::Bytes waterReply(int primary, const std::string& id, std::uint8_t access = 0x11,
                                bool more = false) {
    common::Bytes records{0x0C, 0x13, 0x56, 0x34, 0x12, 0x00};
    if (more) records.push_back(0x1F);
    return sim::rspUd(static_cast<std::uint8_t>(primary), id, "SIM", 1, 0x07, access, 0x00, records);
}

struct BusProgram : Program {
    explicit BusProgram(const std::string& misc = "Retry=1\r\n") {
        writeSettings("[Com port]\r\nName=COM1\r\nSpeed=2400\r\nParity=Even\r\n[Misc]\r\n" + misc);
        world.attachBus("COM1");  // an empty bus is still a device
    }
    sim::SimBus& bus() { return world.bus("COM1"); }
    sim::SimMeter& meter(int primary, const std::string& id) {
        return bus().addMeter({.primary = primary, .id = id, .reply = waterReply(primary, id)});
    }
    bool busy() { return main().busGate().busy(); }
    // Runs until no bus operation runs any more (or the virtual limit passes).
    bool runToEnd(std::int64_t limitMs = 600'000) {
        return world.runUntil([&] { return !busy(); }, limitMs);
    }
    // Telegrams the master sent, as hex lines.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& t : bus().received()) out.push_back(common::hexLine(t));
        return out;
    }
    int count(const std::string& line) {
        return static_cast<int>(std::count(log().begin(), log().end(), line));
    }
    int countPrefix(const std::string& prefix) {
        return static_cast<int>(std::count_if(log().begin(), log().end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    std::vector<std::string> checkingLines() {
        std::vector<std::string> out;
        for (const auto& l : log())
            if (l.rfind("Checking ", 0) == 0) out.push_back(l);
        return out;
    }
    std::vector<std::string> tableIds() {
        std::vector<std::string> ids;
        auto& g = form().Grid_bmeters;
        for (int r = 1; r < g.rowCount(); ++r)
            if (!g.cell(0, r).empty()) ids.push_back(g.cell(0, r));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void scan(int from, int to) {
        form().UD_address_min.setPosition(from);
        form().UD_address_max.setPosition(to);
        world.dialogs().answer(platform::Answer::Yes);
        form().Butt_find_primary.userClick();
    }
    void searchAll() {
        world.dialogs().answer(platform::Answer::Yes);
        form().Butt_find_all.userClick();
    }
    // Marks the row of one meter and takes it in hand, as a click on it does.
    void markRow(int row) {
        main().state().setMarked(row, true);
        auto& st = main().operationState();
        st.currentAddress = form().Grid_bmeters.cell(1, row);
        st.currentId = form().Grid_bmeters.cell(0, row);
    }
    bool serialClosed() { return !main().link().state().serialOpen; }
};

}  // namespace scenario
