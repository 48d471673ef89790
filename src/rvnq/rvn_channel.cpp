/*
 * Sends one command at a time: send takes the gate, and the next queued step leaves from
 * answerTicked once the gate is free again.
 */
#include "rvnq/rvn_channel.h"

namespace rvnq {

RvnChannel::RvnChannel(ops::BusContext& context) : c_(context) {}

bool RvnChannel::send(const Command& command, const std::string& logLine) {
    if (c_.gate.busy()) return false;
    if (!c_.link.openLink()) return false;
    // The gate is not taken yet, so the link is released here.
    if (!c_.link.sendText(command.bytes())) {
        c_.link.closeLink();
        return false;
    }
    c_.log.append(logLine);
    c_.gate.begin(ops::Activity::Command);
    c_.window.setTimer(ops::Timer::FreeCommand, true);
    return true;
}

void RvnChannel::sendQuiet(const Command& command, const std::string& logLine) {
    c_.link.sendText(command.bytes());
    c_.log.append(logLine);
}

void RvnChannel::sendInTurn(std::vector<Step> steps) {
    if (steps.empty() || c_.gate.busy()) return;
    queue_.clear();
    for (auto& s : steps) queue_.push_back(std::move(s));
    answerTicked();
}

void RvnChannel::answerTicked() {
    if (queue_.empty() || c_.gate.busy()) return;
    Step step = std::move(queue_.front());
    queue_.pop_front();
    // A step that could not be sent drops the rest, so no later command goes out without it.
    if (!send(step.command, step.logLine)) queue_.clear();
}

}  // namespace rvnq
