// A stand-in org.freedesktop.portal.FileChooser on a private bus, for the
// portal file chooser tests.
//
//   filechooser_standin ADDRESS RECORD [options]
//
// Every OpenFile or SaveFile call is appended to RECORD as one line,
// "Member|parent|title|key=value|...", before it is answered; a filter list
// reads "filters=name:pattern,pattern;name:pattern", current_folder
// "current_folder=<bytes without the last>+<count>", booleans 1 or 0. The
// call is answered with the request path built from the caller's name and
// the handle token, then, after --delay, a broadcast Response. Options:
//   --code N           the response code (default 0)
//   --uris a,b         the "uris" of the results (default none)
//   --shape S          a Response of wrong types: code-string, results-string,
//                      uris-string, uris-ints, no-results
//   --error NAME       answer the call with this error
//   --silent           never answer the call
//   --other-path       answer with another request path and respond on it
//   --forge            first send, from another connection, a unicast
//                      Response (code 0, file:///forged) on the right path
//   --leave            answer the call, then leave the bus without a Response
//   --delay MS         wait before the Response (default 0)
// Prints "ready" once it owns the name; leaves after 10 s without a message.
#include "tests/platform/standin_common.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using standin::sleepMs;
using standin::split;

struct Options {
    std::string address, record;
    unsigned code = 0;
    std::vector<std::string> uris;
    std::string shape, error;
    bool silent = false, otherPath = false, forge = false, leave = false;
    long delayMs = 0;
};

Options opt;

void record(const std::string& line) {
    standin::record(opt.record, line);
}

// One option's value as text; `token` receives handle_token.
std::string describeValue(const char* key, DBusMessageIter* var, std::string& token) {
    int type = dbus_message_iter_get_arg_type(var);
    if (type == DBUS_TYPE_STRING) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(var, &s);
        if (std::strcmp(key, "handle_token") == 0) token = s;
        return s;
    }
    if (type == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(var, &b);
        return b ? "1" : "0";
    }
    if (type == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(var) == DBUS_TYPE_BYTE) {
        DBusMessageIter bytes;
        dbus_message_iter_recurse(var, &bytes);
        const char* data = nullptr;
        int n = 0;
        dbus_message_iter_get_fixed_array(&bytes, &data, &n);
        std::string s(data, static_cast<size_t>(n > 0 ? n - 1 : 0));
        if (n > 0 && data[n - 1] != 0) s += "<no zero>";
        return s + "+" + std::to_string(n);
    }
    if (type == DBUS_TYPE_ARRAY &&
        std::strcmp(dbus_message_iter_get_signature(var), "a(sa(us))") == 0) {
        std::string out;
        DBusMessageIter list;
        dbus_message_iter_recurse(var, &list);
        for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&list)) {
            DBusMessageIter one, pats;
            dbus_message_iter_recurse(&list, &one);
            const char* name = nullptr;
            dbus_message_iter_get_basic(&one, &name);
            if (!out.empty()) out += ';';
            out += std::string(name) + ":";
            dbus_message_iter_next(&one);
            dbus_message_iter_recurse(&one, &pats);
            bool first = true;
            for (; dbus_message_iter_get_arg_type(&pats) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&pats)) {
                DBusMessageIter pair;
                dbus_message_iter_recurse(&pats, &pair);
                dbus_uint32_t kind = 9;
                const char* pattern = nullptr;
                dbus_message_iter_get_basic(&pair, &kind);
                dbus_message_iter_next(&pair);
                dbus_message_iter_get_basic(&pair, &pattern);
                if (!first) out += ',';
                out += (kind == 0 ? "" : "kind" + std::to_string(kind) + "!") + pattern;
                first = false;
            }
        }
        return out;
    }
    return "?";
}

// "Member|parent|title|key=value..."; the token is returned in `token`.
std::string describeCall(DBusMessage* msg, std::string& token) {
    std::string out = dbus_message_get_member(msg);
    DBusMessageIter it;
    if (!dbus_message_iter_init(msg, &it)) return out;
    for (int i = 0; i < 2; ++i) {
        const char* s = "";
        dbus_message_iter_get_basic(&it, &s);
        out += std::string("|") + s;
        dbus_message_iter_next(&it);
    }
    DBusMessageIter dict;
    dbus_message_iter_recurse(&it, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter kv, var;
        dbus_message_iter_recurse(&dict, &kv);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&kv, &key);
        dbus_message_iter_next(&kv);
        dbus_message_iter_recurse(&kv, &var);
        out += std::string("|") + key + "=" + describeValue(key, &var, token);
    }
    return out;
}

void appendUris(DBusMessageIter* it, const std::vector<std::string>& uris) {
    DBusMessageIter dict, entry, var, list;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    const char* key = "uris";
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    if (opt.shape == "uris-string") {
        const char* s = uris.empty() ? "file:///x" : uris[0].c_str();
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &var);
        dbus_message_iter_append_basic(&var, DBUS_TYPE_STRING, &s);
    } else if (opt.shape == "uris-ints") {
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ai", &var);
        dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "i", &list);
        dbus_int32_t one = 1;
        dbus_message_iter_append_basic(&list, DBUS_TYPE_INT32, &one);
        dbus_message_iter_close_container(&var, &list);
    } else {
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &var);
        dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "s", &list);
        for (const std::string& u : uris) {
            const char* s = u.c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &s);
        }
        dbus_message_iter_close_container(&var, &list);
    }
    dbus_message_iter_close_container(&entry, &var);
    dbus_message_iter_close_container(&dict, &entry);
    dbus_message_iter_close_container(it, &dict);
}

