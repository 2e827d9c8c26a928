// A small compositor on libwayland-server for what weston 10 lacks: the
// fractional scale, cursor shapes, the toplevel icon, activation, xdg_wm_base
// version 6 with the suspended state, odd configures, an endless drop and a
// connection that drops. The test drives it by lines on standard input and
// reads what the client asked for as lines on standard output.
//
// Options: --no-seat, --fractional=N (preferred scale sent at once),
// --cursor-shape, --icon, --activation, --decoration, --first=WxH,
// --drop-on-commit (ends the connection instead of the first configure) (the first configure).
// Commands: configure W H [STATE...], scale N, output_scale N, enter, leave,
// pointer_enter X Y, motion COUNT, button CODE STATE, keymap good|bad|huge|short, key CODE STATE, repeat RATE DELAY,
// drag MIME, drop, endless, disconnect.
#include "cursor-shape-v1-server-protocol.h"
#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-activation-v1-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"
#include "xdg-toplevel-icon-v1-server-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// State shared by the two halves of the program: the request handlers store the client's resources
// here, and command() sends events on them. It holds one resource of each kind, so it serves one
// client with one window at a time. Everything runs on the one event loop, so no lock is needed.
struct World {
    wl_display* display = nullptr;
    wl_client* client = nullptr;
    // The first wl_surface created while this is null. It is taken for the window, and other
    // surfaces are reported as cursors.
    wl_resource* surface = nullptr;
    wl_resource* xdgSurface = nullptr;
    wl_resource* toplevel = nullptr;
    wl_resource* fractional = nullptr;
    wl_resource* output = nullptr;
    wl_resource* pointer = nullptr;
    wl_resource* keyboard = nullptr;
    wl_resource* dataDevice = nullptr;
    wl_resource* offer = nullptr;
    wl_resource* token = nullptr;
    int fractionalScale = 0;
    int firstW = 0, firstH = 0;
    // Set once the first configure went out, so that later commits do not send another.
    bool configured = false;
    bool dropOnCommit = false;
    // Used as a switch and not as a descriptor: 1 makes the next receive start an endless stream,
    // -1 gives the short list.
    int endlessFd = -1;
    wl_event_source* endlessSource = nullptr;
    // Raised before each use, so the first serial sent is 101.
    std::uint32_t serial = 100;
    std::string tokenSerial = "none";
};
World w;

// Flushes each line, because standard output into a pipe is block buffered and the waiting test
// would not see the line.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string num(long v) {
    return std::to_string(v);
}

// Serves as the destroy or release request of many interfaces below. Destroying the resource also
// runs its destroy handler, if it was given one.
void destroyResource(wl_client*, wl_resource* r) {
    wl_resource_destroy(r);
}

// Sends a full configure sequence: the toplevel's size and states first, then the xdg_surface
// event whose serial the client acknowledges. Without a toplevel it does nothing. A size of 0 by 0
// leaves the choice to the client.
void sendConfigure(int width, int height, const std::vector<std::uint32_t>& states) {
    if (!w.toplevel) return;
    wl_array a;
    wl_array_init(&a);
    // A wl_array holds raw bytes: each call makes room for one 32-bit state and returns where to
    // write it.
    for (std::uint32_t s : states) *static_cast<std::uint32_t*>(wl_array_add(&a, sizeof s)) = s;
    xdg_toplevel_send_configure(w.toplevel, width, height, &a);
    wl_array_release(&a);
    xdg_surface_send_configure(w.xdgSurface, ++w.serial);
}

// --- surfaces ---

