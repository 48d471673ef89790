#pragma once
// The whole program with a simulated Tovik receiver at primary address 20 on the bus of COM1.
#include <memory>
#include <string>
#include <vector>

#include "bus_fixture.h"
#include "sim/devices/sim_tovik.h"

namespace scenario {

inline constexpr int kTovikAddress = 20;

struct TovikProgram : BusProgram {
    explicit TovikProgram(const std::string& misc = "Retry=1\r\n")
        : BusProgram(misc + "[Tovik]\r\nPrimary=20\r\nSecondary=00000001\r\n"),
          tovik(static_cast<sim::SimTovik&>(bus().addSlave(std::make_unique<sim::SimTovik>(
              sim::TovikConfig{.primary = kTovikAddress}, [this] { return bus().nowUs(); })))) {
        startLoggedIn();
    }

    sim::SimTovik& tovik;

    // Fills the meter table with these meters (ID, Addr., key) and the trailing empty row.
    void table(const std::vector<std::vector<std::string>>& rows) {
        auto& g = form().Grid_bmeters;
        main().meterTable().clear();
        g.setRowCount(static_cast<int>(rows.size()) + 2);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                g.setCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
    }
    std::string cell(int col, int row) { return form().Grid_bmeters.cell(col, row); }
    // The IDs the receiver lists, slot by slot.
    std::vector<std::string> listed() {
        std::vector<std::string> ids;
        for (const auto& s : tovik.listedSlots()) ids.push_back(s.id);
        return ids;
    }
    // The hex lines of the master's telegrams to the receiver's own address.
    std::vector<std::string> toTovik() {
        std::vector<std::string> out;
        for (const auto& t : bus().received()) {
            const std::size_t at = t.size() == 5 ? 2 : 5;
            if (t.size() > at && t[at] == kTovikAddress) out.push_back(common::hexLine(t));
        }
        return out;
    }
    // Clicks a control and runs the bus operation it starts to its end.
    bool run(ui::Button& button, std::int64_t limitMs = 600'000) {
        button.userClick();
        return runToEnd(limitMs);
    }
    bool logHas(const std::string& line) { return count(line) > 0; }
};

// A key of 16 bytes as its 32 digits: first byte `first`, each next one more.
inline std::string keyText(int first) {
    std::string text;
    for (int i = 0; i < 16; ++i) text += common::hexByte(static_cast<std::uint8_t>(first + i));
    return text;
}

inline sim::SimTovik::Key keyBytes(int first) {
    sim::SimTovik::Key key{};
    for (int i = 0; i < 16; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(first + i);
    return key;
}

}  // namespace scenario
