// The Wayland backend's seat: pointer with discrete and continuous wheel,
// keyboard through the compositor's xkb keymap with the key repeat that
// Wayland leaves to the client (a timerfd the event wait polls), the cursor
// by shape or from the cursor theme, and file drops through the data device.
// The launcher is a drop target only and takes nothing from the clipboard.
#include "platform/linux/cursor_names.h"
#include "platform/linux/wayland_backend.h"
#include "platform/linux/wayland_internal.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"
#include "platform/window_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::linux_ {

namespace {

// Turns the seat's Wayland events into calls on the platform's shared input functions. The
// listener tables hand events to methods of Wayland, which scale, decode or gather them before
// passing them on. State carries over between events: the pointer's enter serial serves later
// cursor requests, scroll amounts wait for their frame, and key events are ignored until a keymap
// has compiled. A drop runs in a fixed order: the offer is announced, its types are listed, the
// drag enters with it, and only then can the data be read. onSeatCapabilities creates the seat's
// objects and releaseSeat takes them down.
constexpr const char* kUriList = "text/uri-list";

// The entries are matched to events by position, so their order must stay that of the libwayland
// struct. Events of no interest still need an empty function, because libwayland aborts when an
// event meets a null entry.
const wl_pointer_listener kPointerListener = {
    [](void* d, wl_pointer*, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        self(d)->onPointerEnter(serial, x, y);
    },
    [](void* d, wl_pointer*, std::uint32_t, wl_surface*) { self(d)->onPointerLeave(); },
    [](void* d, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        self(d)->onPointerMotion(x, y);
    },
    [](void* d, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
       std::uint32_t state) { self(d)->onPointerButton(serial, button, state); },
    [](void* d, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
        self(d)->onAxis(axis, value);
    },
    [](void* d, wl_pointer*) { self(d)->onPointerFrame(); },
    [](void*, wl_pointer*, std::uint32_t) {},                 // axis source
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},  // axis stop
    [](void* d, wl_pointer*, std::uint32_t axis, std::int32_t steps) {
        self(d)->onAxisDiscrete(axis, steps);
    },
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},  // value120 (not bound)
};

// The enter event's array of keys already held is dropped, so a key pressed before the window had
// focus is not reported as a press.
const wl_keyboard_listener kKeyboardListener = {
    [](void* d, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
        self(d)->onKeymap(format, fd, size);
    },
    [](void* d, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
        self(d)->onKeyboardEnter(serial);
    },
    [](void* d, wl_keyboard*, std::uint32_t, wl_surface*) { self(d)->onKeyboardLeave(); },
    [](void* d, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key,
       std::uint32_t state) { self(d)->onKey(serial, key, state); },
    [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t dep, std::uint32_t lat,
       std::uint32_t lock, std::uint32_t group) { self(d)->onModifiers(dep, lat, lock, group); },
    [](void* d, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
        self(d)->onRepeatInfo(rate, delay);
    },
};

const wl_data_offer_listener kOfferListener = {
    [](void* d, wl_data_offer* offer, const char* mime) { self(d)->onOfferMime(offer, mime); },
    [](void*, wl_data_offer*, std::uint32_t) {},  // source actions
    [](void*, wl_data_offer*, std::uint32_t) {},  // action
};

// Drag coordinates are dropped here: the launcher takes a drop anywhere on its surface.
const wl_data_device_listener kDataDeviceListener = {
    [](void* d, wl_data_device*, wl_data_offer* offer) { self(d)->onDataOffer(offer); },
    [](void* d, wl_data_device*, std::uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t,
       wl_data_offer* offer) { self(d)->onDragEnter(serial, offer); },
    [](void* d, wl_data_device*) { self(d)->onDragLeave(); },
    [](void* d, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {
        self(d)->onDragMotion();
    },
    [](void* d, wl_data_device*) { self(d)->onDrop(); },
    [](void* d, wl_data_device*, wl_data_offer* offer) { self(d)->onSelection(offer); },
};

}  // namespace

// --- seat ---

void Wayland::onSeatCapabilities(std::uint32_t caps) {
    // Capabilities can be announced more than once, so the null checks keep a repeat from making a
    // second object. The `this` given with each listener comes back as the table's `d`.
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
        if (cursorShapeManager_)
            cursorShapeDevice_ =
                wp_cursor_shape_manager_v1_get_pointer(cursorShapeManager_, pointer_);
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    }
    // The data device belongs to the seat itself and needs neither a pointer nor a keyboard.
    if (dataDeviceManager_ && !dataDevice_) {
        dataDevice_ = wl_data_device_manager_get_data_device(dataDeviceManager_, seat_);
        wl_data_device_add_listener(dataDevice_, &kDataDeviceListener, this);
    }
}

