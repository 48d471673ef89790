#pragma once
// A program folder of its own for a test that starts the real program on the Qt platform: the
// accounts file with the one account the test logs in with.
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "access/accounts_file.h"

namespace testing_qt {

inline std::string programFolderWith(const QTemporaryDir& dir, const accounts::AccountChange& account) {
    accounts::AccountsFile file(accounts::accountsFilePath(dir.path().toStdString() + "/"));
    std::filesystem::create_directories(file.path().parent_path());
    file.create();
    accounts::addOrChange(file, account, "20.12.2026");
    return dir.path().toStdString();
}

}  // namespace testing_qt