const struct wl_surface_interface kSurface = {
    destroyResource,
    [](wl_client*, wl_resource* r, wl_resource* buffer, std::int32_t, std::int32_t) {
        // The buffer is null when the client detaches its content, and the lookup gives null for a
        // buffer that is not shared memory. Neither is reported.
        wl_shm_buffer* shm = buffer ? wl_shm_buffer_get(buffer) : nullptr;
        if (r != w.surface && shm)
            say("cursor_buffer " + num(wl_shm_buffer_get_width(shm)) + " " +
                num(wl_shm_buffer_get_height(shm)));
    },
    [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](wl_client* c, wl_resource*, std::uint32_t id) {
        // Frame callbacks are answered at once instead of after a repaint, so a client that waits
        // for one before drawing keeps going. The callback fires once, hence the destroy.
        wl_resource* cb = wl_resource_create(c, &wl_callback_interface, 1, id);
        wl_callback_send_done(cb, 0);
        wl_resource_destroy(cb);
    },
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client* c, wl_resource* r) {  // commit
        // Ends the connection in place of the first configure. The client takes its resources with
        // it, so the handler must return without touching r again.
        if (r == w.surface && w.dropOnCommit) {
            w.surface = w.toplevel = nullptr;
            wl_client_destroy(c);
            return;
        }
        // The client's first commit after making the toplevel asks for the initial configure. Its
        // size is 0 by 0 unless --first gave one.
        if (r == w.surface && w.toplevel && !w.configured) {
            w.configured = true;
            sendConfigure(w.firstW, w.firstH, {});
        }
    },
    [](wl_client*, wl_resource*, std::int32_t) {},
    [](wl_client*, wl_resource* r, std::int32_t scale) {
        say((r == w.surface ? "buffer_scale " : "cursor_scale ") + num(scale));
    },
    [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
};

const struct wl_compositor_interface kCompositor = {
    [](wl_client* c, wl_resource* r, std::uint32_t id) {
        wl_resource* s =
            wl_resource_create(c, &wl_surface_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(s, &kSurface, nullptr, nullptr);
        // Relies on the client making its window surface before any cursor surface.
        if (!w.surface) w.surface = s;
    },
    [](wl_client* c, wl_resource*, std::uint32_t id) {
        // Regions are accepted and ignored, but the object needs handlers because the client still
        // sends requests to it.
        static const struct wl_region_interface kRegion = {
            destroyResource,
            [](wl_client*, wl_resource*, int, int, int, int) {},
            [](wl_client*, wl_resource*, int, int, int, int) {},
        };
        wl_resource* s = wl_resource_create(c, &wl_region_interface, 1, id);
        wl_resource_set_implementation(s, &kRegion, nullptr, nullptr);
    },
};

// --- xdg-shell ---

const struct xdg_toplevel_interface kToplevel = {
    destroyResource,
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource*, const char* t) { say(std::string("title ") + t); },
    [](wl_client*, wl_resource*, const char* id) { say(std::string("app_id ") + id); },
    [](wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::int32_t x, std::int32_t y) {
        say("menu " + num(x) + " " + num(y));
    },
    [](wl_client*, wl_resource*, wl_resource*, std::uint32_t) { say("move"); },
    [](wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::uint32_t e) {
        // The edge is printed as its protocol number: 10, for example, is bottom 2 plus right 8.
        say("resize " + num(e));
    },
    [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
    [](wl_client*, wl_resource*, std::int32_t x, std::int32_t y) {
        say("min " + num(x) + " " + num(y));
    },
    [](wl_client*, wl_resource*) { say("maximize"); },
    [](wl_client*, wl_resource*) { say("unmaximize"); },
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource*) {},
    [](wl_client*, wl_resource*) { say("minimize"); },
};

const struct xdg_surface_interface kXdgSurface = {
    destroyResource,
    [](wl_client* c, wl_resource* r, std::uint32_t id) {
        w.toplevel = wl_resource_create(c, &xdg_toplevel_interface, wl_resource_get_version(r), id);
        // The destroy handler runs for a destroy request and also when the connection ends.
        // Clearing the pointer turns later configure commands into no-ops.
        wl_resource_set_implementation(w.toplevel, &kToplevel, nullptr,
                                       [](wl_resource*) { w.toplevel = nullptr; });
    },
    [](wl_client*, wl_resource*, std::uint32_t, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](wl_client*, wl_resource*, std::uint32_t serial) { say("acked " + num(serial)); },
};

