#pragma once
// Dialogs answered from a script: a test queues the answers and reads back what was shown.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace sim {

struct ShownFileDialog {
    bool save = false;  // false: an open dialog
    platform::FileDialog dialog;
};

class ScriptedDialogs : public platform::Dialogs {
public:
    // Answers for the next message boxes, in order. With none queued an Ok box answers Ok,
    // a Yes/No or Yes/No/Cancel box No, and an Ok/Cancel box Cancel.
    void answer(platform::Answer answer);
    // Answers for the next open or save dialogs; with none queued a file dialog is cancelled.
    void answerFile(std::string path);
    void cancelFile();
    // Answers for the next print setups; with none queued print setup is cancelled.
    void answerPrint(bool ok);

    const std::vector<platform::MessageBox>& shown() const { return shown_; }
    // The last message box shown; raises std::logic_error when none was.
    const platform::MessageBox& last() const;
    const std::vector<ShownFileDialog>& fileDialogs() const { return fileDialogs_; }
    int printSetupCount() const { return printSetups_; }
    // Forgets what was shown (queued answers stay).
    void clear();
    // Answers queued but not used yet.
    std::size_t pendingAnswers() const;

    platform::Answer messageBox(const platform::MessageBox& box) override;
    std::optional<std::string> openFile(const platform::FileDialog& dialog) override;
    std::optional<std::string> saveFile(const platform::FileDialog& dialog) override;
    bool printSetup() override;

private:
    std::optional<std::string> fileAnswer(bool save, const platform::FileDialog& dialog);

    mutable std::mutex mutex_;
    std::deque<platform::Answer> answers_;
    std::deque<std::optional<std::string>> files_;
    std::deque<bool> prints_;
    std::vector<platform::MessageBox> shown_;
    std::vector<ShownFileDialog> fileDialogs_;
    int printSetups_ = 0;
};

}  // namespace sim
