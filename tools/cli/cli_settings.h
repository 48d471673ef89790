#pragma once
// The settings a command runs with: the settings file's keys, loaded as the windows load them,
// with the options given on the command line on top.
#include <string>

#include "link/link_settings.h"
#include "operations/bus_context.h"
#include "operations/meter_csv.h"
#include "platform/platform.h"
#include "tools/cli/cli_options.h"

namespace cli {

struct Settings {
    links::LinkSettings link;
    ops::BusSettings bus;
    bool decodeApator = false;  // "Decode Apator wMbus from RVN"
    ops::csv::Separators separators{std::string(ops::csv::kDefaultSeparator), ops::csv::kDefaultDecimal};
    int extraColumns = 0;  // [Titles] Count: the table's columns after the twelve fixed ones
};

// `iniPath` need not exist: every key then has its default.
Settings loadSettings(platform::Platform& platform, const std::string& iniPath, const Options& options);

}  // namespace cli
