// A stand-in desktop service on a private bus, for the D-Bus client tests.
//
//   dbus_standin ADDRESS ROLE RECORD [options]
//
// ROLE is portal (org.freedesktop.portal.Desktop), filemanager
// (org.freedesktop.FileManager1) or login1 (org.freedesktop.login1). Every
// call is appended to RECORD as one line, "Member|arg|arg..." (array items
// joined with ','), before it is answered. Options:
//   --methods A,B           portal methods that exist (default ReadOne,Read)
//   --value NS KEY SHAPE    a portal value; SHAPE is "none" (empty reply) or
//                           leading 'v's (variant layers) + u|i|b|s|d|x|o|as
//                           + ':' + value, e.g. "vu:1", "vvu:1", "vas:a,b"
//   --inhibit fd|string     Inhibit answers a pipe descriptor (default) or a
//                           string; a released descriptor records "released|N"
//   --error NAME            answer every call with this error
//   --sleep MS              sleep before answering
// Prints "ready" once it owns its name.
#include "tests/platform/standin_common.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using standin::sleepMs;
using standin::split;

// Settings from the command line, filled once by main before the connection is opened and only
// read afterwards. The values map goes from a (namespace, key) pair to the undecoded SHAPE text,
// which answer takes apart on each call.
struct Options {
    std::string address, role, record;
    std::vector<std::string> methods{"ReadOne", "Read"};
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::string inhibit = "fd";
    std::string error;
    long sleepMs = 0;
};

Options opt;

void record(const std::string& line) {
    // The qualified name is needed: an unqualified call would find this wrapper first.
    standin::record(opt.record, line);
}
// Entries are never erased, so an index stays tied to its Inhibit call: the first descriptor
// handed out is 0, the second 1, and "released|1" refers to the second even if the first is long
// gone.
std::vector<int> heldInhibitors;  // read ends; -1 once released

// Arguments of a call as "a|b|c" with array items joined by ','.
std::string describeArgs(DBusMessageIter* it) {
    // Each argument is preceded by '|', so the result can be appended straight to the member name.
    // An array of "a" and "b" followed by the string "x" gives "|a,b|x"; an empty array leaves
    // just its '|', and other types show as '?'.
    std::string out;
    do {
        int type = dbus_message_iter_get_arg_type(it);
        if (type == DBUS_TYPE_INVALID) break;
        out += '|';
        if (type == DBUS_TYPE_STRING) {
            const char* s = nullptr;
            dbus_message_iter_get_basic(it, &s);
            out += s;
        } else if (type == DBUS_TYPE_ARRAY &&
                   dbus_message_iter_get_element_type(it) == DBUS_TYPE_STRING) {
            DBusMessageIter sub;
            dbus_message_iter_recurse(it, &sub);
            bool first = true;
            while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRING) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&sub, &s);
                if (!first) out += ',';
                out += s;
                first = false;
                dbus_message_iter_next(&sub);
            }
        } else {
            out += "?";
        }
    } while (dbus_message_iter_next(it));
    return out;
}

bool appendBase(DBusMessageIter* it, const std::string& base, const std::string& value) {
    if (base == "u") {
        // The variable's width must match the wire type, because libdbus reads the value through a
        // pointer. That is also why the boolean below is a dbus_bool_t, which is 32 bits wide, and
        // not a C++ bool.
        dbus_uint32_t v = static_cast<dbus_uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        return dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v);
    }
    if (base == "i") {
        dbus_int32_t v = static_cast<dbus_int32_t>(std::strtol(value.c_str(), nullptr, 10));
        return dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v);
    }
    if (base == "b") {
        dbus_bool_t v = value == "1" ? TRUE : FALSE;
        return dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &v);
    }
    if (base == "x") {
        dbus_int64_t v = std::strtoll(value.c_str(), nullptr, 10);
        return dbus_message_iter_append_basic(it, DBUS_TYPE_INT64, &v);
    }
    if (base == "d") {
        double v = std::strtod(value.c_str(), nullptr);
        return dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &v);
    }
    if (base == "s" || base == "o") {
        // For string-like types libdbus expects the address of the char pointer, not the pointer
        // itself. It copies the text into the message, so the pointer need not outlive the call.
        const char* s = value.c_str();
        return dbus_message_iter_append_basic(
            it, base == "s" ? DBUS_TYPE_STRING : DBUS_TYPE_OBJECT_PATH, &s);
    }
    if (base == "as") {
        DBusMessageIter arr;
        if (!dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &arr)) return false;
        for (const std::string& item : split(value, ',')) {
            const char* s = item.c_str();
            dbus_message_iter_append_basic(&arr, DBUS_TYPE_STRING, &s);
        }
        return dbus_message_iter_close_container(it, &arr);
    }
    return false;
}

