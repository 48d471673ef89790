/*
 * Holds the dialog's captions and grid headings as compile-time tables, English beside Italian.
 * UsersDialog looks up each caption's control by name, but takes a heading's column from its
 * position in the table.
 */
#pragma once
// The users dialog's texts in the two interface languages.
#include <array>
#include <string_view>

namespace accounts {

struct UsersText {
    std::string_view control;  // empty: the dialog's own caption
    std::string_view english;
    std::string_view italian;
};

// The names must equal those given to the controls in UsersDialog; a name that is not found is
// skipped without an error.
inline constexpr std::array kUsersTexts{
    UsersText{"", "Users and accounts", "Utenti e account"},
    UsersText{"Label1", "User:", "Nome utente:"},
    UsersText{"Label2", "Password:", "Password:"},
    UsersText{"Label3", "Re-type password:", "Re-inserisci password:"},
    UsersText{"Label4", "Access level:", "Livello di accesso:"},
    UsersText{"Check_dev", "Allow settings devices", "Consenti config. dispositivi"},
    UsersText{"Check_comm", "Allow setting communication", "Consenti config. comunicazione"},
    UsersText{"Check_display", "Allow setting display", "Consenti config. display"},
    UsersText{"Check_require", "Require login", "Require login"},
    UsersText{"Butt_add", "Add/Change", "Aggiungi/Change"},
    UsersText{"Butt_delete", "Delete", "Cancella"},
    UsersText{"Butt_end", "Exit", "Esci"},
};

// Carries no column number, so reordering the entries of kUsersHeadings moves headings away from
// the data that fillGrid writes under them.
struct Heading {
    std::string_view english;
    std::string_view italian;
};

// Grid_users columns 0 to 5.
inline constexpr std::array kUsersHeadings{
    Heading{"User", "Utenti"}, Heading{"Access", "Accesso"}, Heading{"Date reg.", "Data res."},
    Heading{"m-bus", "m-bus"}, Heading{"Comm", "Comm"},      Heading{"Display", "Display"},
};

}  // namespace accounts
