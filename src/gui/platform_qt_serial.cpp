/*
 * Drives one QSerialPort from whichever thread calls, by running each operation that touches the
 * port on the thread that owns it. The setters only store settings, and open() turns them into Qt
 * values and applies them together, so they must be called before it. Reads and writes work on the
 * system's buffers at once instead of waiting for the event loop. Failures to open or write reach
 * the caller as std::runtime_error, even across threads.
 */
#include "gui/platform_qt_serial.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace gui {

namespace {

QSerialPort::Parity qtParity(platform::Parity parity) {
    switch (parity) {
        case platform::Parity::Even:
            return QSerialPort::EvenParity;
        case platform::Parity::Odd:
            return QSerialPort::OddParity;
        case platform::Parity::Mark:
            return QSerialPort::MarkParity;
        case platform::Parity::Space:
            return QSerialPort::SpaceParity;
        case platform::Parity::None:
            break;
    }
    return QSerialPort::NoParity;
}

// Sizes other than 5, 6 and 7 fall back to 8 bits, so a stored 9 opens the line with Data8.
QSerialPort::DataBits qtDataBits(int bits) {
    switch (bits) {
        case 5:
            return QSerialPort::Data5;
        case 6:
            return QSerialPort::Data6;
        case 7:
            return QSerialPort::Data7;
        default:
            return QSerialPort::Data8;
    }
}

// Callers build this before clearError(), so the text still belongs to the call that failed.
std::runtime_error failure(const QSerialPort& port) {
    return std::runtime_error(port.errorString().toStdString());
}

}  // namespace

QtSerialPort::QtSerialPort() : port_(std::make_unique<QSerialPort>()) {}

QtSerialPort::~QtSerialPort() {
    if (port_->isOpen()) port_->close();
}

// Runs fn at once on the owner thread; from another thread it queues fn and blocks until it has
// finished. That wait ends only if the owner thread is running its event loop, so the owner must
// not itself be waiting for the caller. Blocking is also what lets fn and the queued lambda
// capture the caller's locals by reference.
void QtSerialPort::onOwnerThread(const std::function<void()>& fn) const {
    if (QThread::currentThread() == port_->thread()) {
        fn();
        return;
    }
    // The hand-over and the hand-back go through a standard mutex rather than Qt's blocking
    // connection alone, so what each side wrote before is ordered for race checkers too (Qt's own
    // locks are invisible to them).
    std::exception_ptr error;
    std::mutex handOver;
    std::condition_variable finished;
    bool done = false;
    { std::lock_guard lock(handOver); }
    QMetaObject::invokeMethod(
        port_.get(),
        [&] {
            { std::lock_guard lock(handOver); }
            // An exception must not escape into Qt's event loop, so it is carried back and
            // rethrown in the calling thread.
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            // Notifying under the lock keeps the waiter from returning, and destroying the mutex
            // and condition on its stack, before this side is done with them.
            std::lock_guard lock(handOver);
            done = true;
            finished.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handOver);
    // The predicate covers work that finished before the wait began, as well as spurious wake-ups.
    finished.wait(lock, [&] { return done; });
    if (error) std::rethrow_exception(error);
}

// Tries the device with a temporary port object and leaves port_ and its settings alone. An
// unknown name or a failed open both give false.
bool QtSerialPort::probeExclusive(const std::string& portName) {
    bool free = false;
    onOwnerThread([&] {
        std::string device = platform::serialDevicePath(portName);
        if (device.empty()) return;
        QSerialPort probe;
        probe.setPortName(QString::fromStdString(device));
        if (probe.open(QIODevice::ReadWrite)) {
            free = true;
            probe.close();
        }
    });
    return free;
}

void QtSerialPort::setPortName(const std::string& portName) {
    portName_ = portName;
}
// An open port keeps its old rate: after setBaudRate(9600) the line changes only at the next
// open().
void QtSerialPort::setBaudRate(int baud) {
    baud_ = baud;
}
void QtSerialPort::setParity(platform::Parity parity) {
    parity_ = parity;
}
void QtSerialPort::setDataBits(int bits) {
    dataBits_ = bits;
}
void QtSerialPort::setStopBits(int bits) {
    stopBits_ = bits;
}

void QtSerialPort::open() {
    onOwnerThread([&] {
        // Reopening starts from a closed port, so changed settings and a changed name take effect.
        if (port_->isOpen()) port_->close();
        std::string device = platform::serialDevicePath(portName_);
        if (device.empty()) throw std::runtime_error("There is no serial port named '" + portName_ + "'");
        port_->setPortName(QString::fromStdString(device));
        port_->setBaudRate(baud_);
        port_->setParity(qtParity(parity_));
        port_->setDataBits(qtDataBits(dataBits_));
        port_->setStopBits(stopBits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
        port_->setFlowControl(QSerialPort::NoFlowControl);
        if (!port_->open(QIODevice::ReadWrite)) {
            auto error = failure(*port_);
            port_->clearError();
            throw error;
        }
        // The bus adapters take their power and direction from nothing but the data lines.
        port_->setDataTerminalReady(false);
        port_->setRequestToSend(false);
        port_->clearError();
    });
}

void QtSerialPort::close() {
    onOwnerThread([&] {
        if (port_->isOpen()) port_->close();
        port_->clearError();
    });
}

bool QtSerialPort::isOpen() const {
    bool open = false;
    onOwnerThread([&] { open = port_->isOpen(); });
    return open;
}

void QtSerialPort::purge() {
    onOwnerThread([&] {
        if (port_->isOpen()) port_->clear(QSerialPort::AllDirections);
    });
}

void QtSerialPort::purgeInput() {
    onOwnerThread([&] {
        if (!port_->isOpen()) return;
        // Take in what the system holds first, so that old bytes cannot surface later.
        port_->waitForReadyRead(0);
        port_->clear(QSerialPort::Input);
        port_->readAll();
        port_->clearError();
    });
}

common::Bytes QtSerialPort::readAvailable() {
    common::Bytes out;
    onOwnerThread([&] {
        if (!port_->isOpen()) return;
        // The handlers poll from timer ticks and waits, not always through the event loop,
        // so take what the system has received now.
        port_->waitForReadyRead(0);
        // Finding nothing within 0 ms counts as a timeout in Qt, but is normal when polling; other
        // errors stay set.
        if (port_->error() == QSerialPort::TimeoutError) port_->clearError();
        QByteArray data = port_->readAll();
        out.assign(data.begin(), data.end());
    });
    return out;
}

void QtSerialPort::write(const common::Bytes& data) {
    onOwnerThread([&] {
        // Writing to a closed port throws, while reading from one just returns no bytes.
        if (!port_->isOpen()) throw std::runtime_error("The serial port is not open");
        qint64 written =
            port_->write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
        if (written != static_cast<qint64>(data.size())) {
            auto error = failure(*port_);
            port_->clearError();
            throw error;
        }
        // Direct writes: hand the bytes to the system now rather than at the next event loop turn.
        port_->flush();
        // Waits at most 100 ms for bytes that flush() could not hand over; running out of time is
        // not reported to the caller.
        if (port_->bytesToWrite() > 0) port_->waitForBytesWritten(100);
        if (port_->error() == QSerialPort::TimeoutError) port_->clearError();
    });
}

}  // namespace gui
