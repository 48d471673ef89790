// The Qt serial port against a real pseudo-terminal: the test plays the bus on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QSerialPort>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "gui/platform_qt_serial.h"
#include "gui/qt_test_app.h"
#include "io/io_wait.h"

namespace {

using common::Bytes;

// One pseudo-terminal; the slave's path is what the program opens as its serial port.
class Pty {
public:
    Pty() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = name;
    }
    ~Pty() {
        if (slave_ >= 0) ::close(slave_);
        ::close(master_);
    }
    const std::string& path() const { return path_; }
    // The master reads EIO while no slave is open, so the test keeps one until the port is open.
    void releaseSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

    void write(const Bytes& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // What has arrived on the master side, without waiting.
    Bytes readNow() const { return read(1, 0); }

    Bytes read(std::size_t count, int limitMs = 10'000) const {
        Bytes out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0) break;
            std::uint8_t buffer[256];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

class SerialPtyTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    void openAt2400Even() {
        port.setPortName(pty.path());
        port.setBaudRate(2400);
        port.setParity(platform::Parity::Even);
        port.setDataBits(8);
        port.setStopBits(1);
        port.open();
        pty.releaseSlave();
    }

    Bytes readUntil(std::size_t count) {
        Bytes got;
        testing_io::waitFor([&] {
            Bytes more = port.readAvailable();
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= count;
        });
        return got;
    }

    Pty pty;
    gui::QtSerialPort port;
};

const Bytes kReqUd2{0x10, 0x7B, 0x05, 0x80, 0x16};
const Bytes kShortReply{0xE5};

TEST_F(SerialPtyTest, WritesARequestAndReadsTheReply) {
    openAt2400Even();
    ASSERT_TRUE(port.isOpen());
    port.write(kReqUd2);
    EXPECT_EQ(pty.read(kReqUd2.size()), kReqUd2);

    EXPECT_TRUE(port.readAvailable().empty()) << "nothing waiting yet";
    Bytes reply{0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7F, 0x16};
    pty.write(reply);
    EXPECT_EQ(readUntil(reply.size()), reply);

    // Old bytes are gone after a purge of the input.
    pty.write(kShortReply);
    QThread::msleep(50);
    port.purgeInput();
    EXPECT_TRUE(port.readAvailable().empty());

    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.readAvailable().empty()) << "a closed port reads nothing";
    EXPECT_THROW(port.write(kReqUd2), std::runtime_error);
}

TEST_F(SerialPtyTest, ProbeSeesAPortInUse) {
    Pty other;
    EXPECT_TRUE(port.probeExclusive(other.path())) << "a free port";
    QSerialPort holder(QString::fromStdString(other.path()));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    EXPECT_FALSE(port.probeExclusive(other.path())) << "held by another port object";
    holder.close();
    EXPECT_TRUE(port.probeExclusive(other.path()));

    // Our own open port counts as in use too, and the failure of a second open is reported.
    openAt2400Even();
    EXPECT_FALSE(port.probeExclusive(pty.path()));
    gui::QtSerialPort second;
    second.setPortName(pty.path());
    EXPECT_THROW(second.open(), std::runtime_error);

    EXPECT_FALSE(port.probeExclusive("COM4000"));
    EXPECT_FALSE(port.probeExclusive("not a port"));
}

TEST_F(SerialPtyTest, OpenFailuresCarryTheSystemsText) {
    port.setPortName("/dev/no-such-tty");
    try {
        port.open();
        FAIL() << "opened a device that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_FALSE(port.isOpen());
    port.setPortName("LPT1");
    EXPECT_THROW(port.open(), std::runtime_error);
}

TEST_F(SerialPtyTest, AWorkerThreadUsesThePortThroughTheOwningThread) {
    openAt2400Even();
    std::atomic<bool> done = false;
    Bytes fromWorker;
    std::thread worker([&] {
        port.write(kReqUd2);
        for (int i = 0; i < 200 && fromWorker.empty(); ++i) {
            fromWorker = port.readAvailable();
            if (fromWorker.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    // The port's thread keeps its events running while the bus answers.
    Bytes request;
    EXPECT_TRUE(testing_io::waitFor([&] {
        Bytes more = pty.readNow();
        request.insert(request.end(), more.begin(), more.end());
        return request.size() >= kReqUd2.size();
    }));
    EXPECT_EQ(request, kReqUd2);
    pty.write(kShortReply);
    EXPECT_TRUE(testing_io::waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(fromWorker, kShortReply);
}

}  // namespace
