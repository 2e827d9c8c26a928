// The X11 peers the backend's tests need, as one small Xlib program:
//   x11_standin wm             a window manager that maps windows and records
//                              the root's EWMH client messages
//   x11_standin xsettings      an XSETTINGS manager for screen 0
//   x11_standin xdnd WINDOW MODE FILE
//                              an Xdnd source that drags FILE's text to WINDOW
//   x11_standin pings WINDOW COUNT
//                              sends COUNT _NET_WM_PING messages to WINDOW as
//                              fast as it can, then prints "SENT"
// Each prints "READY" once set up, then one line per thing it saw, and takes
// commands on standard input. The display comes from DISPLAY, which the test
// sets to its own Xvfb.
#include "tests/platform/xsettings_blob.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

Display* dpy = nullptr;
Window root = 0;

// False creates a missing atom, so the result does not depend on whether this program or the
// tested one names it first.
Atom atom(const char* name) {
    return XInternAtom(dpy, name, False);
}

// Standard output is a pipe under the tests and thus block-buffered; without the flush the reader
// would wait for a line that still sits here.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Waits up to `ms` for X events or a command line; returns the command, or
// an empty string when only X events (or nothing) came.
std::string waitInput(int ms) {
    // Requests still in Xlib's buffer would not go out while poll sleeps.
    XFlush(dpy);
    // Events Xlib has already queued no longer make the socket readable, so poll could sleep on
    // them.
    if (XPending(dpy)) return {};
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, ms) <= 0) return {};
    // A hang-up counts as input: the read below then gets end of file, the line stays empty and
    // the program ends.
    if (!(fds[1].revents & (POLLIN | POLLHUP))) return {};
    std::string line;
    // Reading byte by byte leaves a following command in the pipe, where the next poll still sees
    // it.
    char c;
    while (read(0, &c, 1) == 1 && c != '\n') line += c;
    if (line.empty()) std::exit(0);  // the test went away
    return line;
}

// `to` receives the event while `about` is the window named in it. Values beyond the fifth are
// dropped and absent ones stay 0. With an empty mask the event goes to the client that created
// `to`.
void sendMessage(Window to, Window about, Atom type, long mask, std::vector<long> data) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.window = about;
    m.message_type = type;
    m.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) m.data.l[i] = data[i];
    XSendEvent(dpy, to, False, mask, reinterpret_cast<XEvent*>(&m));
    XFlush(dpy);
}

// Reads at most 64 atoms. Xlib hands out format 32 items as longs, which is why the data can be
// copied as Atom values; a missing property or one of another type gives an empty list.
std::vector<Atom> atomList(Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(dpy, w, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        out.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    }
    if (data) XFree(data);
    return out;
}

