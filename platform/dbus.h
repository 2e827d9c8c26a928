// Small synchronous D-Bus clients for desktop services: the file manager,
// login1's sleep inhibitor and the desktop portal's settings. Each call takes
// the shared bus connection, makes one blocking call with a short timeout and
// drops its reference again; nothing is listened to.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What a setting read found; None when nothing usable.
enum class SettingKind : std::int32_t { None = 0, String = 1, Integer = 2, Bool = 3 };

struct SettingValue {
    SettingKind kind = SettingKind::None;
    std::string text;
    std::int64_t number = 0;

    bool operator==(const SettingValue&) const = default;
};

// Asks org.freedesktop.FileManager1 to show the items (URIs) selected. True
// when it answered with a method return within 3 s.
bool fileManagerShowItems(const char* const* uris, int count);

// A "sleep:idle" block inhibitor from login1 on the system bus: a descriptor
// that holds it until closed, or -1.
int inhibitSleep(const char* who, const char* why);

// One setting from the desktop portal (ReadOne, then Read). Once both calls
// have failed, every later read returns None without touching the bus.
SettingValue readPortalSetting(const char* nameSpace, const char* key);

// The inhibitor held while the build or disc-copy task runs; -1 when none.
extern int buildInhibitFd;

// On: takes the inhibitor unless one is held. Off: releases a held one.
void setBuildInhibit(bool on);

}  // namespace platform
