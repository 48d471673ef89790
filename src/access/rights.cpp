/*
 * Turns an account's access level into enabled or disabled menu entries, and its three permissions
 * into shown or hidden parts of the main window.
 */
#include "access/rights.h"

#include <algorithm>

namespace accounts {

namespace {

// Keep makes no call at all: for kSetup the settings entry stays as it was before the login.
void applyMenuRight(MenuRight right, ui::MenuItem& item) {
    if (right != MenuRight::Keep) item.setEnabled(right == MenuRight::Enable);
}

}  // namespace

void applyRights(const Account& account, const MainWindowRights& window) {
    const auto row = std::find_if(kLevelRights.begin(), kLevelRights.end(),
                                  [&](const LevelRights& r) { return r.level == account.accessLevel; });
    const LevelRights& rights = row != kLevelRights.end() ? *row : kOtherLevelRights;
    applyMenuRight(rights.users, window.users);
    applyMenuRight(rights.settings, window.settings);
    for (ui::Control* c : {&window.deviceGroup, &window.broadcast, &window.labelId, &window.labelAddr})
        c->setVisible(account.device);
    window.localDisplayTab.setTabVisible(account.communication);
    window.readingsTab.setTabVisible(account.display);
}

}  // namespace accounts
