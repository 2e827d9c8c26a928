// What only the D-Bus clients and their tests use.
#pragma once

#include "platform/dbus.h"

namespace platform {

// Whether setting reads have given up on the portal, and a way to try it
// again (for tests, and for a desktop session that was restarted).
bool portalAbsent();
void resetPortalState();

}  // namespace platform
