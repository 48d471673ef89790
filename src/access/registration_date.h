#pragma once
// The registration date of a new account: the same text whether the users dialog or the
// command-line tool writes the record.
#include <string>

#include "platform/clock.h"

namespace accounts {

// day in the system's short date format (the C library's "%x" for the LC_TIME the process has
// set, as the program and the tool both take it from the environment), at most kDateChars long.
std::string registrationDate(const platform::DateTime& day);

}  // namespace accounts
