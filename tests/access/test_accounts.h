/*
 * Turns short account descriptions into the bytes of an accounts file and back, so that a test can
 * set up a world's users and then check what was stored. account() fills in a cached password
 * hash, recordsOf() encodes a list, and writeAccounts() and readAccounts() use one fixed path
 * inside the given world. A small set of window controls stands beside them for tests that go on
 * to log in.
 */
#pragma once
// Accounts for the window tests, written straight into the world's program folder.
#include <string>
#include <vector>

#include "access/accounts_file.h"
#include "access/rights.h"
#include "sim/world/world.h"
#include "ui/ui.h"

namespace accounts::testing {

// Hashing costs tens of milliseconds: accounts share one hash per password.
inline const std::string& hashOf(const std::string& password) {
    // The list lives as long as the test process, so equal passwords give equal hashes and whole
    // files can be compared byte by byte. Adding a password may move the strings: copy the result
    // before asking for another.
    static std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [pw, hash] : made)
        if (pw == password) return hash;
    made.emplace_back(password, hashPassword(password));
    return made.back().second;
}

inline Account account(std::string user, std::string password, std::string level, bool device = false,
                       bool communication = false, bool display = false, std::string date = "01.03.2025") {
    return Account{std::move(user), hashOf(password), std::move(level), std::move(date),
                   device,          communication,    display};
}

// Records follow each other without header or separator, so an empty list gives an empty file.
inline std::string recordsOf(const std::vector<Account>& accounts) {
    std::string bytes;
    for (const Account& a : accounts) {
        const Record r = encodeRecord(a);
        bytes.append(r.begin(), r.end());
    }
    return bytes;
}

inline const char* kAccountsFile = "files/users.dat";

inline void writeAccounts(const sim::World& world, const std::vector<Account>& accounts) {
    world.writeFile(kAccountsFile, recordsOf(accounts));
}

inline std::vector<Account> readAccounts(const sim::World& world) {
    return AccountsFile(world.path(kAccountsFile)).read();
}

// The part of the main window an account's rights touch, as the real one starts.
struct StandInMainWindow {
    // Parents stand before their children, because each child takes its parent's address while it
    // is built.
    ui::Form form{"Form11", "M-bus and wireless configuration and read utility"};
    ui::MainMenu menu{&form, "MainMenu1"};
    ui::MenuItem tools{&menu, "ools1", "Tools"};
    ui::MenuItem users{&tools, "Users1", "Users"};
    ui::MenuItem settings{&tools, "Settings1", "Settings"};
    ui::PageControl pages{&form, "PageControl1"};
    ui::TabSheet devices{&pages, "TabSheet1", "   M-bus devices   "};
    ui::TabSheet localDisplay{&pages, "TabSheet3", "   Local display DSV   "};
    ui::TabSheet readings{&pages, "TabSheet4", "   Get Readings   "};
    ui::GroupBox advanced{&devices, "Group_advanced"};
    ui::CheckBox broadcast{&devices, "Check_broadcast"};
    ui::Label labelId{&devices, "Label_id"};
    ui::Label labelAddr{&devices, "Label_addr"};

    StandInMainWindow() {
        localDisplay.setTabVisible(false);
        readings.setTabVisible(false);
    }
    common::LineLog log;
    // The result points at log, so this object must outlive whatever keeps it.
    MainWindowRights rights() {
        return {form, users, settings, advanced, broadcast, labelId, labelAddr, localDisplay, readings, &log};
    }
};

}  // namespace accounts::testing