void Wayland::releaseSeat() {
    bool up = !lost_;
    // One offer can stand in both members. Forgetting one of the names first keeps the two calls
    // below from destroying it twice.
    if (dragOffer_ == newestOffer_) newestOffer_ = nullptr;
    destroyProxy(dragOffer_, up, wl_data_offer_destroy);
    destroyProxy(newestOffer_, up, wl_data_offer_destroy);
    destroyProxy(dataDevice_, up,
                 releaseOrDestroy(wl_data_device_release, wl_data_device_destroy,
                                  WL_DATA_DEVICE_RELEASE_SINCE_VERSION));
    // Made from the pointer, so it goes before the pointer does.
    destroyProxy(cursorShapeDevice_, up, wp_cursor_shape_device_v1_destroy);
    destroyProxy(cursorSurface_, up, wl_surface_destroy);
    // After the cursor surface, since the theme owns the buffers that were attached to it.
    dropCursorTheme();
    destroyProxy(
        pointer_, up,
        releaseOrDestroy(wl_pointer_release, wl_pointer_destroy, WL_POINTER_RELEASE_SINCE_VERSION));
    destroyProxy(keyboard_, up,
                 releaseOrDestroy(wl_keyboard_release, wl_keyboard_destroy,
                                  WL_KEYBOARD_RELEASE_SINCE_VERSION));
}

// --- pointer ---

void Wayland::onPointerEnter(std::uint32_t serial, wl_fixed_t x, wl_fixed_t y) {
    enterSerial_ = serial;
    entered_ = true;
    onPointerMotion(x, y);
    updateCursor();
}

void Wayland::onPointerLeave() {
    platform::onPointerLeave();
}

// Wayland gives surface coordinates in logical units as 24.8 fixed point, while the input
// functions get pixels: 100.5 at scale 1.5 becomes 150.75. The result is kept because button
// events carry no position.
void Wayland::onPointerMotion(wl_fixed_t x, wl_fixed_t y) {
    pointerX_ = static_cast<float>(wl_fixed_to_double(x)) * scale_;
    pointerY_ = static_cast<float>(wl_fixed_to_double(y)) * scale_;
    onPointerMove(pointerX_, pointerY_);
}

void Wayland::onPointerButton(std::uint32_t serial, std::uint32_t button, std::uint32_t state) {
    // Stored before the button is checked, so buttons that are otherwise ignored still renew the
    // serial.
    buttonSerial_ = inputSerial_ = serial;
    haveInputSerial_ = true;
    if (button < 272 || button > 274) return;  // BTN_LEFT, BTN_RIGHT, BTN_MIDDLE
    // Codes 272, 273 and 274 become 0, 1 and 2, so MouseButton's values must keep the order left,
    // right, middle.
    auto b = static_cast<MouseButton>(button - 272);
    bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Only a press can be taken by the window frame, for a move or a resize for instance; releases
    // go straight to onButton.
    if (press && onFrameButton(b, pointerX_, pointerY_)) return;
    onButton(b, press, pointerX_, pointerY_);
}

// Only adds up the distance; onPointerFrame turns the sum into a scroll. Horizontal scrolling is
// ignored.
void Wayland::onAxis(std::uint32_t axis, wl_fixed_t value) {
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    scrollContinuous_ += wl_fixed_to_double(value);
    // Before version 5 there are no frames: each event is one.
    if (versionOf(pointer_) < WL_POINTER_FRAME_SINCE_VERSION) onPointerFrame();
}

// A wheel click sends this beside onAxis, within one frame. It needs no flush of its own, since
// discrete steps came with the same protocol version as frames.
void Wayland::onAxisDiscrete(std::uint32_t axis, std::int32_t steps) {
    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) scrollDiscrete_ += steps;
}

void Wayland::onPointerFrame() {
    // One wheel click may arrive as 1 step and a distance of 10. The steps win, giving -1 notch in
    // all and not -2.
    float notches = frameScroll(scrollDiscrete_, scrollContinuous_);
    if (notches != 0) onScroll(notches);
    // Both sums start afresh, so a distance that lost to the steps cannot leak into the next
    // frame.
    scrollDiscrete_ = 0;
    scrollContinuous_ = 0;
}

// --- keyboard ---

