// The Wayland backend: one xdg toplevel with the launcher's own frame (client
// side decoration asked for where offered), sized by the configure cycle,
// scaled by the preferred fractional scale through a viewport or by the
// integer scale of the outputs it is on, with its icon, activation and the
// read protocol that lets the event wait poll the connection. Seat input is
// in wayland_input.cpp. Everything it learns goes through the input sinks.
//
// A lost connection (a failed read, dispatch or flush, or a protocol error)
// is logged once and marks the display lost; from then on no call goes to
// the connection and its descriptor is no longer polled, since it would stay
// readable for ever.
#include "platform/linux/wayland_backend.h"
#include "platform/linux/wayland_internal.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"
#include "platform/window_icon.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace platform::linux_ {

namespace {

// Used twice, for the toplevel and for activation tokens, so the compositor sees one and the same
// application in both places.
constexpr const char* kAppId = "crn-pct-launcher";

// In these tables `d` is the Wayland object passed when the listener was added, and `self` casts
// it back. libwayland keeps a pointer to the table, not a copy, so a table must outlive the
// proxies that use it; hence the static storage.
const wl_registry_listener kRegistryListener = {
    [](void* d, wl_registry* r, std::uint32_t id, const char* iface, std::uint32_t version) {
        self(d)->onGlobal(r, id, iface, version);
    },
    [](void*, wl_registry*, std::uint32_t) {},  // removals are ignored
};

const xdg_wm_base_listener kWmBaseListener = {
    [](void* d, xdg_wm_base*, std::uint32_t serial) { self(d)->onPing(serial); },
};

const xdg_surface_listener kXdgSurfaceListener = {
    [](void* d, xdg_surface*, std::uint32_t serial) { self(d)->onSurfaceConfigure(serial); },
};

// A close request needs no backend state and goes straight to the input sink. The two empty
// entries at the end belong to events of newer protocol versions.
const xdg_toplevel_listener kToplevelListener = {
    [](void* d, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array* states) {
        self(d)->onToplevelConfigure(w, h, states);
    },
    [](void*, xdg_toplevel*) { onCloseRequest(); },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},  // bounds
    [](void*, xdg_toplevel*, wl_array*) {},                   // capabilities
};

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {
    // The launcher draws its frame whatever mode the compositor picks.
    [](void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {},
};

const wl_surface_listener kSurfaceListener = {
    [](void* d, wl_surface*, wl_output* o) { self(d)->onSurfaceEnter(o, true); },
    [](void* d, wl_surface*, wl_output* o) { self(d)->onSurfaceEnter(o, false); },
};

const wp_fractional_scale_v1_listener kFractionalListener = {
    [](void* d, wp_fractional_scale_v1*, std::uint32_t scale) { self(d)->onPreferredScale(scale); },
};

// Outputs are bound at version 2 at most, while name and description events start at version 4, so
// the last two entries only fill the table. The mode is collected first and published by the done
// event that ends the batch.
const wl_output_listener kOutputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},  // geometry
    [](void* d, wl_output*, std::uint32_t flags, std::int32_t, std::int32_t, std::int32_t refresh) {
        self(d)->onOutputMode(flags, refresh);
    },
    [](void* d, wl_output*) { self(d)->onOutputDone(); },
    [](void* d, wl_output* o, std::int32_t scale) { self(d)->onOutputScale(o, scale); },
    [](void*, wl_output*, const char*) {},  // name
    [](void*, wl_output*, const char*) {},  // description
};

const xdg_activation_token_v1_listener kTokenListener = {
    [](void* d, xdg_activation_token_v1* token, const char* text) {
        self(d)->onActivationDone(token, text);
    },
};

// Nothing is done with these events, but the entries must exist: libwayland aborts the process
// when an event arrives for a null listener function.
const xdg_toplevel_icon_manager_v1_listener kIconManagerListener = {
    [](void*, xdg_toplevel_icon_manager_v1*, std::int32_t) {},  // preferred sizes
    [](void*, xdg_toplevel_icon_manager_v1*) {},
};

