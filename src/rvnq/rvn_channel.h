#pragma once
// The RVN-Q's command channel: a text command over the link in use, its log line, and the
// answer shown in the event log by Timer_free_command (the custom command's answer display).
#include <deque>
#include <string>
#include <vector>

#include "operations/bus_context.h"
#include "rvnq/commands.h"

namespace rvnq {

struct Step {
    Command command;
    std::string logLine;
};

class RvnChannel {
public:
    explicit RvnChannel(ops::BusContext& context);

    // sendRvnCommand: opens the link, sends the command, logs the line and starts the answer
    // display. False when nothing was sent (a bus operation runs, the link did not open, the
    // Xport link is not connected).
    bool send(const Command& command, const std::string& logLine);
    // sendRvnCommandQuiet: over the link already open; the line is logged after the send.
    void sendQuiet(const Command& command, const std::string& logLine);
    // The commands of one click, each sent after the answer of the one before: two commands
    // written at once would merge on the receiver's line.
    void sendInTurn(std::vector<Step> steps);
    // Timer_free_command has ticked: when its answer is shown and the link released, the next
    // command in turn goes.
    void answerTicked();
    bool waiting() const { return !queue_.empty(); }

private:
    ops::BusContext& c_;
    std::deque<Step> queue_;
};

}  // namespace rvnq
