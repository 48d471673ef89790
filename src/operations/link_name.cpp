/*
 * Builds a link's name from its settings, except for the gateway's network number, which is read
 * from the link's state.
 */
#include "operations/link_name.h"

#include <mutex>

namespace ops {

namespace {

// The remote end as the settings give it; an empty port is the link's usual one.
std::string remoteEnd(const links::LinkSettings& s, int usualPort) {
    return s.remoteIp + ":" + (s.remotePortText.empty() ? std::to_string(usualPort) : s.remotePortText);
}

}  // namespace

std::string linkName(const links::LinkSettings& settings, const links::NetworkNumber& gatewayNetwork) {
    switch (settings.kind) {
        case links::LinkKind::Serial:
            return settings.portName;
        case links::LinkKind::Gateway:
            return "gateway " + links::networkNumberText(gatewayNetwork);
        case links::LinkKind::Lumo:
            return "LUMO " + remoteEnd(settings, links::LumoTransport::kUsualPort);
        case links::LinkKind::Xport:
            return "Xport " + remoteEnd(settings, links::XportTransport::kUsualPort);
    }
    // Reached only when kind holds none of the listed values. With no default above, a compiler
    // can warn about a new kind.
    return settings.portName;
}

std::string linkName(links::LinkManager& link) {
    links::NetworkNumber network;
    {
        // The lock covers only the copy; settingsInForce is called after it is released.
        std::lock_guard lock(link.bufferLock());
        network = link.state().networkNumber;
    }
    return linkName(link.settingsInForce(), network);
}

}  // namespace ops
