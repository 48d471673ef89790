/*
 * Builds log texts for the links: the sent telegram in hex with its secret masked, and the
 * platform's local time and date.
 */
#include "link/transport.h"

#include "common/text.h"

namespace links {

std::string sentLine(const common::Bytes& telegram, const SecretSpan& secret) {
    return "Sent: " + common::hexLine(telegram, secret);
}

std::string timeNow(platform::Platform& p) {
    return p.locale().longTime(p.clock().now());
}

std::string dateNow(platform::Platform& p) {
    return p.locale().shortDate(p.clock().now());
}

}  // namespace links
