#pragma once
// The primary address scan ("Find" under "By Primary address:") and the whole tick of the
// respond timer, which also finishes a single read, a single configuration command's re-read and
// the deselection after a single secondary selection.
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "operations/bus_context.h"

namespace ops {

class PrimaryScan {
public:
    // A meter that keeps announcing more telegrams is read at most this many times.
    static constexpr int kMaxTelegrams = 16;

    PrimaryScan(BusContext& context, BusHooks& hooks);

    // The range typed under "By Primary address:"; `given` is false when a box is empty.
    struct Range {
        bool given = true;
        int from = 0;
        int to = 0;
    };
    // Starts a scan of the range, or stops the one running.
    void startOrStop(const Range& range);
    // One tick of the respond timer: the scan's next step, or the end of a single read.
    void onReplyTick();
    // SND_NKE (10 40 A CS 16) through sendTelegram.
    void sendNke(int address);
    // A single read starts: its multi-telegram count begins again.
    void beginSingleRead();
    // The target of a single read and its follow-ups: 0xFE with "work on broadcast", else
    // currentAddress; -1 when that is no number.
    int singleTarget() const;

private:
    void stopScan();
    void repeatRequest();
    void askNext();
    void requestScanAddress(bool logLine);
    // true while another telegram of a multi-telegram read may be asked for.
    bool mayReadMore();
    void runPendingFilterReads();
    void dropPendingFilterReads();

    BusContext& c_;
    BusHooks& hooks_;
    int lastAddress_ = 0;  // the scan's upper end
    int found_ = 0;        // meters the running scan has read
    std::int64_t startMs_ = 0;
    int telegrams_ = 0;
    common::Bytes lastTelegram_;
    bool repeated_ = false;
};

}  // namespace ops
