/*
 * Wires the buttons, the key filter and the closing of the key entry window. Done hands the typed
 * text to the store callback and closes if it is accepted; cancel closes without storing.
 */
#include "app/key_entry_dialog.h"

#include <utility>

namespace app {

KeyEntryDialog::KeyEntryDialog(std::function<bool(const std::string&, bool)> store) : store_(std::move(store)) {
    auto& f = form_;
    f.centredOverMain = true;
    f.BitBtn1.onClick = [this] { done(); };
    f.BitBtn2.onClick = [this] { cancel(); };
    // However the window closes, the key typed into it goes.
    f.onClose = [this] { form_.Edit_enterKey.setText({}); };
    f.Edit_enterKey.onKeyPress = [](char& key) {
        const bool hex = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
        if (!hex && key != ui::kBackspace) key = ui::kEscape;
    };
}

void KeyEntryDialog::show() {
    form_.show();
}

void KeyEntryDialog::done() {
    // A refused key leaves the typed text in place, because closing is what clears the box.
    if (store_ && !store_(form_.Edit_enterKey.text(), form_.Check_allAES.checked())) return;
    form_.close();
}

void KeyEntryDialog::cancel() {
    form_.close();
}

}  // namespace app
