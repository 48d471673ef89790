// A reply taken from the bus lands in the meter table, or in the report during a full read.
#include <gtest/gtest.h>

#include "mbus/frames.h"
#include "app/report_window.h"
#include "program.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/telegrams.h"

namespace {

using common::Bytes;

// Volume 0x0C13 (8 digit BCD, 1e-3 m3): 02850427 -> 2850.427 m3.
const Bytes kWaterMeter = sim::rspUd(5, "12345678", "ABC", 1, 0x07, 0x55, 0x00, {0x0C, 0x13, 0x27, 0x04, 0x85, 0x02});

// Opens the link, sends the request and lets 1000 ms of virtual time pass for the answer. A meter
// must have answered by then, because the result is dereferenced without a check. Closing the link
// also resets the full read mode, so a caller that needs the mode sets it again afterwards.
Bytes readMeter(scenario::Program& p, int address) {
    auto& link = p.main().link();
    EXPECT_TRUE(link.openLink());
    link.sendRequest(address);
    p.world.runFor(1000);
    Bytes reply = *link.takeReceived();
    link.closeLink();
    return reply;
}

TEST(Reply, AScannedMeterIsAppendedToTheTableAndTakenInHand) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nSpeed=2400\r\n");
    p.world.attachBus("COM1").addMeter({.primary = 5, .id = "12345678", .reply = kWaterMeter});
    p.startLoggedIn();
    // No scan is run here; the flag alone makes decodeReply() treat the reply as a scanned meter.
    p.main().operationState().scanRunning = true;
    EXPECT_TRUE(p.main().decodeReply(readMeter(p, 5)));
    auto& grid = p.form().Grid_bmeters;
    // Header, the new meter and the trailing empty row. Cells are addressed column first, so
    // cell(3, 1) is column 3 of the first data row.
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cell(0, 1), "12345678");
    EXPECT_EQ(grid.cell(1, 1), "5");
    EXPECT_EQ(grid.cell(3, 1), "ABC");
    EXPECT_EQ(grid.cell(6, 1), "Water");
    EXPECT_EQ(grid.cell(9, 1), "00");
    EXPECT_EQ(p.form().Label_id.caption(), "ID:12345678");
    EXPECT_EQ(p.form().Label_addr.caption(), "Addr.:5");
    EXPECT_EQ(p.main().operationState().currentAddress, "5");
}

TEST(Reply, AFullReadWritesTheReportInsteadOfTheTable) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nSpeed=2400\r\n");
    p.world.attachBus("COM1").addMeter({.primary = 5, .id = "12345678", .reply = kWaterMeter});
    p.startLoggedIn();
    p.main().operationState().fullReadMode = true;
    Bytes reply = readMeter(p, 5);
    p.main().operationState().fullReadMode = true;  // closing the link ended the full read; the reader sets it per reply
    EXPECT_TRUE(p.main().decodeReply(reply));
    EXPECT_EQ(p.form().Grid_bmeters.cell(0, 1), "");
    auto& report = p.app->report().form();
    EXPECT_TRUE(report.visible());
    EXPECT_FALSE(report.Memo_fullMbus.lines().empty());
}

TEST(Reply, ACorruptedReplyWritesNothing) {
    scenario::Program p;
    p.startLoggedIn();
    Bytes bad = kWaterMeter;
    // In an M-Bus long frame the byte before the stop byte is the checksum. Inverting it leaves
    // length and framing right, so only the checksum test can reject the reply.
    bad[bad.size() - 2] ^= 0xFF;
    p.main().operationState().scanRunning = true;
    EXPECT_FALSE(p.main().decodeReply(bad));
    // Still the header and the empty row, as before the reply.
    EXPECT_EQ(p.form().Grid_bmeters.rowCount(), 2);
    EXPECT_EQ(p.form().Grid_bmeters.cell(0, 1), "");
}

}  // namespace
