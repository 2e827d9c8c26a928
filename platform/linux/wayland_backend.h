// The Wayland backend's state record, shared by its two halves: wayland.cpp
// (connection, window, outputs, scale, window operations, the read protocol)
// and wayland_input.cpp (seat, pointer, keyboard, key repeat, cursor, drops).
// Only those two files include this.
#pragma once

#include "cursor-shape-v1-client-protocol.h"
#include "fractional-scale-v1-client-protocol.h"
#include "platform/linux/backend.h"
#include "platform/surface_target.h"
#include "viewporter-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "xdg-toplevel-icon-v1-client-protocol.h"

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::linux_ {

class Wayland final : public Backend {
public:
    ~Wayland() override = default;

    const char* name() const override { return "Wayland"; }
    bool open(const char* title, std::int32_t width, std::int32_t height, std::int32_t minWidth,
              std::int32_t minHeight, std::string& error) override;
    void show() override {}  // the first presented frame shows the window
    void close() override;
    const SurfaceTarget* surfaceTarget() const override { return &target_; }
    int fd() const override { return live() ? wl_display_get_fd(display_) : -1; }
    void prepareWait() override;
    void finishWait(bool readable) override;
    void dispatch() override;
    int repeatTimerFd() const override { return live() ? repeatFd_ : -1; }
    void onRepeatTimer() override;
    void setCursor(CursorShape shape) override;
    void beginMove() override;
    void beginResize(FrameHit edge) override;
    void showWindowMenu(float x, float y) override;
    void minimize() override;
    void toggleMaximize() override;
    void activate() override;
    // Only with xdg-activation: without it a minimised window stays hidden
    // until the user brings it back, and some compositors give no way to.
    bool canActivate() const override { return activation_ != nullptr; }
    std::string parentWindowHandle() const override { return {}; }

    // --- listeners (static tables beside their handlers) ---
    void onGlobal(wl_registry* registry, std::uint32_t id, const char* interface,
                  std::uint32_t version);
    void onPing(std::uint32_t serial);
    void onToplevelConfigure(std::int32_t width, std::int32_t height, wl_array* states);
    void onSurfaceConfigure(std::uint32_t serial);
    void onPreferredScale(std::uint32_t scale);
    void onSurfaceEnter(wl_output* output, bool entered);
    void onOutputMode(std::uint32_t flags, std::int32_t refresh);
    void onOutputScale(wl_output* output, std::int32_t scale);
    void onOutputDone();
    void onActivationDone(xdg_activation_token_v1* token, const char* text);
    void onSeatCapabilities(std::uint32_t caps);
    void onPointerEnter(std::uint32_t serial, wl_fixed_t x, wl_fixed_t y);
    void onPointerLeave();
    void onPointerMotion(wl_fixed_t x, wl_fixed_t y);
    void onPointerButton(std::uint32_t serial, std::uint32_t button, std::uint32_t state);
    void onAxis(std::uint32_t axis, wl_fixed_t value);
    void onAxisDiscrete(std::uint32_t axis, std::int32_t steps);
    void onPointerFrame();
    void onKeymap(std::uint32_t format, int fd, std::uint32_t size);
    void onKeyboardEnter(std::uint32_t serial);
    void onKeyboardLeave();
    void onKey(std::uint32_t serial, std::uint32_t key, std::uint32_t state);
    void onModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                     std::uint32_t group);
    void onRepeatInfo(std::int32_t rate, std::int32_t delay);
    void onDataOffer(wl_data_offer* offer);
    void onOfferMime(wl_data_offer* offer, const char* mime);
    void onDragEnter(std::uint32_t serial, wl_data_offer* offer);
    void onDragMotion();
    void onDragLeave();
    void onDrop();
    void onSelection(wl_data_offer* offer);

private:
    struct Output {
        wl_output* output = nullptr;
        std::int32_t scale = 1;
        bool entered = false;
    };

    bool live() const { return display_ && !lost_; }
    // Marks the connection lost when `result` is negative or the display
    // holds an error; true while it is still usable.
    bool check(int result);
    void markLost();
    bool prepareRead();
    // wl_display_roundtrip with a deadline; Answer::Late when it passed.
    enum class Answer { Done, Late, Lost };
    Answer roundtrip();
    void flush();
    void applySize();
    void setScale(float scale);
    void outputScaleChanged();
    void makeIcon();
    void releaseSeat();
    void destroyOffer(wl_data_offer*& offer);
    void updateCursor();
    void dropCursorTheme();
    void stopRepeat();
    void armRepeat();
    // The keysym that names the key (`keySymOfKey` of its first keysyms at
    // levels 0 and 1 of its layout); 0 when there is none.
    std::uint32_t keysymOf(std::uint32_t keycode) const;
    void repeatKey(std::uint32_t keycode);
    std::string readDrop(wl_data_offer* offer);

    // --- connection and globals ---
    wl_display* display_ = nullptr;
    bool lost_ = false;
    bool opened_ = false;  // `open` succeeded
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_data_device_manager* dataDeviceManager_ = nullptr;
    zxdg_decoration_manager_v1* decorationManager_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalManager_ = nullptr;
    wp_cursor_shape_manager_v1* cursorShapeManager_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
    xdg_toplevel_icon_manager_v1* iconManager_ = nullptr;
    std::vector<Output> outputs_;

    // --- window ---
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    std::vector<wl_buffer*> iconBuffers_;
    std::vector<xdg_activation_token_v1*> tokens_;
    SurfaceTarget target_;

    // --- size and scale ---
    bool configured_ = false;
    bool maximized_ = false;
    std::int32_t width_ = 0, height_ = 0;                  // logical
    std::int32_t proposedWidth_ = 0, proposedHeight_ = 0;  // last toplevel configure
    std::int32_t windowedWidth_ = 0, windowedHeight_ = 0;
    std::int32_t minWidth_ = 0, minHeight_ = 0;  // asked of the compositor
    float scale_ = 1.0f;
    float refresh_ = 0;

    // --- read state ---
    bool prepared_ = false;

    // --- pointer and cursor ---
    wl_pointer* pointer_ = nullptr;
    wp_cursor_shape_device_v1* cursorShapeDevice_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    CursorShape cursorShape_ = CursorShape::Default;
    std::uint32_t enterSerial_ = 0, buttonSerial_ = 0, inputSerial_ = 0;
    bool entered_ = false, haveInputSerial_ = false;
    float pointerX_ = 0, pointerY_ = 0;  // window pixels
    double scrollContinuous_ = 0;
    std::int32_t scrollDiscrete_ = 0;

    // --- keyboard and key repeat ---
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* xkbState_ = nullptr;
    int repeatFd_ = -1;
    std::int32_t repeatRate_ = 25, repeatDelay_ = 600;
    std::uint32_t repeatingKey_ = 0;

    // --- drag and drop ---
    wl_data_device* dataDevice_ = nullptr;
    wl_data_offer* newestOffer_ = nullptr;
    bool newestHasUriList_ = false;
    wl_data_offer* dragOffer_ = nullptr;
    bool dragAccepted_ = false;
};

// The backend behind a listener's user data.
inline Wayland* self(void* data) {
    return static_cast<Wayland*>(data);
}

inline std::uint32_t versionOf(void* proxy) {
    return wl_proxy_get_version(static_cast<wl_proxy*>(proxy));
}

// Ends a proxy: its destructor request while the connection works, else
// (and with no request) only on the client side.
template <typename T, typename Request>
void destroyProxy(T*& proxy, bool live, Request request) {
    if (!proxy) return;
    if constexpr (std::is_same_v<Request, std::nullptr_t>)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
    else if (live)
        request(proxy);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
    proxy = nullptr;
}

// The release request where the proxy's version has it, else destroy.
template <typename T>
auto releaseOrDestroy(void (*release)(T*), void (*destroy)(T*), std::uint32_t since) {
    return [=](T* proxy) { versionOf(proxy) >= since ? release(proxy) : destroy(proxy); };
}

}  // namespace platform::linux_
