#pragma once
// The demonstration network of tovikset-sim: fourteen meters of every medium. Their IDs make the
// secondary search collide at several levels (12345678 and 12345690 share six digits, 5000000x
// and 50010000 share four), and two factory-fresh meters share primary address 0, so auto
// addressing has work to do.
#include <vector>

#include "sim/devices/radio_telegrams.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/sim_tovik.h"

namespace sim {

struct DemoMeter {
    int primary;
    const char* id;
};
// The primary address and ID of every demo meter, in the order added.
std::vector<DemoMeter> demoMeters();
void addDemoMeters(SimBus& bus, int baud);

// The demo network's Tovik receiver, at a primary address none of the meters uses, listing three
// radio meters of its own with their keys. They are not wired meters: a listed ID answers
// selections on the bus, so it must not also be a wired meter's.
inline constexpr int kDemoTovikAddress = 30;
SimTovik& addDemoTovik(SimBus& bus, int baud);
// The wireless meters the simulated RVN-Q hears: two plain ones, one in security mode 5 with a
// short header and one with a long header whose ID differs from the radio address. Their keys
// are printed by tovikset-sim so a user can try the key check.
std::vector<RadioMeter> demoRadioMeters();

}  // namespace sim
