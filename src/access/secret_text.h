#pragma once
// Passwords are overwritten in memory once they are used, so they do not linger in freed buffers.
#include <sodium.h>

#include <string>

#include "ui/widgets.h"

namespace accounts {

inline void wipe(std::string& secret) {
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

// Empties a password edit, overwriting its text first. The model owns the buffer, and the edit
// itself is not const, so writing through text() is sound.
inline void wipe(ui::Edit& edit) {
    auto& text = const_cast<std::string&>(edit.text());
    sodium_memzero(text.data(), text.size());
    edit.setText({});
}

}  // namespace accounts