// The global's version: the advertised one, at most the cap.
std::uint32_t capped(std::uint32_t advertised, std::uint32_t cap) {
    // Binding above the advertised version is a protocol error, and binding above the cap could
    // bring events for which the listener tables have no entry. Advertised 7 with cap 5 gives 5;
    // advertised 3 with cap 5 gives 3.
    return std::min(advertised, cap);
}

template <typename T>
T* bind(wl_registry* registry, std::uint32_t id, const wl_interface* iface, std::uint32_t version,
        std::uint32_t cap) {
    return static_cast<T*>(wl_registry_bind(registry, id, iface, capped(version, cap)));
}

// What libwayland needs to find the compositor: a passed socket, an
// absolute socket path, or an absolute runtime folder.
bool socketNameUsable() {
    // This only tells whether there is a place to look. A relative WAYLAND_DISPLAY counts only
    // together with an absolute runtime folder, and the connect itself can still fail.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::getenv("WAYLAND_SOCKET") || (name && name[0] == '/') ||
           (runtime && runtime[0] == '/');
}

}  // namespace

// --- connection ---

bool Wayland::check(int result) {
    // The display's error is tested even when the call succeeded, because a protocol error stays
    // stored in the display and makes it useless from then on. After a loss this answers false
    // without reporting again.
    if (!display_ || lost_) return false;
    if (result >= 0 && wl_display_get_error(display_) == 0) return true;
    markLost();
    return false;
}

// Only the first call has an effect. The flag is set before anything else runs, so code reached
// from here already finds `live()` false and keeps off the connection.
void Wayland::markLost() {
    if (lost_) return;
    lost_ = true;
    // While opening, a failure is only `open`'s error: the next backend may
    // still open the window.
    if (!opened_) return;
    // A failure that left no error code in the display is reported as a broken pipe.
    int code = display_ ? wl_display_get_error(display_) : 0;
    std::fprintf(stderr, "Wayland: the connection to the compositor was lost (%s)\n",
                 errnoText(code ? code : EPIPE).c_str());
    stopRepeat();
    onDisplayLost();
}

void Wayland::flush() {
    if (!live()) return;
    // A full socket (EAGAIN) is not a loss: the rest goes out with the next flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) markLost();
}

// Announces a read to libwayland, which refuses while events are still queued. The loop therefore
// dispatches them first, so handlers can run inside this call and change state the caller has
// tested before. On true, exactly one `finishWait` must follow.
bool Wayland::prepareRead() {
    if (!live()) return false;
    // A second announcement would count as a second reader, and the read would then wait for a
    // partner that never comes.
    if (prepared_) return true;
    while (wl_display_prepare_read(display_) != 0) {
        if (!check(wl_display_dispatch_pending(display_))) return false;
    }
    prepared_ = true;
    return true;
}

// Asks for a sync callback, which the compositor answers after it has handled all earlier
// requests, then reads and dispatches until it arrives. Events sent before the answer have been
// handled by the time this returns Done.
Wayland::Answer Wayland::roundtrip() {
    bool done = false;
    wl_callback* sync = wl_display_sync(display_);
    static const wl_callback_listener kSyncDone = {
        [](void* d, wl_callback*, std::uint32_t) { *static_cast<bool*>(d) = true; },
    };
    wl_callback_add_listener(sync, &kSyncDone, &done);
    // One deadline covers the whole wait. A compositor that keeps sending other events does not
    // extend it.
    const double deadline = now() + kAnswerSeconds;
    bool late = false;
    while (!done && !late && prepareRead()) {
        if (done) {  // dispatched while preparing
            finishWait(false);
            break;
        }
        flush();
        const double left = deadline - now();
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        // Rounding up keeps the loop from spinning at the end: 0.4 ms left becomes a wait of 1 ms,
        // not 0. With no time left the result is 0, the same as a timeout. An interrupted poll
        // gives -1, which is not late; the loop goes round with the time that remains.
        const int ready = left > 0 ? poll(&p, 1, static_cast<int>(std::ceil(left * 1000))) : 0;
        late = ready == 0;
        // A hangup or error also leads to a read, so that the read fails and `check` marks the
        // loss. In the other cases the prepared read is cancelled.
        finishWait(ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0);
        if (!late && !check(wl_display_dispatch_pending(display_))) break;
    }
    // The callback writes to `done` on this stack frame, so it must be gone before returning,
    // above all after a timeout when its answer may still come.
    wl_callback_destroy(sync);
    // An answer that did arrive counts even if the deadline has passed meanwhile. A timeout on a
    // connection that has been lost is reported as Lost.
    return done ? Answer::Done : late && live() ? Answer::Late : Answer::Lost;
}

