// The main window's configuration choices against the code tables of the telegrams.
#include <gtest/gtest.h>

#include "forms/main_form.h"
#include "mbus/config_tables.h"
#include "sim/world/world.h"

namespace mbus::config {
namespace {

// The form's lists and the code tables are kept apart (the form knows no protocol), so every
// choice the user is offered must have its own code.
TEST(ConfigTables, EveryChoiceOfTheFormHasItsCode) {
    sim::World world;
    forms::MainForm form{world.platform().scheduler()};
    for (const auto& t : form.Combo_set_baud.items) EXPECT_TRUE(baudCode(t)) << t;
    for (const auto& t : form.Combo_medium.items)
        EXPECT_TRUE(t == "Other" || mediumCode(t) != kUnknownMedium) << t;
    for (const auto& t : form.Combo_unit.items) EXPECT_TRUE(isKnownUnit(t)) << t;
    for (const auto& t : form.Combo_constant.items) EXPECT_NE(unitCode("l", t), kUnknownUnit) << t;
    for (const auto& t : form.Combo_pulse_width.items) EXPECT_NE(pulseWidthCode(t), kUnknownPulseWidth) << t;
    for (const auto& t : form.Combo_counterType.items) EXPECT_TRUE(counterTypeBytes(t)) << t;
    EXPECT_EQ(form.Combo_medium.items.size(), 11u);
    EXPECT_EQ(form.Combo_constant.items.size(), kConstants.size());
    EXPECT_EQ(form.Combo_counterType.items.size(), kCounterTypes.size());
}

}  // namespace
}  // namespace mbus::config
