/*
 * Answers dialogs from three queues, for message boxes, files and print setups, and records what
 * was asked. A call first records its request and then takes the front answer of its queue, or
 * falls back to a fixed reply when the queue is empty, so it never waits for a user. One mutex
 * guards queues and records in the calls that change them.
 */
#include "sim/world/scripted_dialogs.h"

#include <stdexcept>

namespace sim {

void ScriptedDialogs::answer(platform::Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedDialogs::answerFile(std::string path) {
    std::lock_guard lock(mutex_);
    files_.emplace_back(std::move(path));
}

void ScriptedDialogs::cancelFile() {
    std::lock_guard lock(mutex_);
    // An empty optional holds a place in the queue, so a cancel can stand between two paths.
    files_.emplace_back(std::nullopt);
}

void ScriptedDialogs::answerPrint(bool ok) {
    std::lock_guard lock(mutex_);
    prints_.push_back(ok);
}

// The reference points into shown_, so it is good until the next message box or clear().
const platform::MessageBox& ScriptedDialogs::last() const {
    if (shown_.empty()) throw std::logic_error("no message box was shown");
    return shown_.back();
}

void ScriptedDialogs::clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
    fileDialogs_.clear();
    printSetups_ = 0;
}

std::size_t ScriptedDialogs::pendingAnswers() const {
    std::lock_guard lock(mutex_);
    return answers_.size() + files_.size() + prints_.size();
}

platform::Answer ScriptedDialogs::messageBox(const platform::MessageBox& box) {
    std::lock_guard lock(mutex_);
    shown_.push_back(box);
    if (!answers_.empty()) {
        // A queued answer is returned as it is, without a check against box.buttons.
        const auto a = answers_.front();
        answers_.pop_front();
        return a;
    }
    switch (box.buttons) {
        case platform::Buttons::Ok:
            return platform::Answer::Ok;
        case platform::Buttons::OkCancel:
            return platform::Answer::Cancel;
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel:
            break;
    }
    return platform::Answer::No;
}

std::optional<std::string> ScriptedDialogs::fileAnswer(bool save, const platform::FileDialog& dialog) {
    std::lock_guard lock(mutex_);
    fileDialogs_.push_back({save, dialog});
    if (files_.empty()) return std::nullopt;
    auto a = files_.front();
    files_.pop_front();
    return a;
}

std::optional<std::string> ScriptedDialogs::openFile(const platform::FileDialog& dialog) {
    return fileAnswer(false, dialog);
}

std::optional<std::string> ScriptedDialogs::saveFile(const platform::FileDialog& dialog) {
    return fileAnswer(true, dialog);
}

bool ScriptedDialogs::printSetup() {
    std::lock_guard lock(mutex_);
    ++printSetups_;
    if (prints_.empty()) return false;
    const bool ok = prints_.front();
    prints_.pop_front();
    return ok;
}

}  // namespace sim