DBusMessage* response(const std::string& path, const char* destination, unsigned code,
                      const std::vector<std::string>& uris) {
    DBusMessage* sig =
        dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    if (destination) dbus_message_set_destination(sig, destination);
    DBusMessageIter it;
    dbus_message_iter_init_append(sig, &it);
    if (opt.shape == "code-string") {
        const char* s = "0";
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s);
    } else {
        dbus_uint32_t c = code;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &c);
    }
    if (opt.shape == "results-string") {
        const char* s = "uris";
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s);
    } else if (opt.shape != "no-results") {
        appendUris(&it, uris);
    }
    return sig;
}

void send(DBusConnection* conn, DBusMessage* msg) {
    dbus_connection_send(conn, msg, nullptr);
    dbus_connection_flush(conn);
    dbus_message_unref(msg);
}

// A second client on the bus that claims to be the portal's request.
void forge(const std::string& path, const char* destination) {
    DBusConnection* other = dbus_connection_open_private(opt.address.c_str(), nullptr);
    if (!other || !dbus_bus_register(other, nullptr)) return;
    send(other, response(path, destination, 0, {"file:///forged"}));
    record("forged|" + path);
    dbus_connection_close(other);
    dbus_connection_unref(other);
}

// Answers one call; false when the stand-in is to leave the bus.
bool handle(DBusConnection* conn, DBusMessage* msg) {
    if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_CALL) return true;
    const char* iface = dbus_message_get_interface(msg);
    const char* memberC = dbus_message_get_member(msg);
    std::string member = memberC ? memberC : "";
    if (!iface || std::strcmp(iface, "org.freedesktop.portal.FileChooser") != 0 ||
        (member != "OpenFile" && member != "SaveFile")) {
        DBusMessage* err = dbus_message_new_error(msg, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        send(conn, err);
        return true;
    }
    if (!dbus_message_has_signature(msg, "ssa{sv}")) {
        record("BADSIGNATURE|" + std::string(dbus_message_get_signature(msg)));
        send(conn, dbus_message_new_error(msg, DBUS_ERROR_INVALID_ARGS, "wrong signature"));
        return true;
    }
    std::string token;
    record(describeCall(msg, token));
    if (opt.silent) return true;
    if (!opt.error.empty()) {
        send(conn, dbus_message_new_error(msg, opt.error.c_str(), "refused by the stand-in"));
        return true;
    }
    const char* sender = dbus_message_get_sender(msg);
    std::string caller = sender ? sender + 1 : "";
    for (char& c : caller)
        if (c == '.') c = '_';
    const std::string predicted = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
    const std::string path =
        opt.otherPath ? "/org/freedesktop/portal/desktop/request/other/" + token : predicted;
    DBusMessage* reply = dbus_message_new_method_return(msg);
    const char* p = path.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
    send(conn, reply);
    if (opt.leave) return false;
    if (opt.forge) forge(path, sender);
    if (opt.delayMs > 0) sleepMs(opt.delayMs);
    // Broadcast, as the portal does: only a match rule brings it to the caller.
    send(conn, response(path, nullptr, opt.code, opt.uris));
    record("responded|" + path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: filechooser_standin ADDRESS RECORD [options]\n");
        return 2;
    }
    opt.address = argv[1];
    opt.record = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--code" && i + 1 < argc) {
            opt.code = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--uris" && i + 1 < argc) {
            opt.uris = split(argv[++i], ',');
        } else if (a == "--shape" && i + 1 < argc) {
            opt.shape = argv[++i];
        } else if (a == "--error" && i + 1 < argc) {
            opt.error = argv[++i];
        } else if (a == "--delay" && i + 1 < argc) {
            opt.delayMs = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--silent") {
            opt.silent = true;
        } else if (a == "--other-path") {
            opt.otherPath = true;
        } else if (a == "--forge") {
            opt.forge = true;
        } else if (a == "--leave") {
            opt.leave = true;
        } else {
            std::fprintf(stderr, "filechooser_standin: bad option %s\n", a.c_str());
            return 2;
        }
    }
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* conn = dbus_connection_open_private(opt.address.c_str(), &err);
    if (!conn || !dbus_bus_register(conn, &err)) {
        std::fprintf(stderr, "filechooser_standin: cannot connect: %s\n",
                     err.message ? err.message : "?");
        return 1;
    }
    if (!standin::ownAndAnnounce(conn, "org.freedesktop.portal.Desktop")) return 1;
    // Leaves after 10 s without a call, so a client that waits for ever
    // fails its test instead of hanging it.
    for (int idle = 0; idle < 200 && dbus_connection_read_write(conn, 50); ++idle) {
        while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
            idle = 0;
            const bool stay = handle(conn, msg);
            dbus_message_unref(msg);
            if (!stay) {
                record("left");
                dbus_connection_close(conn);
                dbus_connection_unref(conn);
                // Stays alive without the bus, as a portal that dropped off would.
                sleepMs(3000);
                return 0;
            }
        }
    }
    return 0;
}
