#include "platform/dbus.h"

#include "platform/dbus_internal.h"
#include "platform/sysutil.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace platform {

int buildInhibitFd = -1;

namespace {

// This process's connection to one bus: a private one, opened with a deadline
// (libdbus's shared connection would wait without limit for a bus that
// accepts and never answers) and kept, as a shared one would be, while the
// bus stays connected. Closed at exit, as a private connection must be.
struct BusLink {
    DBusConnection* conn = nullptr;
    bool silent = false;  // did not answer within a budget: absent from then on
    ~BusLink() { drop(); }
    void drop() {
        if (!conn) return;
        dbus_connection_close(conn);
        dbus_connection_unref(conn);
        conn = nullptr;
    }
};

struct DbusState {
    // Set once both setting calls failed; a desktop without a portal then
    // costs two failed calls per process, not two per read.
    bool portalAbsent = false;
    BusLink session, system;
};

DbusState state;

constexpr int kShowItemsTimeoutMs = 3000;
constexpr int kInhibitTimeoutMs = 1000;
constexpr int kSettingTimeoutMs = 500;

std::int64_t deadlineAfter(int ms) {
    return monotonicNs() + std::int64_t(ms) * 1000000;
}

// What is left of a budget, at least 1 ms (0 would mean libdbus's default).
int msLeft(std::int64_t deadline) {
    const std::int64_t left = (deadline - monotonicNs()) / 1000000;
    return left < 1 ? 1 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

// The address libdbus would use, without autolaunch (which starts programs).
std::string busAddress(DBusBusType type) {
    const char* env = std::getenv(type == DBUS_BUS_SYSTEM ? "DBUS_SYSTEM_BUS_ADDRESS"
                                                          : "DBUS_SESSION_BUS_ADDRESS");
    if (env && *env) return env;
    if (type == DBUS_BUS_SYSTEM) return "unix:path=/var/run/dbus/system_bus_socket";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped) return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// A new connection, authenticated and registered (Hello) before `deadline`;
// null otherwise, with `timedOut` set when the bus did not answer in time.
DBusConnection* openBus(DBusBusType type, std::int64_t deadline, bool& timedOut) {
    timedOut = false;
    const std::string address = busAddress(type);
    if (address.empty()) return nullptr;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* conn = dbus_connection_open_private(address.c_str(), &err);
    dbus_error_free(&err);
    if (!conn) return nullptr;
    dbus_connection_set_exit_on_disconnect(conn, FALSE);
    // The authentication runs before this first call goes out. libdbus's
    // blocking call waits for it without limit, so the call is sent without
    // blocking and the connection read until the answer or the deadline.
    MessageRef hello(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "Hello"));
    DBusPendingCall* pending = nullptr;
    if (hello && dbus_connection_send_with_reply(conn, hello.get(), &pending, msLeft(deadline)) &&
        pending) {
        while (!dbus_pending_call_get_completed(pending) && monotonicNs() < deadline &&
               dbus_connection_read_write_dispatch(conn, msLeft(deadline))) {}
        const bool completed = dbus_pending_call_get_completed(pending);
        timedOut = !completed && dbus_connection_get_is_connected(conn);
        MessageRef reply(completed ? dbus_pending_call_steal_reply(pending) : nullptr);
        if (!completed) dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        const char* name = nullptr;
        if (reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            dbus_message_get_args(reply.get(), &err, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
            dbus_bus_set_unique_name(conn, name)) {
            dbus_error_free(&err);
            return conn;
        }
        dbus_error_free(&err);
    }
    dbus_connection_close(conn);
    dbus_connection_unref(conn);
    return nullptr;
}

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
                       const char* key, int timeoutMs) {
    MessageRef msg(dbus_message_new_method_call("org.freedesktop.portal.Desktop",
                                                "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", method));
    if (!msg || !dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &nameSpace, DBUS_TYPE_STRING,
                                          &key, DBUS_TYPE_INVALID))
        return MessageRef();
    return callAndWait(conn, msg, timeoutMs);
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

ConnectionRef getBus(DBusBusType type, int budgetMs) {
    BusLink& link = type == DBUS_BUS_SYSTEM ? state.system : state.session;
    // A dropped bus is opened afresh: it may have been restarted.
    if (link.conn && !dbus_connection_get_is_connected(link.conn)) link.drop();
    if (!link.conn && !link.silent) {
        bool timedOut = false;
        link.conn = openBus(type, deadlineAfter(budgetMs), timedOut);
        link.silent = timedOut;
    }
    return ConnectionRef(link.conn ? dbus_connection_ref(link.conn) : nullptr);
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
    const std::int64_t deadline = deadlineAfter(kShowItemsTimeoutMs);
    const ConnectionRef conn = getBus(DBUS_BUS_SESSION, kShowItemsTimeoutMs);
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
    return built && callAndWait(conn.get(), msg, msLeft(deadline));
}

int inhibitSleep(const char* who, const char* why) {
    if (!validText(who) || !validText(why)) return -1;
    const std::int64_t deadline = deadlineAfter(kInhibitTimeoutMs);
    const ConnectionRef conn = getBus(DBUS_BUS_SYSTEM, kInhibitTimeoutMs);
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
    const MessageRef reply = callAndWait(conn.get(), msg, msLeft(deadline));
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
    // The connection comes out of the first call's budget.
    const std::int64_t deadline = deadlineAfter(kSettingTimeoutMs);
    const ConnectionRef conn = getBus(DBUS_BUS_SESSION, kSettingTimeoutMs);
    if (!conn) return v;
    MessageRef reply = settingCall(conn.get(), "ReadOne", nameSpace, key, msLeft(deadline));
    // Older portals only have Read; a key the portal lacks fails both.
    if (!reply) reply = settingCall(conn.get(), "Read", nameSpace, key, kSettingTimeoutMs);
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

void resetBusConnections() {
    state.session.drop();
    state.session.silent = false;
    state.system.drop();
    state.system.silent = false;
}

}  // namespace platform
