#pragma once
// The meters of the demonstration network: a water, a heat, a gas and an electricity meter.
#include "sim/devices/sim_bus.h"

namespace sim {

void addDemoMeters(SimBus& bus, int baud);

}  // namespace sim
