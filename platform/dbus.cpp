#include "platform/dbus.h"

#include "platform/dbus_internal.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <utility>

namespace platform {

int buildInhibitFd = -1;

namespace {

struct DbusState {
    // Set once both setting calls failed; a desktop without a portal then
    // costs two failed calls per process, not two per read.
    bool portalAbsent = false;
};

DbusState state;

constexpr int kShowItemsTimeoutMs = 3000;
constexpr int kInhibitTimeoutMs = 1000;
constexpr int kSettingTimeoutMs = 500;

// Sends the call and returns the method return, or null for an error reply,
// a timeout or no connection.
MessageRef callAndWait(DBusConnection* conn, const MessageRef& msg, int timeoutMs) {
    DBusError err;
    dbus_error_init(&err);
    MessageRef reply(dbus_connection_send_with_reply_and_block(conn, msg.get(), timeoutMs, &err));
    dbus_error_free(&err);
    if (reply && dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
        return MessageRef();
    return reply;
}

MessageRef settingCall(DBusConnection* conn, const char* method, const char* nameSpace,
                       const char* key) {
    MessageRef msg(dbus_message_new_method_call("org.freedesktop.portal.Desktop",
                                                "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", method));
    if (!msg || !dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &nameSpace, DBUS_TYPE_STRING,
                                          &key, DBUS_TYPE_INVALID))
        return MessageRef();
    return callAndWait(conn, msg, kSettingTimeoutMs);
}

// First argument of the reply with any variants around it taken off ("Read"
// wraps the value twice).
SettingValue decodeSetting(DBusMessage* reply) {
    SettingValue v;
    DBusMessageIter it;
    if (!dbus_message_iter_init(reply, &it)) return v;
    int type = dbus_message_iter_get_arg_type(&it);
    // The wire format bounds nesting; the bound here only keeps the loop finite.
    for (int depth = 0; type == DBUS_TYPE_VARIANT && depth < 64; ++depth) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
        type = dbus_message_iter_get_arg_type(&it);
    }
    switch (type) {
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(&it, &b);
        v.kind = SettingKind::Bool;
        v.number = b ? 1 : 0;
        break;
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t i = 0;
        dbus_message_iter_get_basic(&it, &i);
        v.kind = SettingKind::Integer;
        v.number = i;
        break;
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t u = 0;
        dbus_message_iter_get_basic(&it, &u);
        v.kind = SettingKind::Integer;
        v.number = static_cast<std::int64_t>(u);
        break;
    }
    case DBUS_TYPE_STRING: {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        v.kind = SettingKind::String;
        v.text = s ? s : "";
        break;
    }
    default: break;
    }
    return v;
}

}  // namespace

// The shared connection, or null. libdbus makes the process exit when a
// shared connection drops unless told otherwise, so that is switched off on
// every get (a reconnect after a drop is a fresh connection).
ConnectionRef getBus(DBusBusType type) {
    DBusError err;
    dbus_error_init(&err);
    ConnectionRef conn(dbus_bus_get(type, &err));
    dbus_error_free(&err);
    if (conn) dbus_connection_set_exit_on_disconnect(conn.get(), FALSE);
    return conn;
}

// libdbus aborts the process on a string that is not UTF-8, so every text
// from a caller is checked before it is appended.
bool validText(const char* s) {
    if (!s) return false;
    DBusError err;
    dbus_error_init(&err);
    bool ok = dbus_validate_utf8(s, &err);
    dbus_error_free(&err);
    return ok;
}

bool fileManagerShowItems(const char* const* uris, int count) {
    if (count < 0 || (count > 0 && !uris)) return false;
    for (int i = 0; i < count; ++i)
        if (!validText(uris[i])) return false;
    const ConnectionRef conn = getBus(DBUS_BUS_SESSION);
    if (!conn) return false;
    const MessageRef msg(dbus_message_new_method_call("org.freedesktop.FileManager1",
                                                      "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems"));
    if (!msg) return false;
    DBusMessageIter it, array;
    dbus_message_iter_init_append(msg.get(), &it);
    if (!dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &array))
        return false;
    bool built = true;
    for (int i = 0; i < count && built; ++i)
        built = dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &uris[i]);
    if (!dbus_message_iter_close_container(&it, &array)) built = false;
    const char* startupId = "";
    if (built) built = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &startupId);
    return built && callAndWait(conn.get(), msg, kShowItemsTimeoutMs);
}

int inhibitSleep(const char* who, const char* why) {
    if (!validText(who) || !validText(why)) return -1;
    const ConnectionRef conn = getBus(DBUS_BUS_SYSTEM);
    if (!conn) return -1;
    const MessageRef msg(dbus_message_new_method_call("org.freedesktop.login1",
                                                      "/org/freedesktop/login1",
                                                      "org.freedesktop.login1.Manager", "Inhibit"));
    const char* what = "sleep:idle";
    const char* mode = "block";
    if (!msg || !dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING,
                                          &who, DBUS_TYPE_STRING, &why, DBUS_TYPE_STRING, &mode,
                                          DBUS_TYPE_INVALID))
        return -1;
    const MessageRef reply = callAndWait(conn.get(), msg, kInhibitTimeoutMs);
    int fd = -1;
    DBusMessageIter it;
    // The descriptor read from the reply is a duplicate that we own; libdbus
    // receives descriptors close-on-exec.
    if (reply && dbus_message_iter_init(reply.get(), &it) &&
        dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UNIX_FD)
        dbus_message_iter_get_basic(&it, &fd);
    return fd;
}

SettingValue readPortalSetting(const char* nameSpace, const char* key) {
    SettingValue v;
    if (state.portalAbsent) return v;
    if (!validText(nameSpace) || !validText(key)) return v;
    const ConnectionRef conn = getBus(DBUS_BUS_SESSION);
    if (!conn) return v;
    MessageRef reply = settingCall(conn.get(), "ReadOne", nameSpace, key);
    // Older portals only have Read; a key the portal lacks fails both.
    if (!reply) reply = settingCall(conn.get(), "Read", nameSpace, key);
    if (reply)
        v = decodeSetting(reply.get());
    else
        state.portalAbsent = true;
    return v;
}

void setBuildInhibit(bool on) {
    if (on) {
        if (buildInhibitFd < 0) buildInhibitFd = inhibitSleep("HBT Launcher", "Building the game");
    } else if (buildInhibitFd >= 0) {
        ::close(buildInhibitFd);
        buildInhibitFd = -1;
    }
}

bool portalAbsent() {
    return state.portalAbsent;
}

void resetPortalState() {
    state.portalAbsent = false;
}

}  // namespace platform
