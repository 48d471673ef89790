#pragma once
// The custom command: any bytes (typed as hexadecimal) or text sent over the current link, and
// the answer shown in the event log by Timer_free_command.
#include <optional>
#include <string>

#include "common/bytes.h"
#include "operations/bus_context.h"

namespace ops {

// The bytes of a hex command text ("10 7B 01 7C 16", "1 2", "123 4"), or the message that
// refuses it.
struct HexCommand {
    common::Bytes bytes;
    std::string error;  // empty when the text is good
};
HexCommand parseHexCommand(const std::string& text);

// A device's text answer for the event log: printable characters as they are, every other byte
// as \xNN, so an answer cannot split or forge log lines. The 16 key bytes after "encr=" or
// "akey=", an address or ID and a comma (a receiver that repeats its key commands) show as "**".
std::string printableAnswer(const common::Bytes& bytes);
// The same answer as hex pairs, the key bytes as "**".
std::string hexAnswer(const common::Bytes& bytes);

class CustomCommand {
public:
    explicit CustomCommand(BusContext& context);

    // Sends `text` as hex bytes, or as it is while "ASCII" is ticked.
    void send(const std::string& text);
    // Timer_free_command: the answer into the event log, as text while "ASCII" is ticked, else
    // in hex.
    void onAnswerTick();

private:
    BusContext& c_;
};

}  // namespace ops
