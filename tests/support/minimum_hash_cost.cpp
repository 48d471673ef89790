// Linked into every test program: accounts made by tests hash at libsodium's lowest cost, since
// Argon2id at the interactive cost would take most of the suite's time. Only test programs link
// this file; the program and the accounts tool always hash at the interactive cost.
#include "access/accounts_file.h"

namespace {

const bool minimumCost = [] {
    accounts::setHashCost(accounts::HashCost::Minimum);
    return true;
}();

}  // namespace
