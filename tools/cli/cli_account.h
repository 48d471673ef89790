#pragma once
// The account a real link needs, checked as the Login window checks it: the accounts file's
// records, the password against their hashes (a dummy hash for an unknown name, so the time taken
// tells nothing about which names exist), and the device permission of the account that decides.
#include <cstdio>
#include <filesystem>
#include <string>

namespace cli {

// Why the account is refused, or "" when it may use the bus.
std::string refusedAccount(const std::filesystem::path& accountsFile, const std::string& user,
                           const std::string& password);

// The password: one line of `in` when it is not a terminal, else asked for on `prompt` with the
// terminal's echo off. Its line end is not part of it.
std::string readPassword(std::FILE* in, std::FILE* prompt);

}  // namespace cli
