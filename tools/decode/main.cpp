// tovikset-decode: decodes RSP_UD telegrams given as hex text, one JSON object per telegram.
//
//   tovikset-decode [--apator] [file...]     (no file: standard input)
//
// One telegram per line; blanks between the bytes are optional; empty lines and lines starting
// with '#' are skipped. Values use "." as the decimal separator.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "mbus/reply.h"

namespace {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Decoded texts are raw bytes, not UTF-8: every byte outside printable ASCII is
                // written as the code point of the same number.
                if (c < 0x20 || c >= 0x7F) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::optional<common::Bytes> parseHexLine(const std::string& line, std::string& error) {
    common::Bytes bytes;
    int pending = -1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t' || c == '\r') {
            if (pending >= 0) {
                error = "Bad hex telegram: odd digit before column " + std::to_string(i + 1);
                return std::nullopt;
            }
            continue;
        }
        const int digit = common::hexDigit(static_cast<char>(c));
        if (digit < 0) {
            error = "Bad hex telegram: character " + std::to_string(c) + " at column " +
                    std::to_string(i + 1) + " is not a hex digit";
            return std::nullopt;
        }
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) {
        error = "Bad hex telegram: odd number of hex digits";
        return std::nullopt;
    }
    return bytes;
}

void printResult(const common::LineLog& log, const mbus::DecodedTelegram& t) {
    std::string out = "{\"ok\": ";
    out += t.ok ? "true" : "false";
    out += ", \"log\": [";
    for (std::size_t i = 0; i < log.lines.size(); ++i) out += (i ? ", " : "") + jsonString(log.lines[i]);
    const mbus::MeterRow& r = t.row;
    out += "], \"row\": {\"ID\": " + jsonString(r.id) + ", \"Addr.\": " + jsonString(r.address) +
           ", \"Mfr.\": " + jsonString(r.manufacturer) + ", \"Value\": " + jsonString(r.value) +
           ", \"Unit\": " + jsonString(r.unit) + ", \"Medium\": " + jsonString(r.medium) +
           ", \"Status\": " + jsonString(r.status) + ", \"Pulse\": " + jsonString(r.pulse) +
           ", \"Model\": " + jsonString(r.model) + "}";
    out += ", \"access\": " + (t.headerRead ? std::to_string(t.accessNumber) : std::string("null"));
    out += ", \"moreRecords\": ";
    out += t.moreRecords ? "true" : "false";
    out += ", \"records\": [";
    for (std::size_t i = 0; i < t.records.size(); ++i) {
        const mbus::RecordEntry& e = t.records[i];
        out += (i ? ", " : "");
        out += "{\"number\": " + jsonString(e.number) + ", \"value\": " + jsonString(e.value) +
               ", \"unit\": " + jsonString(e.unit) + ", \"quantity\": " + jsonString(e.quantity) +
               ", \"dif\": " + jsonString(e.dif) + ", \"vif\": " + jsonString(e.vif) +
               ", \"vife\": " + jsonString(e.vife) + "}";
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void decodeStream(std::istream& in, const mbus::DecodeOptions& options) {
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        common::LineLog log;
        std::string error;
        if (auto bytes = parseHexLine(line, error)) {
            printResult(log, mbus::decodeTelegram(*bytes, options, log));
        } else {
            log.append(error);
            printResult(log, mbus::DecodedTelegram{});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    mbus::DecodeOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--apator") {
            options.decodeApator = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "usage: tovikset-decode [--apator] [file...]\n"
                         "Decodes one hex RSP_UD telegram per line (standard input without files)\n"
                         "and prints one JSON object per telegram.\n";
            return 0;
        } else {
            files.push_back(arg);
        }
    }
    int status = 0;
    try {
        if (files.empty()) decodeStream(std::cin, options);
        for (const std::string& name : files) {
            std::ifstream in(name, std::ios::binary);
            if (!in) {
                std::cerr << "tovikset-decode: cannot open " << name << "\n";
                status = 1;
                continue;
            }
            decodeStream(in, options);
        }
    } catch (const std::exception& e) {
        std::cerr << "tovikset-decode: " << e.what() << "\n";
        return 2;
    }
    return status;
}
