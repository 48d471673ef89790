#pragma once
// The meters' AES-128 keys in the Tovik receiver: sending one key (answered on the custom
// command's timer) or every row's (Timer_sendallAES), reading one key or every listed meter's
// (Timer_readAESKey), and storing a typed key in the table. A key is user data: it goes into the
// table and the receiver, never into the event log.
#include <string>

#include "tovik/commands.h"
#include "tovik/session.h"

namespace tovik {

class Keys {
public:
    explicit Keys(Session& session);

    void send(const Inputs& in);         // Butt_setAES: the typed key, or every row's with "All"
    void read(const Inputs& in);         // Butt_readAES and "Read AES key"
    void sendSelectedRow(const Inputs& in);  // "Set AES key": the key of the row clicked last
    // TEnterAES "Done": the typed key (a-f taken as A-F) into the row clicked last, or into every
    // row with an ID. False, and nothing written, for anything but 32 hex digits.
    bool enter(const std::string& typed, bool forAll);

    void onSendAllTick();  // Timer_sendallAES
    void onReadTick();     // Timer_readAESKey

    // The chain's steps and the memory read's, the link open and the gate held.
    void startSendAll();
    // Every meter of the table (or, while comparing, every meter read back) in turn.
    void startReadAll();

private:
    // Writes the key into the "AES-128 key" cell of every row of that meter.
    void storeKeyInTable(const std::string& id, const std::string& key);
    bool sendNextRow();
    void sendAllFinished();
    void readNext();
    void sendRead();
    void takeKey(const common::Bytes& reply);

    Session& s_;
    common::Bytes keyFrame_;  // what a retry sends again; its key bytes are masked in the log
    std::string sendId_;
    std::string readId_;
    int readIndex_ = 0;  // the read-back meter whose key is asked for, while comparing
};

}  // namespace tovik
