// The desktop portal's file chooser: the method call returns a request
// object at once and the user's answer comes later as that object's Response
// signal, which is awaited while the caller's pump keeps the window alive.
#include "platform/dbus_internal.h"
#include "platform/dialogs_internal.h"
#include "platform/sysutil.h"
#include "platform/window_internal.h"

#include <dbus/dbus.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

// Milliseconds, used both for getting the bus connection and for the wait for the method reply.
// The time the user spends in the dialog is not limited by it.
int portalReplyTimeoutMs = 5000;

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// The longest one pass blocks on a silent bus, and so roughly the longest gap between two pump
// calls.
constexpr int kPollMs = 30;

std::uint32_t randomValue() {
    std::uint32_t v = 0;
    // GRND_NONBLOCK makes the call fail instead of stalling when the kernel's random pool isn't
    // ready yet. A short read counts as failure too.
    if (getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
    // Only a token that is hard to guess is lost; the request still works.
    return static_cast<std::uint32_t>(monotonicNs()) ^ static_cast<std::uint32_t>(getpid());
}

// The rule names no sender, because the portal's unique name is known only from its reply;
// ResponseWait compares the sender itself. An object path can't contain a quote, so it can be
// pasted between them.
std::string responseRule(const std::string& path) {
    return "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" +
           path + "'";
}

// The portal's well-known name changing hands while the dialog is open means
// the portal that holds the request is gone.
std::string ownerRule() {
    return std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop."
                       "DBus',member='NameOwnerChanged',arg0='") +
           kPortalName + "'";
}

// Match rules added for this call, removed by scope.
class MatchRules {
public:
    explicit MatchRules(DBusConnection* conn) : conn_(conn) {}
    ~MatchRules() {
        // A null error means libdbus doesn't wait for the bus to answer each removal. The flush
        // below then writes the queued removals out before the connection can be released.
        for (const std::string& rule : rules_) dbus_bus_remove_match(conn_, rule.c_str(), nullptr);
        dbus_connection_flush(conn_);
    }
    // A copy would remove the same rules a second time, possibly while the other object still
    // needs them.
    MatchRules(const MatchRules&) = delete;
    MatchRules& operator=(const MatchRules&) = delete;
    // Sent without waiting for the bus's answer: the bus handles it before
    // anything this connection sends later.
    void add(const std::string& rule) {
        dbus_bus_add_match(conn_, rule.c_str(), nullptr);
        rules_.push_back(rule);
    }

private:
    // Borrowed: the connection must outlive this object, since the destructor still sends on it.
    DBusConnection* conn_;
    std::vector<std::string> rules_;
};

// Appends one {sv} entry to an open dictionary. `value` points at the value itself, so a string is
// passed as the address of its char pointer and a boolean as the address of a dbus_bool_t. After
// false, containers may still be open and the message can only be discarded, as buildCall does;
// the same holds for appendFilters and appendFolder.
bool appendVariant(DBusMessageIter* dict, const char* key, int type, const void* value) {
    DBusMessageIter entry, var;
    // The code of a basic type is also its signature, so one character and a zero are enough:
    // DBUS_TYPE_STRING becomes "s".
    const char sig[2] = {static_cast<char>(type), 0};
    return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, sig, &var) &&
           dbus_message_iter_append_basic(&var, type, value) &&
           dbus_message_iter_close_container(&entry, &var) &&
           dbus_message_iter_close_container(dict, &entry);
}

// Builds an array of (name, array of (0, pattern)). A filter "Images" with *.png and *.jpg goes
// out as ("Images", [(0, "*.png"), (0, "*.jpg")]). Each container must be closed before its parent
// takes more data, which fixes the order of the close calls.
bool appendFilters(DBusMessageIter* dict, const std::vector<PortalFilter>& filters) {
    DBusMessageIter entry, var, list;
    const char* key = "filters";
    if (!dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) ||
        !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) ||
        !dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &var) ||
        !dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "(sa(us))", &list))
        return false;
    for (const PortalFilter& f : filters) {
        DBusMessageIter one, pats;
        const char* name = f.name.c_str();
        if (!dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &one) ||
            !dbus_message_iter_append_basic(&one, DBUS_TYPE_STRING, &name) ||
            !dbus_message_iter_open_container(&one, DBUS_TYPE_ARRAY, "(us)", &pats))
            return false;
        for (const std::string& p : f.patterns) {
            DBusMessageIter pair;
            // The number in front of a pattern tells the portal how to read it; 0 marks a glob.
            const dbus_uint32_t glob = 0;
            const char* pattern = p.c_str();
            if (!dbus_message_iter_open_container(&pats, DBUS_TYPE_STRUCT, nullptr, &pair) ||
                !dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &glob) ||
                !dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &pattern) ||
                !dbus_message_iter_close_container(&pats, &pair))
                return false;
        }
        if (!dbus_message_iter_close_container(&one, &pats) ||
            !dbus_message_iter_close_container(&list, &one))
            return false;
    }
    return dbus_message_iter_close_container(&var, &list) &&
           dbus_message_iter_close_container(&entry, &var) &&
           dbus_message_iter_close_container(dict, &entry);
}