void setAtomList(Window w, Atom property, const std::vector<Atom>& atoms) {
    XChangeProperty(dpy, w, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

// --- window manager ---

int wm() {
    // Redirection makes the server send map and configure requests here instead of carrying them
    // out. Only one client can hold it on a root, and the XSync makes it take effect before READY
    // tells the test to go on.
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(dpy, False);
    const Atom moveResize = atom("_NET_WM_MOVERESIZE"), state = atom("_NET_WM_STATE"),
               active = atom("_NET_ACTIVE_WINDOW"), changeState = atom("WM_CHANGE_STATE"),
               hidden = atom("_NET_WM_STATE_HIDDEN"), protocols = atom("WM_PROTOCOLS"),
               ping = atom("_NET_WM_PING"), del = atom("WM_DELETE_WINDOW"),
               vert = atom("_NET_WM_STATE_MAXIMIZED_VERT"),
               horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    say("READY");
    for (;;) {
        std::string command = waitInput(1000);
        if (!command.empty()) {
            unsigned long w = 0;
            long stamp = 0;
            if (std::sscanf(command.c_str(), "ping %lx %ld", &w, &stamp) == 2)
                sendMessage(w, w, protocols, NoEventMask,
                            {static_cast<long>(ping), stamp, static_cast<long>(w)});
            else if (std::sscanf(command.c_str(), "close %lx", &w) == 1)
                sendMessage(w, w, protocols, NoEventMask, {static_cast<long>(del), CurrentTime});
            continue;
        }
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapRequest) {
                XMapWindow(dpy, e.xmaprequest.window);
                say("MAPREQUEST");
            } else if (e.type == ConfigureRequest) {
                // Position and size are granted as asked. Border, sibling and stacking are zero
                // fillers, so their bits are masked out of the request.
                XWindowChanges c{e.xconfigurerequest.x,
                                 e.xconfigurerequest.y,
                                 e.xconfigurerequest.width,
                                 e.xconfigurerequest.height,
                                 0,
                                 0,
                                 0};
                XConfigureWindow(dpy, e.xconfigurerequest.window,
                                 static_cast<unsigned>(e.xconfigurerequest.value_mask) &
                                     (CWX | CWY | CWWidth | CWHeight),
                                 &c);
            } else if (e.type == ClientMessage) {
                const XClientMessageEvent& m = e.xclient;
                const long* d = m.data.l;
                char line[256];
                if (m.message_type == moveResize) {
                    std::snprintf(line, sizeof line, "MOVERESIZE %ld %ld %ld %ld %ld", d[0], d[1],
                                  d[2], d[3], d[4]);
                    say(line);
                } else if (m.message_type == state) {
                    // The atoms must come in this order, vertical then horizontal; the reverse is
                    // reported as "other".
                    bool max = static_cast<Atom>(d[1]) == vert && static_cast<Atom>(d[2]) == horz;
                    std::snprintf(line, sizeof line, "STATE %ld %s %ld", d[0],
                                  max ? "maximized" : "other", d[3]);
                    say(line);
                    // Toggle maximized as a window manager would.
                    std::vector<Atom> now = atomList(m.window, state), next;
                    // One of the two atoms is enough to count as maximized. {hidden, vert, horz}
                    // becomes {hidden}, and an empty list becomes {vert, horz}; unrelated states
                    // survive.
                    bool was = false;
                    for (Atom a : now) {
                        if (a == vert || a == horz)
                            was = true;
                        else
                            next.push_back(a);
                    }
                    if (!was) next.insert(next.end(), {vert, horz});
                    setAtomList(m.window, state, next);
                } else if (m.message_type == active) {
                    std::snprintf(line, sizeof line, "ACTIVE %ld", d[0]);
                    say(line);
                } else if (m.message_type == changeState) {
                    std::snprintf(line, sizeof line, "CHANGE_STATE %ld", d[0]);
                    say(line);
                    // Iconifying takes two steps: the window is unmapped, and the hidden state is
                    // added to what the property already holds.
                    if (d[0] == IconicState) {
                        XUnmapWindow(dpy, m.window);
                        std::vector<Atom> now = atomList(m.window, state);
                        now.push_back(hidden);
                        setAtomList(m.window, state, now);
                    }
                } else if (m.message_type == protocols && static_cast<Atom>(d[0]) == ping) {
                    // A ping is answered by sending it back with the root as its window, so a
                    // reply that still names another window shows up as "wrong-window". The stamp
                    // lets the test match the reply to its ping.
                    std::snprintf(line, sizeof line, "PONG %ld %s", d[1],
                                  m.window == root ? "root" : "wrong-window");
                    say(line);
                }
                XFlush(dpy);
            }
        }
    }
}

// --- XSETTINGS manager ---

