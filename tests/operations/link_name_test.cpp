// The name of the link a reading came through, as the readings history keeps it.
#include "operations/link_name.h"

#include <gtest/gtest.h>

namespace {

using links::LinkKind;

TEST(LinkName, EachLinkByWhatNamesIt) {
    const struct {
        LinkKind kind;
        // With remotePort empty, the expected name carries a port set by the kind: 59615 for Lumo,
        // 10001 for Xport.
        std::string portName, remoteIp, remotePort;
        const char* name;
    } cases[] = {
        {LinkKind::Serial, "COM3", "10.0.0.9", "", "COM3"},
        {LinkKind::Serial, "/dev/ttyUSB0", "", "", "/dev/ttyUSB0"},
        {LinkKind::Gateway, "COM1", "10.0.0.9", "4000", "gateway 192.168.7.1"},
        {LinkKind::Lumo, "COM1", "10.0.0.9", "4000", "LUMO 10.0.0.9:4000"},
        {LinkKind::Lumo, "COM1", "lumo.example", "", "LUMO lumo.example:59615"},
        {LinkKind::Xport, "COM1", "10.0.0.9", "", "Xport 10.0.0.9:10001"},
    };
    for (const auto& c : cases) {
        links::LinkSettings s;
        s.kind = c.kind;
        s.portName = c.portName;
        s.remoteIp = c.remoteIp;
        s.remotePortText = c.remotePort;
        EXPECT_EQ(ops::linkName(s, {192, 168, 7, 1}), c.name);
    }
}

}  // namespace