// "current_folder" is a byte array with a terminating zero.
bool appendFolder(DBusMessageIter* dict, const std::string& folder) {
    DBusMessageIter entry, var, bytes;
    const char* key = "current_folder";
    // c_str() puts a zero after the last byte, so size() + 1 bytes can be read: "/tmp" sends five.
    // Sent as bytes, the folder need not be valid UTF-8, which is why textsValid doesn't look at
    // it.
    const char* data = folder.c_str();
    return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &var) &&
           dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "y", &bytes) &&
           dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                static_cast<int>(folder.size() + 1)) &&
           dbus_message_iter_close_container(&var, &bytes) &&
           dbus_message_iter_close_container(&entry, &var) &&
           dbus_message_iter_close_container(dict, &entry);
}

// Checks the caller's texts that buildCall will append as D-Bus strings for this kind. The two
// must stay in step: a new string argument there needs a check here.
bool textsValid(int kind, const std::string& parentWindow, const std::string& title,
                const std::vector<PortalFilter>& filters, const std::string& currentName) {
    if (!validText(parentWindow.c_str()) || !validText(title.c_str())) return false;
    // The suggested name is sent only when saving, so a bad one doesn't stop the other kinds.
    if (kind == 1 && !validText(currentName.c_str())) return false;
    if (kind == 2) return true;  // no filters are sent for a folder
    for (const PortalFilter& f : filters) {
        if (!validText(f.name.c_str())) return false;
        for (const std::string& p : f.patterns)
            if (!validText(p.c_str())) return false;
    }
    return true;
}

// Kind 1 calls SaveFile, kind 2 calls OpenFile with "directory" set, and other values call a plain
// OpenFile. The arguments go in signature order: parent window, title, then the options
// dictionary. If an append fails, the half-built message is given up and an empty reference
// returned, which portalFileDialog reports as -1.
MessageRef buildCall(int kind, const std::string& parentWindow, const std::string& title,
                     const std::vector<PortalFilter>& filters, const std::string& currentFolder,
                     const std::string& currentName, const std::string& token) {
    MessageRef msg(dbus_message_new_method_call(kPortalName, "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.FileChooser",
                                                kind == 1 ? "SaveFile" : "OpenFile"));
    if (!msg) return msg;
    DBusMessageIter it, dict;
    // libdbus takes strings by the address of a char pointer, so each text needs a named pointer
    // variable.
    const char* parent = parentWindow.c_str();
    const char* titleText = title.c_str();
    const char* tokenText = token.c_str();
    const dbus_bool_t yes = TRUE;
    const char* name = currentName.c_str();
    dbus_message_iter_init_append(msg.get(), &it);
    bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &parent) &&
              dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &titleText) &&
              dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
              appendVariant(&dict, "handle_token", DBUS_TYPE_STRING, &tokenText) &&
              appendVariant(&dict, "modal", DBUS_TYPE_BOOLEAN, &yes);
    if (ok && kind == 2) ok = appendVariant(&dict, "directory", DBUS_TYPE_BOOLEAN, &yes);
    if (ok && kind != 2 && !filters.empty()) ok = appendFilters(&dict, filters);
    if (ok && !currentFolder.empty()) ok = appendFolder(&dict, currentFolder);
    if (ok && kind == 1 && !currentName.empty())
        ok = appendVariant(&dict, "current_name", DBUS_TYPE_STRING, &name);
    if (ok) ok = dbus_message_iter_close_container(&it, &dict);
    // A local named inside a conditional expression isn't moved implicitly, hence the explicit
    // move.
    return ok ? std::move(msg) : MessageRef();
}

// The "uris" of a Response's results, decoded; entries of other types and
// URIs that name no local file are skipped.
void readUris(DBusMessageIter* results, std::vector<std::string>& paths) {
    static const std::string host = machineName();
    // Checked before recursing, because the loop below treats the elements as key and value pairs.
    if (dbus_message_iter_get_element_type(results) != DBUS_TYPE_DICT_ENTRY) return;
    DBusMessageIter entry;
    dbus_message_iter_recurse(results, &entry);
    for (; dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entry)) {
        DBusMessageIter kv, var, list;
        dbus_message_iter_recurse(&entry, &kv);
        if (dbus_message_iter_get_arg_type(&kv) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        // The key, like each URI below, points into the message and is valid only while the
        // message lives.
        dbus_message_iter_get_basic(&kv, &key);
        // The call to next moves from the key to its value, so the type test after it looks at the
        // value.
        if (std::strcmp(key, "uris") != 0 || !dbus_message_iter_next(&kv) ||
            dbus_message_iter_get_arg_type(&kv) != DBUS_TYPE_VARIANT)
            continue;
        dbus_message_iter_recurse(&kv, &var);
        if (dbus_message_iter_get_arg_type(&var) != DBUS_TYPE_ARRAY ||
            dbus_message_iter_get_element_type(&var) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_recurse(&var, &list);
        std::string path;
        for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING;
             dbus_message_iter_next(&list)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&list, &uri);
            if (localPathFromUri(uri, host, path)) paths.push_back(path);
        }
    }
}

