#pragma once
// A simulated device at the far end of one TCP connection, whatever carries it: the virtual
// network of the tests or real sockets in tovikset-sim. It runs on its bus's time line and is
// woken by its host at nextWakeUs().
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "common/bytes.h"

namespace sim {

// The device's side of its connection.
struct TcpPipe {
    std::function<void(const common::Bytes& piece)> send;  // one TCP piece to the program
    std::function<void()> close;                           // the device hangs up
};

// The pieces a device has yet to send, each with the time it is due on the device's time line.
class TimedOutput {
public:
    void add(std::int64_t dueUs, common::Bytes piece) { pieces_.push_back({dueUs, std::move(piece)}); }
    // Orders the pieces by due time; pieces due at the same time keep their order.
    void sortByDue() {
        std::stable_sort(pieces_.begin(), pieces_.end(),
                         [](const Piece& a, const Piece& b) { return a.dueUs < b.dueUs; });
    }
    void clear() { pieces_.clear(); }
    std::optional<std::int64_t> nextDueUs() const {
        if (pieces_.empty()) return std::nullopt;
        return pieces_.front().dueUs;
    }
    // Sends the pieces at the front that are due by `nowUs`.
    void sendDue(std::int64_t nowUs, const TcpPipe& pipe) {
        while (!pieces_.empty() && pieces_.front().dueUs <= nowUs) {
            auto piece = std::move(pieces_.front().bytes);
            pieces_.pop_front();
            if (pipe.send) pipe.send(piece);
        }
    }

private:
    struct Piece {
        std::int64_t dueUs;
        common::Bytes bytes;
    };
    std::deque<Piece> pieces_;
};

class TcpDevice {
public:
    virtual ~TcpDevice() = default;
    virtual void connected(TcpPipe pipe) = 0;
    virtual void received(const common::Bytes& piece) = 0;
    // The program or the network ended the connection.
    virtual void disconnected() = 0;
    virtual bool isConnected() const = 0;
    // Microseconds on the device's time line; poll() is due at nextWakeUs() when it has one.
    virtual std::int64_t nowUs() const = 0;
    virtual std::optional<std::int64_t> nextWakeUs() const = 0;
    virtual void poll() = 0;
};

// A device that keeps the pipe of its one connection and can hang up by itself.
class PipedTcpDevice : public TcpDevice {
public:
    bool isConnected() const override { return pipe_.send != nullptr; }
    // Ends the connection from the device's side, as disconnected() would, then closes the pipe.
    void hangUp() {
        if (!isConnected()) return;
        auto close = pipe_.close;
        disconnected();
        if (close) close();
    }

protected:
    TcpPipe pipe_;
};

}  // namespace sim