const struct xdg_wm_base_interface kWmBase = {
    destroyResource,
    [](wl_client*, wl_resource*, std::uint32_t) {},  // positioners are never used
    [](wl_client* c, wl_resource* r, std::uint32_t id, wl_resource*) {
        // The wl_surface argument is not looked at: the window is taken to be the one already in
        // w.surface.
        w.xdgSurface =
            wl_resource_create(c, &xdg_surface_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(w.xdgSurface, &kXdgSurface, nullptr, nullptr);
    },
    [](wl_client*, wl_resource*, std::uint32_t) {},
};

// --- seat ---

const struct wl_pointer_interface kPointer = {
    [](wl_client*, wl_resource*, std::uint32_t, wl_resource* s, std::int32_t x, std::int32_t y) {
        // A null surface means that the client hides the pointer. The two numbers are the hotspot.
        say("cursor " + std::string(s ? "surface " : "none ") + num(x) + " " + num(y));
    },
    destroyResource,
};
const struct wl_keyboard_interface kKeyboard = {destroyResource};

const struct wl_seat_interface kSeat = {
    [](wl_client* c, wl_resource* r, std::uint32_t id) {
        // Keeps the newest pointer, the one that the pointer commands then send to.
        w.pointer = wl_resource_create(c, &wl_pointer_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(w.pointer, &kPointer, nullptr, nullptr);
    },
    [](wl_client* c, wl_resource* r, std::uint32_t id) {
        w.keyboard = wl_resource_create(c, &wl_keyboard_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(w.keyboard, &kKeyboard, nullptr, nullptr);
    },
    [](wl_client*, wl_resource*, std::uint32_t) {},
    destroyResource,
};

// --- data device ---

int endlessWrite(int fd, std::uint32_t, void*) {
    // Built on the first call and reused, so each wakeup costs just the write.
    static const std::string chunk = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "file:///tmp/endless/entry-" + std::to_string(i) + "\n";
        return s;
    }();
    // EAGAIN means the pipe is full, and the loop calls again once there is room. Another error,
    // such as EPIPE after the reader closed its end, stops the stream. A short write is not
    // resumed: the next call starts the chunk anew.
    if (write(fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) {
        // The source goes first, so that the loop no longer calls back for a descriptor that is
        // about to be closed.
        wl_event_source_remove(w.endlessSource);
        w.endlessSource = nullptr;
        close(fd);
        say("endless stopped");
    }
    return 0;
}

const struct wl_data_offer_interface kOffer = {
    [](wl_client*, wl_resource*, std::uint32_t, const char* mime) {
        // A null type is how a client says that it takes none of the offered types.
        say(std::string("accept ") + (mime ? mime : "none"));
    },
    [](wl_client*, wl_resource*, const char* mime, std::int32_t fd) {
        say(std::string("receive ") + mime);
        if (w.endlessFd == 1) {
            // A reader that stops reading must not block the write, since the same thread also
            // serves the commands and the client.
            fcntl(fd, F_SETFL, O_NONBLOCK);
            w.endlessSource = wl_event_loop_add_fd(wl_display_get_event_loop(w.display), fd,
                                                   WL_EVENT_WRITABLE, endlessWrite, nullptr);
            // Leaves the descriptor open: endlessWrite now owns it and closes it.
            return;
        }
        // A URI list with CRLF line ends and an escaped space, so the client has to decode "a%20b"
        // to "a b". The length leaves out the closing NUL, and the close below gives the reader
        // its end of file.
        const char text[] = "file:///tmp/a%20b\r\nfile:///tmp/c\r\n";
        [[maybe_unused]] ssize_t n = write(fd, text, sizeof text - 1);
        close(fd);
    },
    destroyResource,
    [](wl_client*, wl_resource*) { say("finish"); },
    [](wl_client*, wl_resource*, std::uint32_t, std::uint32_t) {},
};

const struct wl_data_device_interface kDataDevice = {
    [](wl_client*, wl_resource*, wl_resource*, wl_resource*, wl_resource*, std::uint32_t) {},
    [](wl_client*, wl_resource*, wl_resource*, std::uint32_t) {},
    destroyResource,
};

const struct wl_data_device_manager_interface kDataDeviceManager = {
    [](wl_client*, wl_resource*, std::uint32_t) {},
    [](wl_client* c, wl_resource* r, std::uint32_t id, wl_resource*) {
        // The drag and drop commands do nothing until the client has asked for this device.
        w.dataDevice =
            wl_resource_create(c, &wl_data_device_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(w.dataDevice, &kDataDevice, nullptr, nullptr);
    },
};

// --- the small protocols ---

const struct wp_viewport_interface kViewport = {
    destroyResource,
    [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, std::int32_t x, std::int32_t y) {
        // Reports the destination size, the logical size that the buffer is scaled to. The source
        // rectangle above is ignored.
        say("viewport " + num(x) + " " + num(y));
    },
};
const struct wp_viewporter_interface kViewporter = {
    destroyResource,
    [](wl_client* c, wl_resource*, std::uint32_t id, wl_resource*) {
        wl_resource* v = wl_resource_create(c, &wp_viewport_interface, 1, id);
        wl_resource_set_implementation(v, &kViewport, nullptr, nullptr);
    },
};

const struct wp_fractional_scale_v1_interface kFractional = {destroyResource};
const struct wp_fractional_scale_manager_v1_interface kFractionalManager = {
    destroyResource,
    [](wl_client* c, wl_resource*, std::uint32_t id, wl_resource*) {
        w.fractional = wl_resource_create(c, &wp_fractional_scale_v1_interface, 1, id);
        wl_resource_set_implementation(w.fractional, &kFractional, nullptr, nullptr);
        // Sent as soon as the object exists, so the client can know the scale before its first
        // configure. The unit is 1/120: 180 stands for 1.5.
        if (w.fractionalScale)
            wp_fractional_scale_v1_send_preferred_scale(w.fractional, w.fractionalScale);
    },
};

const struct wp_cursor_shape_device_v1_interface kShapeDevice = {
    destroyResource,
    [](wl_client*, wl_resource*, std::uint32_t, std::uint32_t shape) {
        // Prints the protocol's number for the shape. The enter serial is not checked.
        say("shape " + num(shape));
    },
};
const struct wp_cursor_shape_manager_v1_interface kShapeManager = {
    destroyResource,
    [](wl_client* c, wl_resource*, std::uint32_t id, wl_resource*) {
        wl_resource* d = wl_resource_create(c, &wp_cursor_shape_device_v1_interface, 1, id);
        wl_resource_set_implementation(d, &kShapeDevice, nullptr, nullptr);
    },
    [](wl_client*, wl_resource*, std::uint32_t, wl_resource*) {},
};

const struct xdg_toplevel_icon_v1_interface kIcon = {
    destroyResource,
    [](wl_client*, wl_resource*, const char*) {},
    [](wl_client*, wl_resource*, wl_resource* buffer, std::int32_t scale) {
        wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
        if (!shm) return say("icon_buffer not-shm");
        // Brackets the reads, so that a client pool smaller than announced does not end this
        // process with SIGBUS.
        wl_shm_buffer_begin_access(shm);
        const auto* px = static_cast<const std::uint32_t*>(wl_shm_buffer_get_data(shm));
        int width = wl_shm_buffer_get_width(shm), height = wl_shm_buffer_get_height(shm);
        char centre[16];
        // The index counts whole pixels, which assumes 32-bit pixels and rows without padding. For
        // a 64 by 64 icon it is 32 * 64 + 32 = 2080. Eight hex digits and the NUL fit the 16
        // bytes.
        std::snprintf(centre, sizeof centre, "%08x", px[(height / 2) * width + width / 2]);
        char side[16];  // left of the play triangle, on the square
        // The same row at a fifth of the width: column 12 of 64.
        std::snprintf(side, sizeof side, "%08x", px[(height / 2) * width + width / 5]);
        char corner[16];
        std::snprintf(corner, sizeof corner, "%08x", px[0]);
        wl_shm_buffer_end_access(shm);
        // The test reads the fields in this order: width, height, scale, centre, side, corner.
        say("icon_buffer " + num(width) + " " + num(height) + " " + num(scale) + " " + centre +
            " " + side + " " + corner);
    },
};
const struct xdg_toplevel_icon_manager_v1_interface kIconManager = {
    destroyResource,
    [](wl_client* c, wl_resource*, std::uint32_t id) {
        wl_resource* i = wl_resource_create(c, &xdg_toplevel_icon_v1_interface, 1, id);
        wl_resource_set_implementation(i, &kIcon, nullptr, nullptr);
    },
    [](wl_client*, wl_resource*, wl_resource*, wl_resource* icon) {
        // A null icon takes the toplevel's icon back to the default.
        say(std::string("icon_set ") + (icon ? "icon" : "none"));
    },
};

const struct xdg_activation_token_v1_interface kToken = {
    [](wl_client*, wl_resource*, std::uint32_t serial, wl_resource*) {
        // Just remembered here; the commit below reports it, so the test sees whether a serial was
        // set before the commit.
        w.tokenSerial = num(serial);
    },
    [](wl_client*, wl_resource*, const char* id) { say(std::string("token_app_id ") + id); },
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource* r) {
        say("token_commit serial=" + w.tokenSerial);
        // A fixed token, so the test can recognise it when the client hands it back in the
        // activate request.
        xdg_activation_token_v1_send_done(r, "token-1");
    },
    destroyResource,
};
const struct xdg_activation_v1_interface kActivation = {
    destroyResource,
    [](wl_client* c, wl_resource*, std::uint32_t id) {
        // Each new token starts without a serial; otherwise the commit could report the one of an
        // earlier token.
        w.tokenSerial = "none";
        wl_resource* t = wl_resource_create(c, &xdg_activation_token_v1_interface, 1, id);
        wl_resource_set_implementation(t, &kToken, nullptr, nullptr);
    },
    [](wl_client*, wl_resource*, const char* token, wl_resource*) {
        say(std::string("activate ") + token);
    },
};

const struct zxdg_toplevel_decoration_v1_interface kDecoration = {
    destroyResource,
    [](wl_client*, wl_resource* r, std::uint32_t mode) {
        say("decoration_mode " + num(mode));
        // Answers server-side whatever mode was asked for, so the client has to follow the
        // compositor's decision and not its own request.
        zxdg_toplevel_decoration_v1_send_configure(r, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    },
    [](wl_client*, wl_resource*) {},
};
const struct zxdg_decoration_manager_v1_interface kDecorationManager = {
    destroyResource,
    [](wl_client* c, wl_resource*, std::uint32_t id, wl_resource*) {
        wl_resource* d = wl_resource_create(c, &zxdg_toplevel_decoration_v1_interface, 1, id);
        wl_resource_set_implementation(d, &kDecoration, nullptr, nullptr);
    },
};

// --- globals ---

template <auto Impl>
void bindWith(wl_client* c, void* data, std::uint32_t version, std::uint32_t id) {
    // The user data is the interface that the global was registered with, which lets one template
    // serve them all.
    const auto* iface = static_cast<const wl_interface*>(data);
    wl_resource* r = wl_resource_create(c, iface, static_cast<int>(version), id);
    // Impl is null for the output and the unknown global, which have no requests to handle at the
    // versions offered.
    wl_resource_set_implementation(r, static_cast<const void*>(Impl), nullptr, nullptr);
    say(std::string("bound ") + iface->name + " " + num(version));
    w.client = c;
    // Comparing addresses works because global() hands over the very pointer it was given.
    if (iface == &wl_output_interface) {
        w.output = r;
        // Refresh rates are in millihertz: 59940 is 59.94 Hz. The second mode lacks the current
        // flag, so a client should not take its 30 Hz. The done event closes the group.
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1920, 1080, 59940);
        wl_output_send_mode(r, 0, 1280, 720, 30000);
        wl_output_send_done(r);
    }
    if (iface == &wl_seat_interface)
        wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
}

// Passes the interface twice: as the type to advertise and as the data that bindWith reads back.
void global(const wl_interface* iface, int version, wl_global_bind_func_t bind) {
    wl_global_create(w.display, iface, version, const_cast<wl_interface*>(iface), bind);
}

// --- commands ---

int memfdWith(const std::string& text, std::size_t size) {
    // Makes a file of exactly size bytes with the text at its start. What lies beyond the text
    // reads as zeros, so a size of text + 1 ends it with a NUL. Returns -1 when the size cannot be
    // set.
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return -1;
    [[maybe_unused]] ssize_t n = pwrite(fd, text.data(), std::min(text.size(), size), 0);
    return fd;
}

void sendKeymap(const std::string& kind) {
    std::string text;
    std::size_t size = 0;
    // Compiles a real US layout, so the key codes sent later have meanings the client can look up.
    // The string is allocated by xkbcommon and freed here.
    if (kind == "good") {
        xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        xkb_keymap* map = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* s = xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = s;
        std::free(s);
        xkb_keymap_unref(map);
        xkb_context_unref(ctx);
        size = text.size() + 1;
    } else if (kind == "bad") {
        text = "xkb_keymap { this is not a keymap";
        size = text.size() + 1;
    } else if (kind == "short") {
        // One page without a NUL in a file, announced as far more.
        text = "xkb_keymap {" + std::string(4096 - 12, ' ');
        size = text.size();
    } else {
        // Any word other than good, bad and short ends up here, "huge" among them.
        text = "xkb_keymap {";
        size = 64u << 20;  // far above any real keymap
    }
    int fd = memfdWith(text, size);
    // The short file has 12 + 4084 = 4096 bytes but is announced as 262144, so a client that
    // trusts the number would read past the end of the file.
    std::size_t announced = kind == "short" ? 256 * 1024 : size;
    wl_keyboard_send_keymap(w.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                            static_cast<std::uint32_t>(announced));
    // Closing is fine here, as libwayland duplicates the descriptor when it queues the event.
    close(fd);
}

// Runs one line from the test. A verb that is unknown, or whose resource the client has not
// created, sends nothing but still gets its done line, so the test can wait for that line every
// time.
void command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "configure") {
        int width = 0, height = 0;
        in >> width >> height;
        std::vector<std::uint32_t> states;
        // Takes numbers up to the end of the line or the first word that is not one.
        for (std::uint32_t s; in >> s;) states.push_back(s);
        sendConfigure(width, height, states);
    } else if (verb == "scale" && w.fractional) {
        std::uint32_t s = 0;
        in >> s;
        wp_fractional_scale_v1_send_preferred_scale(w.fractional, s);
    } else if (verb == "output_scale" && w.output) {
        int s = 1;
        in >> s;
        wl_output_send_scale(w.output, s);
        // The client applies the new scale when done arrives, not before.
        wl_output_send_done(w.output);
    } else if (verb == "enter" && w.surface && w.output) {
        wl_surface_send_enter(w.surface, w.output);
    } else if (verb == "leave" && w.surface && w.output) {
        wl_surface_send_leave(w.surface, w.output);
    } else if (verb == "pointer_enter" && w.pointer) {
        double x = 0, y = 0;
        in >> x >> y;
        wl_pointer_send_enter(w.pointer, ++w.serial, w.surface, wl_fixed_from_double(x),
                              wl_fixed_from_double(y));
        // The frame event closes a group of pointer events; clients from version 5 on wait for it
        // before they act.
        wl_pointer_send_frame(w.pointer);
    } else if (verb == "motion" && w.pointer) {
        // A flood in chunks that fit the connection's buffer, each sent once
        // the socket has room; the last event lands on (333, 333).
        long count = 0;
        in >> count;
        pollfd out{wl_client_get_fd(w.client), POLLOUT, 0};
        for (long i = 0; i < count;) {
            // Gives up after five seconds without room, so a client that stopped reading cannot
            // hang the test.
            if (poll(&out, 1, 5000) <= 0) break;
            // For a count of 250 the chunks end at 100, 200 and 250.
            for (long end = std::min(count, i + 100); i < end; ++i) {
                // The other positions run from 10 to 309, so 333 shows that the client got as far
                // as the last event.
                double v = i + 1 == count ? 333 : 10 + i % 300;
                wl_pointer_send_motion(w.pointer, static_cast<std::uint32_t>(i),
                                       wl_fixed_from_double(v), wl_fixed_from_double(v));
                wl_pointer_send_frame(w.pointer);
            }
            // Writes the chunk out now, so the next poll tells whether the socket has room again.
            wl_client_flush(w.client);
        }
    } else if (verb == "button" && w.pointer) {
        std::uint32_t code = 0, state = 0;
        in >> code >> state;
        wl_pointer_send_button(w.pointer, ++w.serial, 0, code, state);
        wl_pointer_send_frame(w.pointer);
    } else if (verb == "keymap" && w.keyboard) {
        std::string kind;
        in >> kind;
        sendKeymap(kind);
    } else if (verb == "key" && w.keyboard) {
        std::uint32_t code = 0, state = 0;
        in >> code >> state;
        wl_keyboard_send_key(w.keyboard, ++w.serial, 0, code, state);
    } else if (verb == "repeat" && w.keyboard) {
        int rate = 0, delay = 0;
        in >> rate >> delay;
        wl_keyboard_send_repeat_info(w.keyboard, rate, delay);
    } else if (verb == "drag" && w.dataDevice) {
        std::string mime;
        in >> mime;
        // Id 0 lets libwayland pick an id from the server's range, as this object is created by
        // the compositor and not by the client.
        w.offer = wl_resource_create(w.client, &wl_data_offer_interface,
                                     wl_resource_get_version(w.dataDevice), 0);
        wl_resource_set_implementation(w.offer, &kOffer, nullptr, nullptr);
        // The order matters: this event introduces the offer to the client, then its type is
        // named, and the enter event refers to it last.
        wl_data_device_send_data_offer(w.dataDevice, w.offer);
        wl_data_offer_send_offer(w.offer, mime.c_str());
        wl_data_device_send_enter(w.dataDevice, ++w.serial, w.surface, 0, 0, w.offer);
    } else if (verb == "endless") {
        // Has to come before the client's receive request, and it stays on for later ones.
        w.endlessFd = 1;
    } else if (verb == "drop" && w.dataDevice) {
        wl_data_device_send_drop(w.dataDevice);
    } else if (verb == "disconnect" && w.client) {
        wl_client_destroy(w.client);
        w.client = nullptr;
        // The client's resources went with it, so clearing the pointers makes later commands skip
        // them. A null surface also lets the next client's first surface become the window.
        w.surface = w.toplevel = w.pointer = w.keyboard = w.output = w.dataDevice = nullptr;
    }
    // Pushes the events to the socket before the done line, so the test does not get ahead of
    // them.
    wl_display_flush_clients(w.display);
    say("done " + verb);
}

// Holds the start of a line whose newline has not arrived yet.
std::string pendingInput;

int readCommands(int fd, std::uint32_t, void*) {
    char chunk[512];
    ssize_t n = read(fd, chunk, sizeof chunk);
    // End of input or a read error stops the loop, so the process ends when the test closes its
    // pipe.
    if (n <= 0) {
        wl_display_terminate(w.display);
        return 0;
    }
    pendingInput.append(chunk, static_cast<std::size_t>(n));
    // One read can bring several lines or a part of one: each complete line runs, and the rest
    // waits for the next read.
    for (std::size_t nl; (nl = pendingInput.find('\n')) != std::string::npos;) {
        std::string line = pendingInput.substr(0, nl);
        pendingInput.erase(0, nl + 1);
        command(line);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without this, writing to a drop pipe that the client closed would kill the process instead
    // of returning EPIPE to endlessWrite.
    signal(SIGPIPE, SIG_IGN);
    bool seat = true, cursorShape = false, icon = false, activation = false, decoration = false;
    const char* socket = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-seat") seat = false;
        // 13 is the length of "--fractional=". A value of 0 or one that is no number leaves the
        // protocol unadvertised.
        if (a.rfind("--fractional=", 0) == 0) w.fractionalScale = std::atoi(a.c_str() + 13);
        if (a == "--cursor-shape") cursorShape = true;
        if (a == "--icon") icon = true;
        if (a == "--activation") activation = true;
        if (a == "--decoration") decoration = true;
        if (a == "--drop-on-commit") w.dropOnCommit = true;
        if (a.rfind("--first=", 0) == 0) std::sscanf(a.c_str() + 8, "%dx%d", &w.firstW, &w.firstH);
        // Points into argv and not into a, which is gone after this round of the loop.
        if (a.rfind("--socket=", 0) == 0) socket = argv[i] + 9;
    }
    w.display = wl_display_create();
    // The socket name is required; there is no default.
    if (!socket || wl_display_add_socket(w.display, socket) != 0) {
        say("no socket");
        return 1;
    }
    wl_display_init_shm(w.display);
    global(&wl_compositor_interface, 4, bindWith<&kCompositor>);
    // Version 6 only adds the suspended state: a copy of the generated
    // interface carries the higher version.
    static wl_interface wmBase6 = xdg_wm_base_interface;
    wmBase6.version = 6;
    // The copy is what gets advertised, but bindWith receives the original interface and creates
    // the resource with that.
    wl_global_create(w.display, &wmBase6, 6, const_cast<wl_interface*>(&xdg_wm_base_interface),
                     bindWith<&kWmBase>);
    // Without a seat the client cannot make a pointer or keyboard, so those commands just print
    // their done line.
    if (seat) global(&wl_seat_interface, 5, bindWith<&kSeat>);
    global(&wl_output_interface, 2, bindWith<nullptr>);
    global(&wl_data_device_manager_interface, 3, bindWith<&kDataDeviceManager>);
    // Offered together, because a client with a fractional scale needs the viewport to map its
    // buffer to the logical size.
    if (w.fractionalScale) {
        global(&wp_viewporter_interface, 1, bindWith<&kViewporter>);
        global(&wp_fractional_scale_manager_v1_interface, 1, bindWith<&kFractionalManager>);
    }
    if (cursorShape) global(&wp_cursor_shape_manager_v1_interface, 1, bindWith<&kShapeManager>);
    if (icon) global(&xdg_toplevel_icon_manager_v1_interface, 1, bindWith<&kIconManager>);
    if (activation) global(&xdg_activation_v1_interface, 1, bindWith<&kActivation>);
    if (decoration) global(&zxdg_decoration_manager_v1_interface, 1, bindWith<&kDecorationManager>);
    // An interface no client knows, at an odd version.
    static const wl_interface kUnknown = {"pct_unknown_v9", 9, 0, nullptr, 0, nullptr};
    global(&kUnknown, 9, bindWith<nullptr>);
    // Standard input joins the loop that serves the client, so a command and a request handler
    // cannot run at the same time.
    wl_event_loop_add_fd(wl_display_get_event_loop(w.display), 0, WL_EVENT_READABLE, readCommands,
                         nullptr);
    // Printed once the socket and all globals exist, so a client started after this line finds
    // everything.
    say("ready");
    wl_display_run(w.display);
    wl_display_destroy(w.display);
    return 0;
}