// The result of a Response: 1 with paths, else 0.
int readResponse(DBusMessage* msg, std::vector<std::string>& paths) {
    DBusMessageIter it;
    // Starts at a non-zero code so that a Response without a leading number counts as
    // unsuccessful. Only 0 is success: a cancelled dialog, which the portal reports as 1, gives
    // result 0 and not -1.
    dbus_uint32_t code = 2;
    if (!dbus_message_iter_init(msg, &it)) return 0;
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32)
        dbus_message_iter_get_basic(&it, &code);
    if (code != 0 || !dbus_message_iter_next(&it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return 0;
    readUris(&it, paths);
    // A successful answer whose URIs name no local file ends like a cancelled dialog.
    return paths.empty() ? 0 : 1;
}

// Whether `msg` tells that `owner` no longer holds the portal's name. Only
// the bus itself may say so.
bool portalLeft(DBusMessage* msg, const char* owner) {
    if (!dbus_message_is_signal(msg, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) return false;
    const char* sender = dbus_message_get_sender(msg);
    if (!sender || std::strcmp(sender, DBUS_SERVICE_DBUS) != 0) return false;
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (!dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                               DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
        return false;
    // Only a change away from `owner` counts. With owner ":1.40", a change from ":1.40" to nobody
    // or to another connection matches; a change from nobody to ":1.52" doesn't.
    return std::strcmp(name, kPortalName) == 0 && std::strcmp(oldOwner, owner) == 0;
}

// One call's wait: first for the method reply (at most
// `portalReplyTimeoutMs`), then without limit for the Response, pumping
// between passes over the bus.
class ResponseWait {
public:
    ResponseWait(dbus_uint32_t serial, std::string requestPath, MatchRules& rules,
                 std::vector<std::string>& paths)
        : serial_(serial), requestPath_(std::move(requestPath)), rules_(rules), paths_(paths) {}

    // -2 while the wait goes on, else the result.
    int take(MessageRef msg) {
        if (!replied_) {
            // The reply carries the serial of the call it answers, which tells it apart from other
            // traffic. Its result is passed on because takeReply may find the Response among the
            // signals already held.
            if (dbus_message_get_reply_serial(msg.get()) == serial_) return takeReply(msg.get());
            // Signals before the reply can only be judged once it names the portal.
            if (dbus_message_get_type(msg.get()) == DBUS_MESSAGE_TYPE_SIGNAL &&
                early_.size() < kEarlyLimit)
                early_.push_back(std::move(msg));
            return -2;
        }
        // -1 means the portal failed, unlike 0, where it answered without any path to return.
        if (portalLeft(msg.get(), portal_.c_str())) return -1;
        // Sender and path can be null, and comparing a std::string with a null pointer is
        // undefined, so both are tested before they are compared.
        const char* from = dbus_message_get_sender(msg.get());
        const char* path = dbus_message_get_path(msg.get());
        // Any client can send us a signal past the match rule: only the portal
        // that answered may end the request.
        if (dbus_message_is_signal(msg.get(), kRequestInterface, "Response") && from &&
            portal_ == from && path && requestPath_ == path)
            return readResponse(msg.get(), paths_);
        return -2;
    }
    bool replied() const { return replied_; }

private:
    // Bounds the memory that signals can take up before the reply; those past the limit are
    // dropped.
    static constexpr std::size_t kEarlyLimit = 64;

    int takeReply(DBusMessage* reply) {
        const char* sender = dbus_message_get_sender(reply);
        // An error reply, for instance when no portal is on the bus, ends the wait at once. A
        // sender is required because later messages are judged against it.
        if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !sender) return -1;
        // This flag, portal_ and requestPath_ must be set before the held signals are replayed.
        // take() judges signals by them, and with the flag still false it would only queue them
        // again.
        replied_ = true;
        portal_ = sender;
        DBusMessageIter it;
        if (dbus_message_iter_init(reply, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_OBJECT_PATH) {
            const char* returned = nullptr;
            dbus_message_iter_get_basic(&it, &returned);
            // The first rule was made for a path predicted from the token. A portal that names its
            // request differently needs a second rule; the first stays until MatchRules is
            // destroyed.
            if (requestPath_ != returned) {
                requestPath_ = returned;
                rules_.add(responseRule(requestPath_));
            }
        }
        // Replays the held signals in order of arrival, so a Response that overtook the reply
        // still counts. The first final result wins and the rest are released with the vector.
        std::vector<MessageRef> early = std::move(early_);
        for (MessageRef& m : early) {
            int result = take(std::move(m));
            if (result != -2) return result;
        }
        return -2;
    }

    dbus_uint32_t serial_;
    std::string requestPath_;
    // Both references belong to the caller and must outlive this object.
    MatchRules& rules_;
    std::vector<std::string>& paths_;
    bool replied_ = false;
    std::string portal_;  // the unique name that answered
    std::vector<MessageRef> early_;
};

int awaitResponse(DBusConnection* conn, dbus_uint32_t serial, const std::string& requestPath,
                  MatchRules& rules, std::vector<std::string>& paths,
                  const std::function<void()>& pump) {
    ResponseWait wait(serial, requestPath, rules, paths);
    // Widened to 64 bits before multiplying: 5000 ms is 5,000,000,000 ns, too much for a 32-bit
    // int.
    const std::int64_t deadline =
        monotonicNs() + static_cast<std::int64_t>(portalReplyTimeoutMs) * 1000000;
    for (;;) {
        int result = -2;
        while (MessageRef msg{dbus_connection_pop_message(conn)}) {
            // Messages after the one that ended the wait are dropped.
            if (result == -2) result = wait.take(std::move(msg));
        }
        if (result != -2) {
            // Callers find paths only with result 1.
            if (result < 0) paths.clear();
            return result;
        }
        // Tested after the queue is drained, so a reply that has already arrived beats an expired
        // deadline. Once the reply is in, the deadline no longer applies.
        if (!wait.replied() && monotonicNs() >= deadline) return -1;
        if (!dbus_connection_get_is_connected(conn)) return -1;
        // Calling an empty std::function throws, so a caller without a window to keep alive can
        // pass none.
        if (pump) pump();
        // Sends what is queued and waits for incoming data, but only fills the queue; the pop loop
        // above takes the messages out. False means the connection is closed.
        if (!dbus_connection_read_write(conn, kPollMs)) return -1;
    }
}

}  // namespace

// Predicts the request's object path so that its signal can be matched before the call is sent.
// ":1.42" with token "pct7" gives /org/freedesktop/portal/desktop/request/1_42/pct7: the colon is
// dropped and dots become underscores, as neither may appear in an object path.
std::string portalRequestPath(std::string_view uniqueName, std::string_view token) {
    std::string path = "/org/freedesktop/portal/desktop/request/";
    // remove_prefix on an empty view is undefined, hence the test.
    if (!uniqueName.empty()) uniqueName.remove_prefix(1);
    for (char c : uniqueName) path += c == '.' ? '_' : c;
    path += '/';
    path += token;
    return path;
}

// Returns 1 with the chosen paths, 0 when the portal answered without any, and -1 when the portal
// couldn't be used or was lost. Blocks until then, calling pump between passes.
int portalFileDialog(int kind, const std::string& parentWindow, const std::string& title,
                     const std::vector<PortalFilter>& filters, const std::string& currentFolder,
                     const std::string& currentName, std::vector<std::string>& paths,
                     const std::function<void()>& pump) {
    paths.clear();
    // libdbus would end the process on such a text; zenity can take it.
    if (!textsValid(kind, parentWindow, title, filters, currentName)) return -1;
    const ConnectionRef conn = getBus(DBUS_BUS_SESSION, portalReplyTimeoutMs);
    if (!conn) return -1;
    char token[32];
    // "pct" and at most ten digits fit the buffer easily, and these characters are all allowed in
    // an object path.
    std::snprintf(token, sizeof token, "pct%u", randomValue());
    const char* unique = dbus_bus_get_unique_name(conn.get());
    std::string requestPath = portalRequestPath(unique ? unique : "", token);

    // Declared after conn, so it is destroyed first and removes its rules while the connection is
    // still held.
    MatchRules rules(conn.get());
    // Both rules go out before the call, so a Response sent right after the request starts is not
    // missed.
    rules.add(responseRule(requestPath));
    rules.add(ownerRule());
    const MessageRef call =
        buildCall(kind, parentWindow, title, filters, currentFolder, currentName, token);
    dbus_uint32_t serial = 0;
    // Sending may only queue the message; the passes in awaitResponse write it out. The serial
    // filled in here is what identifies the reply.
    if (!call || !dbus_connection_send(conn.get(), call.get(), &serial)) return -1;
    return awaitResponse(conn.get(), serial, requestPath, rules, paths, pump);
}

}  // namespace platform