void Wayland::prepareWait() {
    // Flushing comes last because handlers run by `prepareRead` may have queued requests, and the
    // compositor must have them before the caller sleeps on the descriptor.
    if (prepareRead()) flush();
}

void Wayland::finishWait(bool readable) {
    // Without a prepared read there is nothing to end, so an extra call is harmless. Reading only
    // moves events into the queue; their handlers run later, in `dispatch` or the next
    // `prepareRead`.
    if (!prepared_) return;
    prepared_ = false;
    // After a loss the prepared read is still finished once, locally.
    if (readable && !lost_)
        check(wl_display_read_events(display_));
    else
        wl_display_cancel_read(display_);
}

// Handles what is queued, then takes what the socket holds without waiting and handles that too.
// It may follow `prepareWait` and `finishWait` or stand alone, since `prepareRead` accepts both
// states.
void Wayland::dispatch() {
    if (!prepareRead()) return;
    flush();
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    // The zero timeout makes this a test. With no input the prepared read has to be cancelled, or
    // reading would block.
    bool readable = poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
    finishWait(readable);
    if (!live()) return;
    if (!check(wl_display_dispatch_pending(display_))) return;
    // Sends what the handlers have just queued, such as a pong or a configure acknowledgement,
    // without waiting for the next turn of the event loop.
    flush();
}

