#include "operations/custom_command.h"

#include <exception>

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

std::string printableAnswer(const common::Bytes& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\') {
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
        // A receiver's key never shows, not even as text.
        const bool secret = mbus::tovik::secretOf(*received).length > 0;
        c_.log.append(c_.settings().asciiCommand && !secret ? printableAnswer(*received)
                                                            : common::telegramLine("", *received, mbus::tovik::secretOf(*received)));
    }
    c_.window.setTimer(Timer::FreeCommand, false);
    c_.finish();
}

}  // namespace ops
