#pragma once
// "Send table with meters in Tovik": the receiver's list is deleted, every meter of the table is
// added, the rows are numbered (unless the table's addresses are kept) and the meters given
// those addresses by auto addressing, then every row's key is sent, and finally the receiver's
// list and keys are read back and compared with the table. "Compare with Tovik" runs the last
// step alone.
#include "operations/auto_address.h"
#include "tovik/keys.h"
#include "tovik/meter_list.h"
#include "tovik/session.h"

namespace tovik {

class Programming {
public:
    Programming(Session& session, MeterList& list, Keys& keys, ops::AutoAddress& autoAddress);

    void sendTable(const Inputs& in);  // BitBtn54
    void compare(const Inputs& in);    // "Compare with Tovik"

private:
    void numberAndAddress();  // after the add-all loop
    void walkEnded();         // auto addressing passed the last row
    void walkStopped();
    void startCompare(const Inputs& in);
    void compareWithTable();

    Session& s_;
    MeterList& list_;
    Keys& keys_;
    ops::AutoAddress& autoAddress_;
};

// A key as the log may show it: its first four digits, the rest as '*'; "none" for no key.
std::string maskedKey(const std::string& key);

}  // namespace tovik
