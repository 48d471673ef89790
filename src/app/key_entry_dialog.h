#pragma once
// The key entry window, TEnterAES: a meter's AES-128 key typed for the row clicked last in the
// meter table, or for every meter of the table. The key goes into the table only; "Set AES key"
// sends it. The typed text does not outlive the window's closing.
#include <functional>
#include <string>

#include "forms/secondary_forms.h"

namespace app {

class KeyEntryDialog {
public:
    // `store`: the key and "Use this Key for all"; false when the key was refused (the reason is
    // in the event log) and the window stays open.
    explicit KeyEntryDialog(std::function<bool(const std::string& key, bool forAll)> store);

    forms::EnterAesForm& form() { return form_; }

    void show();      // EnterAES128key1Click
    void done();      // BitBtn1Click, and Enter
    void cancel();    // BitBtn2Click, and Escape

private:
    forms::EnterAesForm form_;
    std::function<bool(const std::string&, bool)> store_;
};

}  // namespace app