bool appendValue(DBusMessageIter* it, int layers, const std::string& base,
                 const std::string& value) {
    if (layers == 0) return appendBase(it, base, value);
    // A variant must declare the signature of its content when it is opened: another variant while
    // more than one layer remains, otherwise the base type. With two layers and base "u", the
    // outer one is opened with "v" and the inner one with "u", and appendBase then writes the
    // number.
    std::string inner = layers > 1 ? "v" : base;
    DBusMessageIter var;
    if (!dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, inner.c_str(), &var)) return false;
    if (!appendValue(&var, layers - 1, base, value)) return false;
    return dbus_message_iter_close_container(it, &var);
}

void sendError(DBusConnection* conn, DBusMessage* call, const char* name, const char* text) {
    DBusMessage* err = dbus_message_new_error(call, name, text);
    // Sending only queues the message, and the connection takes its own reference, so the local
    // one is dropped right after.
    dbus_connection_send(conn, err, nullptr);
    dbus_message_unref(err);
}

// Answers one call of the role; returns the reply or null after sending an error.
DBusMessage* answer(DBusConnection* conn, DBusMessage* call, const std::string& member) {
    // The reply is created before the outcome is known, so each path that sends an error must
    // release it first. A returned reply belongs to the caller.
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (opt.role == "portal") {
        const char* ns = "";
        const char* key = "";
        // Both strings are present because handle has already checked the "ss" signature. The
        // pointers refer to memory inside the call message and are not freed here.
        dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                              DBUS_TYPE_INVALID);
        auto found = opt.values.find({ns, key});
        if (found == opt.values.end()) {
            dbus_message_unref(reply);
            sendError(conn, call, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return nullptr;
        }
        const std::string& shape = found->second;
        if (shape == "none") return reply;
        size_t layers = 0;
        while (layers < shape.size() && shape[layers] == 'v') ++layers;
        size_t colon = shape.find(':');
        DBusMessageIter it;
        dbus_message_iter_init_append(reply, &it);
        // For "vvu:1", layers is 2 and colon is 3, so the base is "u" and the value "1". For
        // "vas:a,b", layers is 1 and colon is 3, giving "as" and "a,b".
        appendValue(&it, static_cast<int>(layers), shape.substr(layers, colon - layers),
                    shape.substr(colon + 1));
        (void)member;
        return reply;
    }
    if (opt.role == "login1") {
        if (opt.inhibit == "string") {
            const char* s = "not-a-descriptor";
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID);
            return reply;
        }
        // The client gets the write end and this process keeps the read end, which reports a
        // hang-up once every copy of the write end is closed. The local copy must therefore be
        // closed as well, or a release would never be noticed.
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) {
            dbus_message_unref(reply);
            sendError(conn, call, "org.freedesktop.DBus.Error.Failed", "pipe");
            return nullptr;
        }
        dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &p[1], DBUS_TYPE_INVALID);
        ::close(p[1]);  // the message holds its own duplicate
        heldInhibitors.push_back(p[0]);
        return reply;
    }
    return reply;  // filemanager: an empty method return
}

struct Target {
    const char* role;
    const char* busName;
    const char* path;
    const char* iface;
    const char* signature;
};

// One row per role. The signature is that of the role's methods: "ass" is an array of strings
// followed by one string, and "ssss" is four strings. A call with any other signature is refused
// in handle.
const Target kTargets[] = {
    {"portal", "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
     "org.freedesktop.portal.Settings", "ss"},
    {"filemanager", "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
     "org.freedesktop.FileManager1", "ass"},
    {"login1", "org.freedesktop.login1", "/org/freedesktop/login1",
     "org.freedesktop.login1.Manager", "ssss"},
};

bool methodExists(const std::string& member) {
    if (opt.role == "portal") {
        for (const std::string& m : opt.methods)
            if (m == member) return true;
        return false;
    }
    if (opt.role == "filemanager") return member == "ShowItems";
    // Only login1 is left here, since main rejects a role that has no row in kTargets.
    return member == "Inhibit";
}

