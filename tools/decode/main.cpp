// tovikset-decode: decodes RSP_UD telegrams given as hex text, one JSON object per telegram.
//
//   tovikset-decode [--apator] [--full] [file...]     (no file: standard input)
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
#include "mbus/telegram_json.h"
#include "tools/decode/hex_line.h"

namespace {

// The JSON writer is shared with tovikset-cli, so both print a telegram the same way.
void printResult(const common::LineLog& log, const mbus::DecodedTelegram& t, bool withReport) {
    const std::string out = mbus::telegramJson(t, log.lines, withReport) + "\n";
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
            printResult(log, mbus::decodeTelegram(*bytes, options, log), options.fullRead);
        } else {
            log.append(error);
            printResult(log, mbus::DecodedTelegram{}, options.fullRead);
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
        } else if (arg == "--full") {
            options.fullRead = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "usage: tovikset-decode [--apator] [--full] [file...]\n"
                         "Decodes one hex RSP_UD telegram per line (standard input without files)\n"
                         "and prints one JSON object per telegram; --full decodes as a full read\n"
                         "and adds the detailed report's rows as \"report\".\n";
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
