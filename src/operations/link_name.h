#pragma once
// What names the link a reading came through, as the readings history keeps it: the serial
// port's name ("COM1", "/dev/ttyUSB0"), "gateway a.b.c.d" with the gateway's network number,
// "LUMO host:port" and "Xport host:port" with the remote end of the settings.
#include <string>

#include "link/link_manager.h"
#include "link/link_settings.h"
#include "link/packet.h"

namespace ops {

std::string linkName(const links::LinkSettings& settings, const links::NetworkNumber& gatewayNetwork);
// The link of the settings in force (the operation's while one holds the link).
std::string linkName(links::LinkManager& link);

}  // namespace ops
