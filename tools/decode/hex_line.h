#pragma once
// The decode tool's telegram lines: hex digits, optionally separated by blanks.
#include <optional>
#include <string>

#include "common/bytes.h"

namespace tools {

// The bytes of one line, or nullopt with the reason in error (a line of text, 1-based columns).
std::optional<common::Bytes> parseHexLine(const std::string& line, std::string& error);

}  // namespace tools