// "set ORDER THEME DCLICK ANIM" publishes those three; "raw HEX" publishes
// bytes as given; "vanish" exits without giving up the selection.
std::vector<unsigned char> settingsFrom(const std::string& command) {
    // The text is split at white space, so a theme name cannot contain blanks. "set big Adwaita
    // 250 1" gives four entries, with the colour one between the others for the reader to skip. An
    // unknown verb gives no bytes.
    std::istringstream in(command);
    std::string verb, order, theme;
    in >> verb;
    std::vector<unsigned char> bytes;
    if (verb == "set") {
        int dclick = 0, anim = 0;
        in >> order >> theme >> dclick >> anim;
        bytes = xsettings_blob::Blob(order == "big")
                    .string("Net/ThemeName", theme)
                    .integer("Net/DoubleClickTime", dclick)
                    .colour("Net/CursorColour")
                    .integer("Gtk/EnableAnimations", anim)
                    .bytes();
    } else if (verb == "raw") {
        std::string hex;
        in >> hex;
        // Two digits make a byte, and an odd last digit is ignored: "01ff0" gives 0x01 and 0xff.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

int xsettings() {
    Window owner = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = atom("_XSETTINGS_S0"), settings = atom("_XSETTINGS_SETTINGS");
    XSetSelectionOwner(dpy, selection, owner, CurrentTime);
    // Ownership must be in place at the server before READY lets the test look for it.
    XSync(dpy, False);
    say("READY");
    for (;;) {
        std::string command = waitInput(1000);
        if (command == "vanish") {
            // The server clears the selection when its owner window is destroyed, and the XSync
            // waits until that has happened.
            XDestroyWindow(dpy, owner);
            XSync(dpy, False);
            return 0;
        }
        if (command.empty()) {
            // Unread events must be drained: with one pending, waitInput returns before it looks
            // at standard input, and no command would get through.
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
            }
            continue;
        }
        // "as-string ..." publishes the same bytes under the wrong type.
        bool wrongType = command.rfind("as-string ", 0) == 0;
        if (wrongType) command.erase(0, 10);
        std::vector<unsigned char> bytes = settingsFrom(command);
        XChangeProperty(dpy, owner, settings, wrongType ? XA_STRING : settings, 8, PropModeReplace,
                        bytes.data(), static_cast<int>(bytes.size()));
        // After this the new property is at the server, so the test may rely on it as soon as it
        // sees SET.
        XSync(dpy, False);
        say("SET");
    }
}

// --- Xdnd source ---
// Modes: uri (three types, one the URI list), many (a type list of five),
// other (no URI list), refuse (offers it, answers the conversion with None),
// vanish (exits after the first status), stranger (a second window sends
// position and drop messages too).

int xdnd(Window target, const std::string& mode, const std::string& dataFile) {
    std::ifstream file(dataFile, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Window source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    Window stranger = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"),
               finished = atom("XdndFinished"), selection = atom("XdndSelection"),
               copy = atom("XdndActionCopy"), uriList = atom("text/uri-list"),
               typeList = atom("XdndTypeList");
    const Atom plain = atom("text/plain"), html = atom("text/html");
    // The target fetches the data through this selection, so it is claimed before the enter
    // message can lead to a request.
    XSetSelectionOwner(dpy, selection, source, CurrentTime);
    // Slot 0 is the source window, the top byte of slot 1 the protocol version (5L << 24), and
    // slots 2 to 4 hold up to three types, 0 for none.
    std::vector<long> offer = {static_cast<long>(source), 5L << 24, static_cast<long>(plain),
                               static_cast<long>(uriList), 0};
    if (mode == "other") offer[3] = static_cast<long>(html);
    if (mode == "many") {
        // The URI list comes fifth, so a target has to read the whole list to find it. The
        // property is set before the enter message goes out, whose low bit in slot 1 points the
        // target to it.
        std::vector<Atom> types = {plain, html, atom("a/b"), atom("c/d"), uriList};
        setAtomList(source, typeList, types);
        offer = {static_cast<long>(source), (5L << 24) | 1, 0, 0, 0};
    }
    say("READY");
    sendMessage(target, target, enter, NoEventMask, offer);
    if (mode == "stranger") {
        // Not the source: must change nothing.
        sendMessage(target, target, position, NoEventMask,
                    {static_cast<long>(stranger), 0, 0, CurrentTime, static_cast<long>(copy)});
        sendMessage(target, target, drop, NoEventMask,
                    {static_cast<long>(stranger), 0, CurrentTime});
    }
    // Root coordinates share one value, x in the upper 16 bits and y in the lower, here (100,
    // 100).
    sendMessage(
        target, target, position, NoEventMask,
        {static_cast<long>(source), 0, (100L << 16) | 100, CurrentTime, static_cast<long>(copy)});
    // Client messages and selection requests arrive without any mask, so none is selected.
    XSelectInput(dpy, source, NoEventMask);
    bool dropped = false;
    // At most 200 rounds of 50 ms, about 10 s when idle; input ends a round early, so a busy run
    // can be shorter.
    for (int rounds = 0; rounds < 200; ++rounds) {
        std::string command = waitInput(50);
        dropped |= command == "drop";
        if (command == "drop")
            sendMessage(target, target, drop, NoEventMask,
                        {static_cast<long>(source), 0, CurrentTime});
        if (command == "enter-other") {
            // The same source enters again, now without a URI list.
            sendMessage(target, target, enter, NoEventMask,
                        {static_cast<long>(source), 5L << 24, static_cast<long>(html), 0, 0});
            sendMessage(target, target, position, NoEventMask,
                        {static_cast<long>(source), 0, (100L << 16) | 100, CurrentTime,
                         static_cast<long>(copy)});
        }
        if (command == "leave")
            sendMessage(target, target, atom("XdndLeave"), NoEventMask,
                        {static_cast<long>(source)});
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            char line[128];
            if (e.type == ClientMessage && e.xclient.message_type == status) {
                std::snprintf(line, sizeof line, "STATUS %ld %s", e.xclient.data.l[1],
                              static_cast<Atom>(e.xclient.data.l[4]) == copy ? "copy" : "none");
                say(line);
                if (mode == "vanish") return 0;  // gone without a leave
            } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
                std::snprintf(line, sizeof line, "FINISHED %ld %s", e.xclient.data.l[1],
                              static_cast<Atom>(e.xclient.data.l[2]) == copy ? "copy" : "none");
                say(line);
                return 0;
            } else if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                // None in the reply means refusal, so it stands unless the data has been written.
                reply.property = None;
                if (mode != "refuse" && r.target == uriList) {
                    // In pieces: a single request cannot carry a large drop.
                    const std::size_t chunk = 256 * 1024;
                    // 600 KiB go out as 256, 256 and 88 KiB, the first piece replacing the
                    // property and the others appending. The `at == 0` test lets an empty file
                    // through once, which creates an empty property instead of none.
                    for (std::size_t at = 0; at == 0 || at < data.size(); at += chunk) {
                        std::size_t n = std::min(chunk, data.size() - at);
                        XChangeProperty(dpy, r.requestor, r.property, uriList, 8,
                                        at == 0 ? PropModeReplace : PropModeAppend,
                                        reinterpret_cast<const unsigned char*>(data.data() + at),
                                        static_cast<int>(n));
                        if (data.empty()) break;
                    }
                    reply.property = r.property;
                }
                // The server handles one client's requests in order, so the property is complete
                // by the time the requestor gets this notice.
                XSendEvent(dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(dpy);
                // A request before our own drop answers someone else's.
                say(!dropped ? "EARLY" : reply.property == None ? "REFUSED" : "SENT");
            }
        }
    }
    say("TIMEOUT");
    return 1;
}

}  // namespace

