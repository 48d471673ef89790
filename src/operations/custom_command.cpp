#include "operations/custom_command.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "link/packet.h"
#include "mbus/tovik_commands.h"

namespace ops {

HexCommand parseHexCommand(const std::string& text) {
    if (text.size() == 1) return {{}, "Wrong custom hex command, 2 symbols at least..."};
    const std::string padded = text + ' ';
    for (char ch : padded) {
        const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || ch == ' ';
        if (!ok) return {{}, "Wrong custom hex command, 0..F uppercase allowed"};
    }
    HexCommand out;
    std::string token;
    for (char ch : padded) {
        if (ch != ' ') {
            token += ch;
            continue;
        }
        if (token.empty()) continue;  // two blanks in a row
        const std::string digits = token.size() == 1 ? "0" + token : token.substr(0, 2);
        out.bytes.push_back(
            static_cast<std::uint8_t>(common::hexDigit(digits[0]) * 16 + common::hexDigit(digits[1])));
        token.clear();
    }
    return out;
}

namespace {

// Whether byte i of an answer is a key byte of an RVN-Q key command ("set encr=5," or
// "set akey=12345678," and 16 raw bytes); a key cut off by the end of the answer is hidden too.
std::vector<bool> keyBytes(const common::Bytes& bytes) {
    std::vector<bool> secret(bytes.size(), false);
    constexpr std::string_view kMarks[] = {"encr=", "akey="};
    for (std::size_t i = 0; i + 5 <= bytes.size(); ++i) {
        bool mark = false;
        for (auto m : kMarks) mark = mark || std::equal(m.begin(), m.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
        if (!mark) continue;
        // The address or ID before the comma has at most 8 characters.
        std::size_t comma = i + 5;
        while (comma < bytes.size() && comma < i + 5 + 9 && bytes[comma] != ',') ++comma;
        if (comma >= bytes.size() || bytes[comma] != ',') continue;
        for (std::size_t k = comma + 1; k < bytes.size() && k <= comma + 16; ++k) secret[k] = true;
        i = comma;
    }
    return secret;
}

}  // namespace

std::string hexAnswer(const common::Bytes& bytes) {
    const auto secret = keyBytes(bytes);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) out += secret[i] ? "** " : common::hexByte(bytes[i]) + ' ';
    return out;
}

std::string printableAnswer(const common::Bytes& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto secret = keyBytes(bytes);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (secret[i]) {
            if (i == 0 || !secret[i - 1]) out += "**";
        } else if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

CustomCommand::CustomCommand(BusContext& context) : c_(context) {}

void CustomCommand::send(const std::string& text) {
    if (text.empty() || c_.gate.busy()) return;
    if (!c_.link.openLink()) return;
    HexCommand hex;
    const bool ascii = c_.settings().asciiCommand;
    if (!ascii) {
        hex = parseHexCommand(text);
        if (!hex.error.empty()) {
            c_.log.append(hex.error);
            c_.link.closeLink();  // nothing is sent, so the port is not kept
            return;
        }
    }
    if (ascii) {
        if (!c_.link.sendText(common::toBytes(text))) {
            c_.link.closeLink();
            return;
        }
    } else {
        // All bytes in one write: a gap inside a telegram makes meters drop it.
        c_.link.sendWithStyle(hex.bytes, {.body = links::kBodyRequest,
                                          .gatewayFailure = "Socket exception during free hex command - ",
                                          .serialFailure = "Can not write to serial COM port - ",
                                          .gatewayNeedsBoth = true});
    }
    c_.gate.begin(Activity::Command);
    c_.window.setTimer(Timer::FreeCommand, true);
}

void CustomCommand::onAnswerTick() {
    const auto received = c_.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection :) "});
    if (!received) return;
    c_.link.clearArrived();
    if (!received->empty()) {
        // A receiver's key never shows: a Tovik key reply is masked in hex, an RVN-Q's key after
        // "encr=" or "akey=" in either form.
        const common::SecretSpan tovikKey = mbus::tovik::secretOf(*received);
        if (tovikKey.length > 0)
            c_.log.append(common::telegramLine("", *received, tovikKey));
        else
            c_.log.append(c_.settings().asciiCommand ? printableAnswer(*received) : hexAnswer(*received));
    }
    c_.window.setTimer(Timer::FreeCommand, false);
    c_.finish();
}

}  // namespace ops
