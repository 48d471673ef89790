#pragma once
// The whole program with the simulated RVN-Q receiver on COM1 (9600 baud, no parity).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "program.h"
#include "sim/devices/sim_rvnq.h"

namespace scenario {

struct RvnqProgram : Program {
    explicit RvnqProgram(sim::RvnqOptions options = {}, const std::string& misc = "Retry=1\r\n") {
        writeSettings("[Com port]\r\nName=COM1\r\nSpeed=9600\r\nParity=None\r\n[Misc]\r\n" + misc);
        rvnq = &static_cast<sim::SimRvnq&>(world.attachDevice("COM1", std::make_unique<sim::SimRvnq>(options)));
    }
    sim::SimRvnq* rvnq;

    // Logs in and shows the receiver's page, as a technician starts.
    void startOnPage() {
        startLoggedIn();
        form().TabSheet5.userSelect();
    }
    bool busy() { return main().busGate().busy(); }
    // Runs until no operation runs any more, then long enough for the receiver to take the last
    // command it was sent.
    bool runToEnd(std::int64_t limitMs = 600'000) {
        const bool ended = world.runUntil([&] { return !busy(); }, limitMs);
        world.runFor(100);
        rvnq->catchUp(world.now() * 1000);
        return ended;
    }
    bool serialClosed() { return !main().link().state().serialOpen; }
    // The commands the receiver got, as text (raw bytes as they are).
    std::vector<std::string> commands() {
        rvnq->catchUp(world.now() * 1000);
        std::vector<std::string> out;
        for (const auto& c : rvnq->commands()) out.push_back(common::toText(c));
        return out;
    }
    int count(const std::string& line) {
        return static_cast<int>(std::count(log().begin(), log().end(), line));
    }
    // The log lines from index `from` on.
    std::vector<std::string> logSince(std::size_t from) {
        return {log().begin() + static_cast<std::ptrdiff_t>(std::min(from, log().size())), log().end()};
    }
    ui::StringGrid& grid() { return form().Grid_rvn; }
    // Data rows from their ID, Addr., MFR, Version, Device and Medium cells.
    void setRows(const std::vector<std::vector<std::string>>& rows) {
        grid().setRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                grid().setCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
    }
    void mark(int row) { main().rvnqPage().table().markRow(row); }
};

}  // namespace scenario