void Wayland::onKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    // The descriptor is ours from here on, and this owner closes it on every early return.
    UniqueFd owned(fd);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !xkb_) return;
    if (size == 0 || size > kMaxKeymapBytes) {
        std::fprintf(stderr, "Wayland: refused a keymap of %u bytes\n", size);
        return;
    }
    // Pages of the mapping past the file's end fault on first touch.
    struct stat file {};
    if (fstat(fd, &file) != 0 || file.st_size < static_cast<off_t>(size)) {
        std::fprintf(stderr, "Wayland: refused a keymap of %u bytes in a file of %lld bytes\n",
                     size, static_cast<long long>(file.st_size));
        return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives its descriptor.
    owned.reset();
    if (map == MAP_FAILED) return;
    // The text need not end in a NUL of its own: never read past the map.
    const char* text = static_cast<const char*>(map);
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        xkb_, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The text has been parsed by now, and the keymap does not refer back to it.
    munmap(map, size);
    if (!keymap) {
        std::fprintf(stderr, "Wayland: the compositor's keymap does not compile\n");
        return;
    }
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    stopRepeat();  // the held key's code may mean something else now
    if (xkbState_) xkb_state_unref(xkbState_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    xkbState_ = state;
}

// Key events are not the only source of a usable serial: gaining focus supplies one too.
void Wayland::onKeyboardEnter(std::uint32_t serial) {
    inputSerial_ = serial;
    haveInputSerial_ = true;
}

// Releases are not delivered once focus is gone, so held keys are let go here. Otherwise they
// would stay down and the last one would go on repeating.
void Wayland::onKeyboardLeave() {
    stopRepeat();
    releaseAll();
}

void Wayland::onKey(std::uint32_t serial, std::uint32_t key, std::uint32_t state) {
    if (!xkbState_) return;
    inputSerial_ = serial;
    haveInputSerial_ = true;
    // xkb key codes are the kernel's plus 8: the A key, 30 in the kernel, is 38 in the keymap.
    std::uint32_t code = key + 8;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        repeatKey(code);
        // A key that does not repeat, such as Shift, leaves an earlier key's repeat running. One
        // that does takes over the single timer.
        if (repeatRate_ > 0 && xkb_keymap_key_repeats(keymap_, code)) {
            repeatingKey_ = code;
            armRepeat();
        }
        return;
    }
    // Letting go of another key does not end the repeat: with A held and then B, releasing A
    // leaves B repeating.
    if (code == repeatingKey_) stopRepeat();
    platform::onKey(keysymOf(code), false);
}

// Reads the key's first two levels in the active layout and ignores the modifiers held. Press and
// release therefore give the same symbol even if Shift changes in between. A key without a layout
// or symbols yields 0.
std::uint32_t Wayland::keysymOf(std::uint32_t code) const {
    xkb_layout_index_t layout = xkb_state_key_get_layout(xkbState_, code);
    if (layout == XKB_LAYOUT_INVALID) return 0;
    const auto level = [&](xkb_level_index_t index) -> std::uint32_t {
        const xkb_keysym_t* syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, index, &syms);
        return n > 0 ? syms[0] : 0;
    };
    return keySymOfKey(level(0), level(1));
}

// Serves the first press as well as the timer's repeats, so both reach the platform as the same
// kind of press.
void Wayland::repeatKey(std::uint32_t code) {
    platform::onKey(keysymOf(code), true);
}

