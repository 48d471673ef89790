#pragma once
// Each meter's JSON object published to an MQTT broker as PREFIX/<ID>, QoS 1, through
// libmosquitto: how readings reach a home-automation hub or a time-series database.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

struct mosquitto;

namespace cli {

// The broker cannot be reached or refused us; what() is the library's reason.
class MqttError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MqttBroker {
    std::string host;
    int port = 1883;
};

// "HOST" or "HOST:PORT"; nullopt for an empty host or a port that is not 1..65535.
std::optional<MqttBroker> parseBroker(const std::string& text);

class MqttPublisher {
public:
    // Connects and waits for the broker's answer; raises MqttError. `password` may be null.
    MqttPublisher(const MqttBroker& broker, std::string prefix, const std::optional<std::string>& user,
                  const char* password);
    // Waits for the broker to acknowledge what was published, then disconnects.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void publish(const std::string& id, const std::string& json);
    // True once every message has been acknowledged within `timeoutMs`.
    bool flush(int timeoutMs);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);

    mosquitto* client_ = nullptr;
    std::string prefix_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> connack_;
    int sent_ = 0;
    int acknowledged_ = 0;
};

}  // namespace cli
