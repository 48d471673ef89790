// tovikset-decode: decodes RSP_UD telegrams given as hex text, one JSON object per telegram.
//
//   tovikset-decode [--apator] [file...]     (no file: standard input)
//
// One telegram per line; blanks between the bytes are optional; empty lines and lines starting
// with '#' are skipped. Values use "." as the decimal separator.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "mbus/reply.h"
#include "tools/decode/hex_line.h"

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
        if (auto bytes = tools::parseHexLine(line, error)) {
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
    options.rawTexts = true;  // the JSON escapes every byte that is not printable ASCII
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
            // A folder opens as a stream on some systems and then reads as nothing at all.
            std::error_code ec;
            if (std::filesystem::is_directory(name, ec)) {
                std::cerr << "tovikset-decode: cannot read " << name << ": " << std::strerror(EISDIR) << "\n";
                status = 1;
                continue;
            }
            errno = 0;
            std::ifstream in(name, std::ios::binary);
            if (!in) {
                std::cerr << "tovikset-decode: cannot open " << name << ": " << std::strerror(errno ? errno : ENOENT)
                          << "\n";
                status = 1;
                continue;
            }
            decodeStream(in, options);
            if (in.bad()) {
                std::cerr << "tovikset-decode: cannot read " << name << "\n";
                status = 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "tovikset-decode: " << e.what() << "\n";
        return 2;
    }
    return status;
}
