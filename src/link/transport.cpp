#include "link/transport.h"

#include "common/text.h"

namespace links {

std::string sentLine(const common::Bytes& telegram, const SecretSpan& secret) {
    std::string line = "Sent: ";
    for (std::size_t i = 0; i < telegram.size(); ++i) {
        line += secret.covers(i) ? std::string("**") : common::hexByte(telegram[i]);
        line += ' ';
    }
    return line;
}

std::string timeNow(platform::Platform& p) {
    return p.locale().longTime(p.clock().now());
}

std::string dateNow(platform::Platform& p) {
    return p.locale().shortDate(p.clock().now());
}

}  // namespace links