void handle(DBusConnection* conn, DBusMessage* msg, const Target& t) {
    // Signals and replies that arrive on the connection are dropped without being recorded.
    if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    const char* path = dbus_message_get_path(msg);
    const char* iface = dbus_message_get_interface(msg);
    const char* memberC = dbus_message_get_member(msg);
    std::string member = memberC ? memberC : "";
    DBusMessageIter it;
    std::string args;
    // The init call returns false for a message without arguments, so args stays empty and the
    // record holds the bare member name.
    if (dbus_message_iter_init(msg, &it)) args = describeArgs(&it);
    // A method call may legally omit its interface; here that counts as a wrong target. The
    // recorded line shows the path, interface and member but not the arguments.
    if (!path || !iface || std::strcmp(path, t.path) != 0 || std::strcmp(iface, t.iface) != 0) {
        record("BADTARGET|" + std::string(path ? path : "") + "|" + (iface ? iface : "") + "|" +
               member);
        sendError(conn, msg, "org.freedesktop.DBus.Error.UnknownObject",
                  "wrong object or interface");
        return;
    }
    if (!methodExists(member)) {
        record("UNKNOWN|" + member + args);
        sendError(conn, msg, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
        return;
    }
    record(member + args);
    // The call is already on record at this point, so a bad signature yields two lines: Read with
    // the single string "a" leaves "Read|a" and then "BADSIGNATURE|s".
    if (!dbus_message_has_signature(msg, t.signature)) {
        record("BADSIGNATURE|" + std::string(dbus_message_get_signature(msg)));
        sendError(conn, msg, "org.freedesktop.DBus.Error.InvalidArgs", "wrong signature");
        return;
    }
    // The delay comes after recording, so a test can see the call while its answer is pending. It
    // blocks the only loop, so later calls and released descriptors wait too.
    if (opt.sleepMs > 0) sleepMs(opt.sleepMs);
    if (!opt.error.empty()) {
        sendError(conn, msg, opt.error.c_str(), "refused by the stand-in");
        return;
    }
    DBusMessage* reply = answer(conn, msg, member);
    if (reply) {
        dbus_connection_send(conn, reply, nullptr);
        dbus_message_unref(reply);
    }
    // Flushing writes the reply out now instead of on the next pass of the main loop. The error
    // returns above skip this and leave their message queued for that loop.
    dbus_connection_flush(conn);
}

void watchInhibitors() {
    for (size_t i = 0; i < heldInhibitors.size(); ++i) {
        if (heldInhibitors[i] < 0) continue;
        struct pollfd p {
            heldInhibitors[i], POLLIN, 0
        };
        // The zero timeout makes this a pure check that never blocks. Marking the slot -1
        // afterwards ensures that each release is recorded once.
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN | POLLERR))) {
            ::close(heldInhibitors[i]);
            heldInhibitors[i] = -1;
            record("released|" + std::to_string(i));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: dbus_standin ADDRESS ROLE RECORD [options]\n");
        return 2;
    }
    opt.address = argv[1];
    opt.role = argv[2];
    opt.record = argv[3];
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--methods" && i + 1 < argc) {
            opt.methods = split(argv[++i], ',');
        } else if (a == "--value" && i + 3 < argc) {
            // The three operands follow the option, so with --value at index 4 they are 5, 6 and
            // 7, and i moves to 7 before the loop steps on. Repeating a namespace and key replaces
            // the earlier value.
            opt.values[{argv[i + 1], argv[i + 2]}] = argv[i + 3];
            i += 3;
        } else if (a == "--inhibit" && i + 1 < argc) {
            opt.inhibit = argv[++i];
        } else if (a == "--error" && i + 1 < argc) {
            opt.error = argv[++i];
        } else if (a == "--sleep" && i + 1 < argc) {
            opt.sleepMs = std::strtol(argv[++i], nullptr, 10);
        } else {
            // An option with too few operands also ends up here, because its length check fails.
            // Exit status 2 marks a usage error, while bus failures below exit with 1.
            std::fprintf(stderr, "dbus_standin: bad option %s\n", a.c_str());
            return 2;
        }
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets)
        if (opt.role == t.role) target = &t;
    if (!target) {
        std::fprintf(stderr, "dbus_standin: unknown role %s\n", opt.role.c_str());
        return 2;
    }

    DBusError err;
    dbus_error_init(&err);
    DBusConnection* conn = dbus_connection_open_private(opt.address.c_str(), &err);
    // A privately opened connection is not registered automatically, and the bus requires
    // registration before it accepts other messages, such as the name request that follows.
    if (!conn || !dbus_bus_register(conn, &err)) {
        std::fprintf(stderr, "dbus_standin: cannot connect: %s\n", err.message ? err.message : "?");
        return 1;
    }
    if (!standin::ownAndAnnounce(conn, target->busName)) return 1;

    // The 50 ms limit lets watchInhibitors run regularly even when no message arrives. The call
    // returns false once the connection is lost, which ends the program when the bus goes away.
    while (dbus_connection_read_write(conn, 50)) {
        // One read can bring in several messages, so the queue is emptied before waiting again.
        // Each popped message is owned by this loop and released after handling.
        while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
            handle(conn, msg, *target);
            dbus_message_unref(msg);
        }
        watchInhibitors();
    }
    return 0;
}