// Keeps the first global of each interface and ignores further ones, except for outputs, which are
// all collected. What is absent stays null, and the optional features test for that before use.
void Wayland::onGlobal(wl_registry* registry, std::uint32_t id, const char* iface,
                       std::uint32_t version) {
    std::string_view name(iface);
    if (name == wl_compositor_interface.name && !compositor_) {
        // The surface inherits this version. Version 3 brought the buffer scale used by
        // `applySize`; from version 6 on surfaces send events that the surface listener has no
        // entries for.
        compositor_ = bind<wl_compositor>(registry, id, &wl_compositor_interface, version, 4);
    } else if (name == xdg_wm_base_interface.name && !wmBase_) {
        // Version 6 only adds the suspended state, read by its number.
        wmBase_ = bind<xdg_wm_base>(registry, id, &xdg_wm_base_interface, version, 6);
        xdg_wm_base_add_listener(wmBase_, &kWmBaseListener, this);
    } else if (name == wl_seat_interface.name && !seat_) {
        // The pointer and keyboard inherit the seat's version. Version 5 brings the pointer frame
        // and discrete axis events, version 4 the key repeat settings.
        seat_ = bind<wl_seat>(registry, id, &wl_seat_interface, version, 5);
        static const wl_seat_listener kSeatListener = {
            [](void* d, wl_seat*, std::uint32_t caps) { self(d)->onSeatCapabilities(caps); },
            [](void*, wl_seat*, const char*) {},  // name
        };
        wl_seat_add_listener(seat_, &kSeatListener, this);
    } else if (name == wl_shm_interface.name && !shm_) {
        shm_ = bind<wl_shm>(registry, id, &wl_shm_interface, version, 1);
    } else if (name == wl_output_interface.name) {
        Output o;
        o.output = bind<wl_output>(registry, id, &wl_output_interface, version, 2);
        // The listener gets the backend, not the address of the Output, because the vector moves
        // its elements as it grows. Handlers find the entry again by its proxy.
        wl_output_add_listener(o.output, &kOutputListener, this);
        outputs_.push_back(o);
    } else if (name == wl_data_device_manager_interface.name && !dataDeviceManager_) {
        dataDeviceManager_ = bind<wl_data_device_manager>(
            registry, id, &wl_data_device_manager_interface, version, 3);
    } else if (name == zxdg_decoration_manager_v1_interface.name && !decorationManager_) {
        decorationManager_ = bind<zxdg_decoration_manager_v1>(
            registry, id, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (name == wp_viewporter_interface.name && !viewporter_) {
        viewporter_ = bind<wp_viewporter>(registry, id, &wp_viewporter_interface, version, 1);
    } else if (name == wp_fractional_scale_manager_v1_interface.name && !fractionalManager_) {
        fractionalManager_ = bind<wp_fractional_scale_manager_v1>(
            registry, id, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (name == wp_cursor_shape_manager_v1_interface.name && !cursorShapeManager_) {
        cursorShapeManager_ = bind<wp_cursor_shape_manager_v1>(
            registry, id, &wp_cursor_shape_manager_v1_interface, version, 1);
    } else if (name == xdg_activation_v1_interface.name && !activation_) {
        activation_ =
            bind<xdg_activation_v1>(registry, id, &xdg_activation_v1_interface, version, 1);
    } else if (name == xdg_toplevel_icon_manager_v1_interface.name && !iconManager_) {
        iconManager_ = bind<xdg_toplevel_icon_manager_v1>(
            registry, id, &xdg_toplevel_icon_manager_v1_interface, version, 1);
        xdg_toplevel_icon_manager_v1_add_listener(iconManager_, &kIconManagerListener, this);
    }
}

// The pong is only queued here and leaves with the flush after dispatching. A compositor may treat
// a window whose pings go unanswered as hung.
void Wayland::onPing(std::uint32_t serial) {
    xdg_wm_base_pong(wmBase_, serial);
}

// --- opening ---

bool Wayland::open(const char* title, std::int32_t width, std::int32_t height,
                   std::int32_t minWidth, std::int32_t minHeight, std::string& error) {
    // Without a place to find the socket libwayland would print a complaint
    // of its own; the launcher's message says it once.
    display_ = socketNameUsable() ? wl_display_connect(nullptr) : nullptr;
    // Covers both a missing socket location and a failed connect. The later failures return with
    // the connection and some proxies still held; `close` frees them and skips those that are
    // null.
    if (!display_) {
        error = "no Wayland display";
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // A socket that accepts and then stays silent (or sends half a message)
    // must not hold the start: the next backend may still open the window.
    Answer first = roundtrip();
    if (first == Answer::Late) {
        error = "the Wayland compositor does not answer";
        return false;
    }
    // These three are required: the first two make the window, and the seat is passed to move,
    // resize and menu requests without a test. All other globals are optional.
    if (first != Answer::Done || !compositor_ || !wmBase_ || !seat_) {
        error = "the Wayland compositor lacks xdg-shell";
        return false;
    }
    // The first round trip only announced and bound the globals. This one brings the first events
    // of the bound objects, such as output scales and seat capabilities. Its result can be
    // ignored, since a lost connection also ends the configure loop below.
    roundtrip();

    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // On failure this is -1, which `repeatTimerFd` hands on as it does for a lost connection.
    repeatFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);

    surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(surface_, &kSurfaceListener, this);
    // Both are needed together: a fractional scale gives buffer sizes that no integer buffer scale
    // can express, so the viewport has to map them to the logical size. Otherwise the scale comes
    // from the outputs.
    if (fractionalManager_ && viewporter_) {
        fractional_ =
            wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager_, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
        viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, title);
    xdg_toplevel_set_app_id(toplevel_, kAppId);
    // Zero is allowed here and means no minimum to the compositor. The clamped values are kept
    // because every configure is worked out with them too.
    minWidth_ = std::clamp(minWidth, 0, kMaxLogicalSize);
    minHeight_ = std::clamp(minHeight, 0, kMaxLogicalSize);
    xdg_toplevel_set_min_size(toplevel_, minWidth_, minHeight_);
    makeIcon();
    if (decorationManager_) {
        decoration_ =
            zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager_, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }
    // The requested size also becomes the remembered windowed size, which later configures start
    // from. At least 1 is needed, because a window cannot be empty.
    width_ = windowedWidth_ = std::clamp(width, 1, kMaxLogicalSize);
    height_ = windowedHeight_ = std::clamp(height, 1, kMaxLogicalSize);
    // A commit without a buffer asks for the first configure. Attaching a buffer before that
    // configure is acknowledged would be a protocol error.
    wl_surface_commit(surface_);

    // The configure need not come with the first answer, so several round trips are allowed. The
    // first late or lost answer ends the loop, so a silent compositor costs one deadline and not a
    // hundred.
    for (int i = 0; i < 100 && !configured_; ++i)
        if (roundtrip() != Answer::Done) break;
    if (!configured_) {
        error = "the Wayland compositor never configured the window";
        return false;
    }
    target_ = SurfaceTarget{SurfaceTarget::Wayland, display_, surface_, 0};
    // From here on a loss is reported through `onDisplayLost` and no longer just as an error of
    // `open`.
    opened_ = true;
    // The first configure only stored its size, and a scale learned before it was only stored as
    // well. Both reach the sinks here, once the surface target is filled in.
    applySize();
    if (refresh_ > 1) input.refreshRate = refresh_;
    return true;
}

void Wayland::makeIcon() {
    if (!iconManager_ || !shm_) return;
    xdg_toplevel_icon_v1* icon = xdg_toplevel_icon_manager_v1_create_icon(iconManager_);
    std::span<const std::uint32_t> pictures = windowIcon();
    // The data is a run of pictures, each a width, a height and then its pixels, one word each. A
    // 16 x 16 picture takes 2 + 256 = 258 words, so the next begins at 258, and its buffer needs
    // 1024 bytes. The loop ends when no full header is left.
    for (std::size_t at = 0; at + 2 <= pictures.size();) {
        std::uint32_t w = pictures[at], h = pictures[at + 1];
        std::span<const std::uint32_t> pixels = pictures.subspan(at + 2, std::size_t{w} * h);
        at += 2 + pixels.size();
        std::size_t bytes = pixels.size() * 4;
        UniqueFd fd(memfd_create("pct-icon", MFD_CLOEXEC));
        // Stops adding pictures, but those already added still make up the icon set below.
        if (!fd || ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) break;
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (map == MAP_FAILED) continue;
        auto* out = static_cast<std::uint32_t*>(map);
        // Shared memory buffers in ARGB8888 hold colours already multiplied by their alpha.
        for (std::size_t i = 0; i < pixels.size(); ++i) out[i] = premultiplied(pixels[i]);
        munmap(map, bytes);
        // libwayland duplicates the descriptor when it queues the request, so `fd` may close at
        // the end of this pass even though nothing has been flushed yet.
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd.get(), static_cast<std::int32_t>(bytes));
        wl_buffer* buffer = wl_shm_pool_create_buffer(
            pool, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
            static_cast<std::int32_t>(w * 4), WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive, so the pool itself is no longer needed.
        wl_shm_pool_destroy(pool);
        xdg_toplevel_icon_v1_add_buffer(icon, buffer, 1);
        // Kept for `close`, because destroying the icon object does not destroy its buffers.
        iconBuffers_.push_back(buffer);
    }
    // The toplevel takes over the icon's content with this request, so the object can be destroyed
    // right after it.
    xdg_toplevel_icon_manager_v1_set_icon(iconManager_, toplevel_, icon);
    xdg_toplevel_icon_v1_destroy(icon);
}

// --- configure cycle and scale ---

void Wayland::onToplevelConfigure(std::int32_t width, std::int32_t height, wl_array* states) {
    // An impossible size is replaced by 0 x 0, which in xdg-shell leaves the size to the client.
    // The states that came with it are still used.
    if (width > kMaxLogicalSize || height > kMaxLogicalSize || width < 0 || height < 0) {
        std::fprintf(stderr, "Wayland: ignored a configure of %d x %d\n", width, height);
        width = height = 0;
    }
    // Only remembered here. The size takes effect in `onSurfaceConfigure`, which closes the
    // sequence.
    proposedWidth_ = width;
    proposedHeight_ = height;
    bool maximized = false, activated = false, suspended = false;
    // The array's size is in bytes: 12 bytes are three states. The list is complete each time, so
    // a state that is absent is off, which is why the flags start as false.
    std::size_t count = states ? states->size / sizeof(std::uint32_t) : 0;
    const auto* values = states ? static_cast<const std::uint32_t*>(states->data) : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t s = values[i];
        // Fullscreen is treated as maximized, so both keep the windowed size apart and
        // `toggleMaximize` leaves either by the unset request.
        maximized |= s == XDG_TOPLEVEL_STATE_MAXIMIZED || s == XDG_TOPLEVEL_STATE_FULLSCREEN;
        activated |= s == XDG_TOPLEVEL_STATE_ACTIVATED;
        suspended |= s == 9;  // suspended, from version 6 on
    }
    maximized_ = maximized;
    // The sinks hear only of changes, since a resize repeats the same states in every configure.
    if (activated != input.focused) platform::onFocus(activated);
    if (suspended != input.suspended) onSuspended(suspended);
}

void Wayland::onSurfaceConfigure(std::uint32_t serial) {
    // The acknowledgement must precede the commit of the frame drawn for this configure. It is
    // therefore sent before the size is applied, as that may redraw.
    xdg_surface_ack_configure(xdgSurface_, serial);
    const ConfiguredSize c = configuredSize(proposedWidth_, proposedHeight_, maximized_,
                                            windowedWidth_, windowedHeight_, minWidth_, minHeight_);
    width_ = c.width;
    height_ = c.height;
    windowedWidth_ = c.windowedWidth;
    windowedHeight_ = c.windowedHeight;
    // The first configure arrives inside `open`, which applies the size itself once the surface
    // target is ready.
    if (configured_) applySize();
    configured_ = true;
    requestRedraw();
}

void Wayland::applySize() {
    // Turns the logical size into buffer pixels: 801 wide at scale 1.25 is 1001.25 and becomes
    // 1001.
    std::int32_t pw = static_cast<std::int32_t>(std::lroundf(static_cast<float>(width_) * scale_));
    std::int32_t ph = static_cast<std::int32_t>(std::lroundf(static_cast<float>(height_) * scale_));
    // The viewport shows a buffer of any size at the logical size. Without one the scale can only
    // come from `outputScaleChanged`, which sets whole numbers, so the cast to an integer loses
    // nothing.
    if (viewport_)
        wp_viewport_set_destination(viewport_, width_, height_);
    else if (versionOf(surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(surface_, static_cast<std::int32_t>(scale_));
    // The scale first: a live-resize redraw on the size must see it.
    onScale(scale_);
    onResize(std::max(pw, 1), std::max(ph, 1), maximized_);
}

void Wayland::setScale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    // Before the first configure the scale is only stored; `open` applies it together with the
    // size.
    if (configured_) applySize();
    // A loaded cursor theme belongs to the old scale, so it is dropped and the cursor set anew.
    if (cursorTheme_) {
        dropCursorTheme();
        updateCursor();
    }
}

void Wayland::onPreferredScale(std::uint32_t value) {
    // The protocol counts in 120ths: 150 means 1.25 and 180 means 1.5.
    float scale = static_cast<float>(value) / 120.0f;
    if (scale > kMaxScale) {
        std::fprintf(stderr, "Wayland: ignored a preferred scale of %u/120\n", value);
        return;
    }
    // A scale of 0 would reduce every pixel size to nothing and divide by zero in
    // `showWindowMenu`.
    if (scale <= 0 || scale == scale_) return;
    setScale(scale);
}

void Wayland::outputScaleChanged() {
    if (fractional_) return;  // only the preferred scale counts then
    // The largest scale among the outputs the surface touches wins, so it is sharp on each: with 1
    // and 2 entered the result is 2. With none entered it is 1.
    std::int32_t best = 1;
    for (const Output& o : outputs_)
        if (o.entered) best = std::max(best, o.scale);
    setScale(static_cast<float>(best));
}

void Wayland::onSurfaceEnter(wl_output* output, bool entered) {
    for (Output& o : outputs_)
        if (o.output == output) o.entered = entered;
    outputScaleChanged();
}

void Wayland::onOutputScale(wl_output* output, std::int32_t scale) {
    if (scale < 1 || scale > static_cast<std::int32_t>(kMaxScale)) {
        std::fprintf(stderr, "Wayland: ignored an output scale of %d\n", scale);
        return;
    }
    for (Output& o : outputs_)
        if (o.output == output) o.scale = scale;
    outputScaleChanged();
}

void Wayland::onOutputMode(std::uint32_t flags, std::int32_t refresh) {
    // The rate is in thousandths of a hertz: 59940 becomes 59.94. Values of 1 Hz or less, among
    // them 0 for unknown, leave the previous rate in place.
    if ((flags & WL_OUTPUT_MODE_CURRENT) && refresh > 1000)
        refresh_ = static_cast<float>(refresh) / 1000.0f;
}

void Wayland::onOutputDone() {
    if (refresh_ > 1) input.refreshRate = refresh_;
}

// --- window operations ---

void Wayland::beginMove() {
    // The compositor accepts the request only with the serial of a recent button press. It then
    // takes over the pointer, so the button's release may never arrive here; `releaseAll` ends the
    // held input instead.
    if (!live() || !toplevel_) return;
    xdg_toplevel_move(toplevel_, seat_, buttonSerial_);
    flush();
    releaseAll();
}

void Wayland::beginResize(FrameHit edge) {
    std::uint32_t e = xdgResizeEdge(edge);
    // An edge of 0 stands for no edge, so a hit elsewhere on the frame starts nothing.
    if (!live() || !toplevel_ || e == 0) return;
    xdg_toplevel_resize(toplevel_, seat_, buttonSerial_, e);
    flush();
    releaseAll();
}

void Wayland::showWindowMenu(float x, float y) {
    if (!live() || !toplevel_) return;
    // The position comes in window pixels while the protocol wants logical units: x 300 at scale
    // 1.5 is sent as 200.
    xdg_toplevel_show_window_menu(toplevel_, seat_, buttonSerial_,
                                  static_cast<std::int32_t>(x / scale_),
                                  static_cast<std::int32_t>(y / scale_));
    flush();
}

void Wayland::minimize() {
    if (!live() || !toplevel_) return;
    xdg_toplevel_set_minimized(toplevel_);
    flush();
}

void Wayland::toggleMaximize() {
    if (!live() || !toplevel_) return;
    // `maximized_` is the state of the last configure and is not changed here. It follows when the
    // compositor answers, and a compositor may refuse.
    if (maximized_)
        xdg_toplevel_unset_maximized(toplevel_);
    else
        xdg_toplevel_set_maximized(toplevel_);
    flush();
}

// Activation takes two steps: this asks for a token, and `onActivationDone` uses it when the
// compositor answers. Nothing has happened to the window when this returns.
void Wayland::activate() {
    if (!live() || !activation_ || !surface_) return;
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation_);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, this);
    // The serial ties the request to real user input, which a compositor may demand before it
    // gives away the focus.
    if (haveInputSerial_) xdg_activation_token_v1_set_serial(token, inputSerial_, seat_);
    xdg_activation_token_v1_set_surface(token, surface_);
    xdg_activation_token_v1_set_app_id(token, kAppId);
    xdg_activation_token_v1_commit(token);
    // Remembered so that `close` can end tokens whose answer never came.
    tokens_.push_back(token);
    flush();
}

void Wayland::onActivationDone(xdg_activation_token_v1* token, const char* text) {
    if (text && surface_) xdg_activation_v1_activate(activation_, text, surface_);
    // A token answers once, so it leaves the list before it is destroyed; otherwise `close` would
    // destroy it again.
    std::erase(tokens_, token);
    xdg_activation_token_v1_destroy(token);
}

// --- closing ---

void Wayland::close() {
    // The destructor is defaulted, so the connection is freed only by this call. A repeated call,
    // or one after a failed connect, ends here.
    if (!display_) return;
    // Decides for each proxy whether its destructor request is still sent or only the client side
    // is freed.
    bool up = !lost_;
    // A read that is still announced must be cancelled before the display goes away.
    if (prepared_) finishWait(false);
    if (repeatFd_ >= 0) ::close(repeatFd_);
    repeatFd_ = -1;
    releaseSeat();
    // From here on the order is children before parents: decoration, toplevel, xdg surface, then
    // the surface. xdg-shell treats destroying a role's surface first as a protocol error.
    destroyProxy(decoration_, up, zxdg_toplevel_decoration_v1_destroy);
    for (wl_buffer*& b : iconBuffers_) destroyProxy(b, up, wl_buffer_destroy);
    iconBuffers_.clear();
    for (xdg_activation_token_v1*& t : tokens_)
        destroyProxy(t, up, xdg_activation_token_v1_destroy);
    tokens_.clear();
    destroyProxy(toplevel_, up, xdg_toplevel_destroy);
    destroyProxy(xdgSurface_, up, xdg_surface_destroy);
    destroyProxy(viewport_, up, wp_viewport_destroy);
    destroyProxy(fractional_, up, wp_fractional_scale_v1_destroy);
    destroyProxy(surface_, up, wl_surface_destroy);
    // The release request of an output starts at version 3 and these are bound at 2 at most, so
    // only the client side is freed.
    for (Output& o : outputs_) destroyProxy(o.output, false, nullptr);
    outputs_.clear();
    destroyProxy(iconManager_, up, xdg_toplevel_icon_manager_v1_destroy);
    destroyProxy(activation_, up, xdg_activation_v1_destroy);
    destroyProxy(cursorShapeManager_, up, wp_cursor_shape_manager_v1_destroy);
    destroyProxy(fractionalManager_, up, wp_fractional_scale_manager_v1_destroy);
    destroyProxy(viewporter_, up, wp_viewporter_destroy);
    destroyProxy(decorationManager_, up, zxdg_decoration_manager_v1_destroy);
    destroyProxy(dataDeviceManager_, false, nullptr);
    destroyProxy(shm_, false, nullptr);
    destroyProxy(seat_, false, nullptr);
    // Must come after the xdg surface, since destroying the shell object while it still has
    // surfaces is a protocol error.
    destroyProxy(wmBase_, up, xdg_wm_base_destroy);
    destroyProxy(compositor_, false, nullptr);
    destroyProxy(registry_, false, nullptr);
    if (xkbState_) xkb_state_unref(xkbState_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (xkb_) xkb_context_unref(xkb_);
    xkbState_ = nullptr;
    keymap_ = nullptr;
    xkb_ = nullptr;
    // Sends the destructor requests before the socket closes. It calls libwayland directly because
    // `flush` would report a failure as a lost display while the window is closing anyway.
    if (up) wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
    opened_ = false;
    target_ = SurfaceTarget{};
}

}  // namespace platform::linux_

namespace platform::linux_ {

// The object is not connected yet; `open` does that and tells whether this backend can be used.
std::unique_ptr<Backend> createWayland() {
    return std::make_unique<Wayland>();
}

}  // namespace platform::linux_