void Wayland::onModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                          std::uint32_t group) {
    if (!xkbState_) return;
    // The compositor sends one combined layout group, passed here as the locked layout with the
    // other two at 0.
    xkb_state_update_mask(xkbState_, depressed, latched, locked, 0, 0, group);
    // The query returns -1 when the keymap has no such modifier, so only a value above 0 counts as
    // held.
    platform::onModifiers(
        xkb_state_mod_name_is_active(xkbState_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0,
        xkb_state_mod_name_is_active(xkbState_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0);
}

// A rate of 0 turns repeat off, since onKey then never arms the timer. New values count from the
// next press that arms it.
void Wayland::onRepeatInfo(std::int32_t rate, std::int32_t delay) {
    if (rate > kMaxRepeatRate) {
        std::fprintf(stderr, "Wayland: key repeat rate %d lowered to %d\n", rate, kMaxRepeatRate);
        rate = kMaxRepeatRate;
    }
    repeatRate_ = rate;
    repeatDelay_ = delay;
}

void Wayland::armRepeat() {
    if (repeatFd_ < 0) return;
    RepeatTiming t = repeatTiming(repeatRate_, repeatDelay_);
    itimerspec spec{};
    // The nanosecond field must stay below one second, hence the split: a delay of 1500 ms becomes
    // 1 s and 500000000 ns. Setting the timer replaces whatever was still running.
    spec.it_value = {static_cast<time_t>(t.firstNs / 1000000000),
                     static_cast<long>(t.firstNs % 1000000000)};
    spec.it_interval = {static_cast<time_t>(t.intervalNs / 1000000000),
                        static_cast<long>(t.intervalNs % 1000000000)};
    timerfd_settime(repeatFd_, 0, &spec, nullptr);
}

void Wayland::stopRepeat() {
    // Cleared even without a timer, so an expiry that is already pending finds no key in
    // onRepeatTimer and does nothing.
    repeatingKey_ = 0;
    if (repeatFd_ < 0) return;
    itimerspec off{};
    timerfd_settime(repeatFd_, 0, &off, nullptr);
}

void Wayland::onRepeatTimer() {
    if (repeatingKey_ && xkbState_ && live()) repeatKey(repeatingKey_);
}

// --- cursor ---

void Wayland::setCursor(CursorShape shape) {
    cursorShape_ = shape;
    if (!live()) return;
    updateCursor();
    flush();
}

// With the pointer null, updateCursor loads the theme again at the scale then in force.
void Wayland::dropCursorTheme() {
    if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
    cursorTheme_ = nullptr;
}

// Asks the compositor to draw the shape when it offers the cursor-shape protocol, else attaches an
// image from the cursor theme to a surface of our own. Before the first pointer enter there is no
// serial to use, so it does nothing.
void Wayland::updateCursor() {
    if (!pointer_ || !entered_) return;
    int s = std::clamp(static_cast<int>(cursorShape_), 0, kCursorShapeCount - 1);
    if (cursorShapeDevice_) {
        wp_cursor_shape_device_v1_set_shape(cursorShapeDevice_, enterSerial_,
                                            cursorShapeCode(static_cast<CursorShape>(s)));
        return;
    }
    if (!shm_) return;
    // Buffer scales are whole numbers, so a fraction rounds up: scale 1.25 gives 2, and a 24-unit
    // cursor is loaded at 48 pixels.
    int cursorScale = std::max(1, static_cast<int>(std::ceil(scale_)));
    // Loaded once and kept, at the size worked out here. A change of scale shows only after
    // dropCursorTheme.
    if (!cursorTheme_) {
        cursorTheme_ =
            wl_cursor_theme_load(std::getenv("XCURSOR_THEME"),
                                 themedCursorSize(std::getenv("XCURSOR_SIZE"), cursorScale), shm_);
        if (!cursorTheme_) return;
    }
    wl_cursor* cursor = wl_cursor_theme_get_cursor(cursorTheme_, kCursorNames[s][0]);
    // Themes differ in their names for a shape, so each shape has a second name to try.
    if (!cursor) cursor = wl_cursor_theme_get_cursor(cursorTheme_, kCursorNames[s][1]);
    if (!cursor || cursor->image_count == 0) return;
    wl_cursor_image* image = cursor->images[0];
    // The buffer stays the theme's property and must not be destroyed here.
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer) return;
    if (!cursorSurface_) cursorSurface_ = wl_compositor_create_surface(compositor_);
    if (versionOf(cursorSurface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(cursorSurface_, cursorScale);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, static_cast<std::int32_t>(image->width),
                      static_cast<std::int32_t>(image->height));
    // Scale, buffer and damage are only pending until this commit applies them together.
    wl_surface_commit(cursorSurface_);
    // The hotspot is given in surface units while the image counts pixels: 12 at cursor scale 2
    // becomes 6.
    wl_pointer_set_cursor(pointer_, enterSerial_, cursorSurface_,
                          static_cast<std::int32_t>(image->hotspot_x) / cursorScale,
                          static_cast<std::int32_t>(image->hotspot_y) / cursorScale);
}

// --- drag and drop ---

void Wayland::destroyOffer(wl_data_offer*& offer) {
    // `offer` may be one of the two members cleared here: copy it first.
    wl_data_offer* doomed = offer;
    if (!doomed) return;
    if (doomed == newestOffer_) newestOffer_ = nullptr;
    if (doomed == dragOffer_) dragOffer_ = nullptr;
    offer = nullptr;
    wl_data_offer_destroy(doomed);
}

void Wayland::onDataOffer(wl_data_offer* offer) {
    // An older offer that nothing took up is of no further use.
    if (newestOffer_ && newestOffer_ != dragOffer_) destroyOffer(newestOffer_);
    newestOffer_ = offer;
    newestHasUriList_ = false;
    // Attached at once, because the offer's types follow as events of its own right after this
    // one.
    wl_data_offer_add_listener(offer, &kOfferListener, this);
}

void Wayland::onOfferMime(wl_data_offer* offer, const char* mime) {
    // The flag describes the newest offer alone, so types reported for another offer must not set
    // it.
    if (offer == newestOffer_ && mime && std::strcmp(mime, kUriList) == 0) newestHasUriList_ = true;
}

void Wayland::onDragEnter(std::uint32_t serial, wl_data_offer* offer) {
    if (dragOffer_ && dragOffer_ != offer) destroyOffer(dragOffer_);
    dragOffer_ = offer;
    // A drag without an offer carries no data for us to read.
    if (!offer) {
        dragAccepted_ = false;
        return;
    }
    dragAccepted_ = offer == newestOffer_ && newestHasUriList_;
    // A null type tells the source that nothing here can be taken. The serial ties the answer to
    // this enter event.
    wl_data_offer_accept(offer, serial, dragAccepted_ ? kUriList : nullptr);
    // Actions exist from version 3 on. Copy is both the only action supported and the preferred
    // one, so the source keeps its files.
    if (versionOf(offer) > 2)
        wl_data_offer_set_actions(offer, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY,
                                  WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    if (dragAccepted_) platform::onDragEnter();
}

void Wayland::onDragMotion() {
    if (dragAccepted_) onDragMove();
}

void Wayland::onDragLeave() {
    destroyOffer(dragOffer_);
    dragAccepted_ = false;
    platform::onDragLeave();
}

// Has the source write its list into a pipe and reads it on the calling thread, which waits until
// the source closes its end or a limit is reached. Returns an empty string if no pipe can be made.
std::string Wayland::readDrop(wl_data_offer* offer) {
    std::string text;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return text;
    UniqueFd in(ends[0]);
    // libwayland duplicates the descriptor for sending. Our own copy of the write end must then be
    // closed, or the read would never see the end of the data.
    wl_data_offer_receive(offer, kUriList, ends[1]);
    ::close(ends[1]);
    // The source learns of the request only once it is sent, so waiting before this would gain
    // nothing.
    flush();
    // Idle polls end after 1 s; a source that never stops ends at the cap
    // or the deadline.
    std::int64_t deadline = monotonicNs() + std::int64_t{kDropDeadlineMs} * 1000000;
    // Data does not reset this count: it adds up the quiet time of the whole read, 20 empty polls
    // of 50 ms each.
    int idleMs = 0;
    bool cut = false;
    char chunk[4096];
    while (idleMs < 1000) {
        if (text.size() >= kMaxDropBytes || monotonicNs() >= deadline) {
            cut = true;
            break;
        }
        pollfd p{in.get(), POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r == 0) {
            idleMs += 50;
            continue;
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The cap was checked above, so at least one byte is asked for and a result of 0 can only
        // mean the end of the data.
        ssize_t n = read(in.get(), chunk, std::min(sizeof chunk, kMaxDropBytes - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    if (cut) {
        // Keep only whole lines, never a truncated path.
        std::size_t nl = text.find_last_of('\n');
        text.erase(nl == std::string::npos ? 0 : nl + 1);
        std::fprintf(stderr, "Wayland: a drop was cut short after %zu bytes\n", text.size());
    }
    return text;
}

void Wayland::onDrop() {
    if (!dragOffer_ || !dragAccepted_) {
        dragAccepted_ = false;
        platform::onDragLeave();
        return;
    }
    std::string text = readDrop(dragOffer_);
    // The connection may have been lost during the read, and then no further request may be made
    // on it.
    if (!live()) return;
    // Finish tells the source the data has been taken, so it comes after the read and before the
    // offer is destroyed.
    if (versionOf(dragOffer_) > 2) wl_data_offer_finish(dragOffer_);
    destroyOffer(dragOffer_);
    dragAccepted_ = false;
    platform::onDrop(text);
}

// Clipboard offers arrive through the same device and must be destroyed by the client. A null
// offer only means the clipboard is empty.
void Wayland::onSelection(wl_data_offer* offer) {
    if (offer && offer != dragOffer_) destroyOffer(offer);
}

}  // namespace platform::linux_
