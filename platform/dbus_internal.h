// What only the D-Bus clients and their tests use.
#pragma once

#include "platform/dbus.h"

#include <dbus/dbus.h>

#include <utility>

namespace platform {

// Owns one reference to a libdbus object held in a local, so that every
// return path lets go of it.
template <class T, void (*Unref)(T*)>
class DbusRef {
public:
    explicit DbusRef(T* object = nullptr) : object_(object) {}
    ~DbusRef() {
        if (object_) Unref(object_);
    }
    DbusRef(DbusRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    DbusRef& operator=(DbusRef&& other) noexcept {
        if (this != &other) {
            if (object_) Unref(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    DbusRef(const DbusRef&) = delete;
    DbusRef& operator=(const DbusRef&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller.
    T* release() { return std::exchange(object_, nullptr); }

private:
    T* object_;
};

using MessageRef = DbusRef<DBusMessage, dbus_message_unref>;
using ConnectionRef = DbusRef<DBusConnection, dbus_connection_unref>;

// This process's connection to the bus, with exit on disconnect switched
// off; null when there is none. A new one must be authenticated and
// registered within `budgetMs`: a bus that takes longer counts as absent
// for the rest of the process (until resetBusConnections), so a silent bus
// costs one budget, once.
ConnectionRef getBus(DBusBusType type, int budgetMs);
// Closes the kept connections and forgets silent buses (for tests).
void resetBusConnections();

// libdbus aborts the process on a string that is not UTF-8: true only for a
// non-null UTF-8 text.
bool validText(const char* s);

// Whether setting reads have given up on the portal, and a way to try it
// again (for tests, and for a desktop session that was restarted).
bool portalAbsent();
void resetPortalState();

}  // namespace platform
