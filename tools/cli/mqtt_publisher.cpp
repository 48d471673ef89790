/*
 * Runs one libmosquitto client whose network thread works beside the caller's thread. The
 * constructor connects, starts that thread and blocks until onConnect has stored the broker's
 * answer; publish then hands messages over, and flush waits until the acknowledgements have caught
 * up with them. The callbacks and the caller share connack_, sent_ and acknowledged_ under mutex_,
 * and changed_ wakes whoever waits.
 */
#include "tools/cli/mqtt_publisher.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/text.h"

namespace cli {

namespace {

// MOSQ_ERR_ERRNO only says that the cause is in errno, so call this before anything else can
// overwrite errno.
std::string reasonOf(int rc) {
    return rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
}

// The library is set up once for the program.
void initLibrary() {
    static const int done = [] { return mosquitto_lib_init(); }();
    (void)done;
}

constexpr int kConnectWaitMs = 10'000;

}  // namespace

std::optional<MqttBroker> parseBroker(const std::string& text) {
    MqttBroker broker{text, 1883};
    const auto colon = text.rfind(':');
    // A port is split off only when the text has exactly one colon: "hub:1884" gives host "hub"
    // and port 1884. With several colons, as in a bare IPv6 address, the whole text is the host
    // and the port stays 1883.
    if (colon != std::string::npos && text.find(':') == colon) {
        const auto port = common::parseInt(text.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535) return std::nullopt;
        broker = {text.substr(0, colon), static_cast<int>(*port)};
    }
    if (broker.host.empty()) return std::nullopt;
    return broker;
}

MqttPublisher::MqttPublisher(const MqttBroker& broker, std::string prefix,
                             const std::optional<std::string>& user, const char* password)
    : prefix_(std::move(prefix)) {
    initLibrary();
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) throw MqttError(std::strerror(errno));
    mosquitto_connect_callback_set(client_, &MqttPublisher::onConnect);
    mosquitto_publish_callback_set(client_, &MqttPublisher::onPublish);
    // The destructor does not run for an object whose constructor throws, so each failure from
    // here on must destroy the client itself.
    const auto fail = [this](const std::string& why) {
        mosquitto_destroy(client_);
        client_ = nullptr;
        return MqttError(why);
    };
    if (user) {
        if (const int rc = mosquitto_username_pw_set(client_, user->c_str(), password);
            rc != MOSQ_ERR_SUCCESS)
            throw fail(reasonOf(rc));
    }
    if (const int rc = mosquitto_connect(client_, broker.host.c_str(), broker.port, 60);
        rc != MOSQ_ERR_SUCCESS)
        throw fail(reasonOf(rc));
    if (const int rc = mosquitto_loop_start(client_); rc != MOSQ_ERR_SUCCESS) throw fail(reasonOf(rc));
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kConnectWaitMs),
                           [this] { return connack_.has_value(); })) {
        // Stopping the loop waits for the network thread, which may itself be waiting for mutex_
        // in onConnect, so holding the lock here could deadlock.
        lock.unlock();
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        throw fail("the broker did not answer");
    }
    if (*connack_ != 0) {
        const int code = *connack_;
        lock.unlock();
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        throw fail(mosquitto_connack_string(code));
    }
}

MqttPublisher::~MqttPublisher() {
    if (!client_) return;
    // The flush comes first because acknowledgements arrive only while the connection and the
    // network thread live. It gives up after ten seconds, so an unresponsive broker cannot hold
    // the program's exit for longer in this step.
    flush(kConnectWaitMs);
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

void MqttPublisher::publish(const std::string& id, const std::string& json) {
    const std::string topic = prefix_ + "/" + id;
    {
        // Counted before the message is handed over, since its acknowledgement can arrive on the
        // network thread before mosquitto_publish returns. The lock is released again so that
        // onPublish can take it.
        std::lock_guard lock(mutex_);
        ++sent_;
    }
    // A message the library cannot queue is counted as answered, so the flush does not wait for it.
    if (mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(json.size()), json.data(), 1,
                          false) != MOSQ_ERR_SUCCESS) {
        std::lock_guard lock(mutex_);
        ++acknowledged_;
        changed_.notify_all();
    }
}

bool MqttPublisher::flush(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return acknowledged_ >= sent_; });
}

void MqttPublisher::onConnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard lock(p->mutex_);
    p->connack_ = rc;
    p->changed_.notify_all();
}

void MqttPublisher::onPublish(mosquitto*, void* self, int) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard lock(p->mutex_);
    ++p->acknowledged_;
    p->changed_.notify_all();
}

}  // namespace cli