// Sends one message over and over, changing the stamp alone, from 0 to count - 1, so that replies
// can be told apart. Nothing waits for an answer in between, which lets the messages pile up at
// the target; XSync then makes sure that the server has taken them before SENT is printed.
int pings(Window to, long count) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.window = to;
    m.message_type = atom("WM_PROTOCOLS");
    m.format = 32;
    m.data.l[0] = static_cast<long>(atom("_NET_WM_PING"));
    m.data.l[2] = static_cast<long>(to);
    for (long i = 0; i < count; ++i) {
        m.data.l[1] = i;
        XSendEvent(dpy, to, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
    }
    XSync(dpy, False);
    say("SENT");
    // A command line keeps the program here; a quiet second or an X event ends it.
    while (!waitInput(1000).empty()) {}
    return 0;
}

// WINDOW is read as hex, with or without 0x, and COUNT as decimal. Exit code 2 means wrong
// arguments; 1 means no display or, from xdnd, a timeout.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        say("NODISPLAY");
        return 1;
    }
    root = DefaultRootWindow(dpy);
    std::string mode = argv[1];
    if (mode == "wm") return wm();
    if (mode == "xsettings") return xsettings();
    if (mode == "pings" && argc == 4)
        return pings(std::strtoul(argv[2], nullptr, 16), std::strtol(argv[3], nullptr, 10));
    if (mode == "xdnd" && argc == 5)
        return xdnd(std::strtoul(argv[2], nullptr, 16), argv[3], argv[4]);
    return 2;
}
