#pragma once
// What an account may do in the main window: its access level switches the Tools menu entries,
// its three permissions show or hide parts of the main window.
#include <array>
#include <string_view>

#include "access/accounts_file.h"
#include "common/event_log.h"
#include "ui/ui.h"

namespace accounts {

// The main window's controls an account's rights touch; the application fills it in, since this
// module cannot see the main window's class.
struct MainWindowRights {
    ui::Form& mainWindow;           // shown by a successful login
    ui::MenuItem& users;            // Tools > Users (Users1)
    ui::MenuItem& settings;         // Tools > Settings (Settings1)
    ui::Control& deviceGroup;       // Group_advanced
    ui::Control& broadcast;         // Check_broadcast
    ui::Control& labelId;           // Label_id
    ui::Control& labelAddr;         // Label_addr
    ui::TabSheet& localDisplayTab;  // TabSheet3 "   Local display DSV   ": communication permission
    ui::TabSheet& readingsTab;      // TabSheet4 "   Get Readings   ": display permission
    common::EventLog* log = nullptr;  // the event log, for the login's warnings
};

enum class MenuRight { Keep, Enable, Disable };

struct LevelRights {
    std::string_view level;  // compared exactly, letter case counts
    MenuRight users;
    MenuRight settings;
};

inline constexpr std::array kLevelRights{
    LevelRights{kAdministrator, MenuRight::Enable, MenuRight::Enable},
    LevelRights{kSetup, MenuRight::Disable, MenuRight::Keep},
    LevelRights{kOperator, MenuRight::Disable, MenuRight::Disable},
};
// Any other text, letter case variants included. Managing accounts is for administrators only:
// a mistyped or invented level must not let its user make himself an Administrator.
inline constexpr LevelRights kOtherLevelRights{"", MenuRight::Disable, MenuRight::Keep};

void applyRights(const Account& account, const MainWindowRights& window);

}  // namespace accounts
