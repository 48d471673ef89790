#pragma once
// The system's short date, as the program and the tovikset-users tool both write it (an
// account's registration date must read the same whichever of them made the account).
#include <string>

#include "platform/clock.h"

namespace accounts {

// day in the C library's short date format ("%x") for the LC_TIME the process has set from the
// environment (the Qt application sets it at start, the tool sets it itself).
std::string systemShortDate(const platform::DateTime& day);

}  // namespace accounts
