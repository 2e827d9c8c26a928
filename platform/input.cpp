// The input record and its sinks, the key table, the drop list and the
// desktop theme.
#include "platform/dbus.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace platform {

InputState input;
bool liveResizeRedraw = false;

namespace {

void (*redrawCallback)() = nullptr;
bool inRedraw = false;
bool portalTheme = false;

// Runs the redraw callback at once while a modal loop owns the thread, so a
// live resize stays painted; never nested.
void liveResizeRedrawRule() {
    if (liveResizeRedraw) redrawNow();
}

struct KeyRange {
    std::uint32_t first, last;
    int code;
    bool sequential;  // first..last give code, code + 1, ...; else all give code
};

constexpr KeyRange kKeyTable[] = {
    {0x0020, 0x0020, 32, false}, {0x0030, 0x0039, 48, true},  {0x0041, 0x005A, 65, true},
    {0x0061, 0x007A, 65, true},  {0xFF08, 0xFF08, 8, false},  {0xFF09, 0xFF09, 9, false},
    {0xFE20, 0xFE20, 9, false},  {0xFF0D, 0xFF0D, 13, false}, {0xFF8D, 0xFF8D, 13, false},
    {0xFF1B, 0xFF1B, 27, false}, {0xFF55, 0xFF55, 33, false}, {0xFF9A, 0xFF9A, 33, false},
    {0xFF56, 0xFF56, 34, false}, {0xFF9B, 0xFF9B, 34, false}, {0xFF57, 0xFF57, 35, false},
    {0xFF9C, 0xFF9C, 35, false}, {0xFF50, 0xFF50, 36, false}, {0xFF95, 0xFF95, 36, false},
    {0xFF51, 0xFF54, 37, true},  {0xFF96, 0xFF99, 37, true},  {0xFF63, 0xFF63, 45, false},
    {0xFFFF, 0xFFFF, 46, false}, {0xFFBE, 0xFFC9, 112, true}, {0xFFE1, 0xFFE2, 16, false},
    {0xFFE3, 0xFFE4, 17, false}, {0xFFE9, 0xFFEA, 18, false}, {0xFE03, 0xFE03, 18, false},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes a path; false for "%00", which would cut the path short.
bool percentDecode(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        int hi = -1, lo = -1;
        if (in[i] == '%' && i + 2 < in.size()) {
            hi = hexDigit(in[i + 1]);
            lo = hexDigit(in[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            char byte = static_cast<char>(hi * 16 + lo);
            if (byte == '\0') return false;
            out.push_back(byte);
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return true;
}

bool localHost(std::string_view host, std::string_view hostName) {
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    return host.empty() || same(host, "localhost") || (!hostName.empty() && same(host, hostName));
}

}  // namespace

std::string machineName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

void redrawNow() {
    if (!redrawCallback || inRedraw || input.suspended) return;
    inRedraw = true;
    redrawCallback();
    inRedraw = false;
}

int keyCodeFor(std::uint32_t keysym) {
    for (const KeyRange& r : kKeyTable)
        if (keysym >= r.first && keysym <= r.last)
            return r.code + (r.sequential ? static_cast<int>(keysym - r.first) : 0);
    return -1;
}

bool localPathFromUri(std::string_view uri, std::string_view hostName, std::string& path) {
    if (uri.size() < 7 || uri.substr(0, 7) != "file://") return false;
    // A NUL inside would end the path early at every system call.
    if (uri.find('\0') != std::string_view::npos) return false;
    std::string_view rest = uri.substr(7);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    // Another machine's path would name some unrelated local file.
    if (!localHost(rest.substr(0, slash), hostName)) return false;
    return percentDecode(rest.substr(slash), path) && !path.empty();
}

std::vector<std::filesystem::path> parseUriList(std::string_view text, std::string_view hostName) {
    std::vector<std::filesystem::path> files;
    std::string decoded;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (localPathFromUri(line, hostName, decoded)) files.emplace_back(decoded);
    }
    return files;
}

// --- sinks ---

void onScroll(float notches) {
    if (holdScroll(notches)) return;
    input.scroll += notches;
    input.dirty = true;
}

void onKey(std::uint32_t keysym, bool down) {
    int code = keyCodeFor(keysym);
    if (code >= 0 && down) input.keyPressed[code] = true;
    input.dirty = true;
}

void onModifiers(bool ctrl, bool shift) {
    input.ctrl = ctrl;
    input.shift = shift;
}

void releaseAll() {
    dropHeldPointerEvents();
    for (bool& b : input.buttonDown) b = false;
    input.dirty = true;
}

void onFocus(bool focused) {
    input.focused = focused;
    input.dirty = true;
    if (!focused) {
        for (bool& b : input.buttonDown) b = false;
    } else if (now() - input.lastThemeRead > 2.0) {
        refreshTheme();
    }
}

void onDragEnter() {
    input.dragOver = true;
    input.dirty = true;
}

void onDragMove() {
    input.dirty = true;
}

void onDragLeave() {
    input.dragOver = false;
    input.dirty = true;
}

void onDrop(const std::string& uriList) {
    input.dragOver = false;
    input.dirty = true;
    static const std::string host = machineName();
    for (auto& path : parseUriList(uriList, host)) input.droppedFiles.push_back(std::move(path));
}

void onResize(std::int32_t width, std::int32_t height, bool maximized) {
    input.width = width;
    input.height = height;
    input.maximized = maximized;
    input.dirty = true;
    liveResizeRedrawRule();
}

void onScale(float scale) {
    if (!(scale > 0) || scale == input.scale) return;
    input.scale = scale;
    input.dirty = true;
}

void onSuspended(bool suspended) {
    input.suspended = suspended;
    input.dirty = true;
}

void onCloseRequest() {
    input.closeRequested = true;
    input.dirty = true;
}

void onDisplayLost() {
    input.displayLost = true;
    input.dirty = true;
}

void requestRedraw() {
    input.dirty = true;
}

void clearFrameInput() {
    for (bool& b : input.buttonPressed) b = false;
    for (bool& b : input.buttonReleased) b = false;
    std::memset(input.keyPressed, 0, sizeof input.keyPressed);
    input.scroll = 0;
    input.droppedFiles.clear();
    startPointerFrame();
}

void setRedrawCallback(void (*callback)()) {
    redrawCallback = callback;
}

// --- theme ---

void refreshTheme() {
    input.lastThemeRead = now();
    SettingValue scheme = readPortalSetting("org.freedesktop.appearance", "color-scheme");
    portalTheme = scheme.kind == SettingKind::Integer && scheme.number != 0;
    if (portalTheme) {
        input.preferDark = scheme.number == 1;  // 2 is "prefer light"
    } else {
        SettingValue theme = readPortalSetting("org.gnome.desktop.interface", "gtk-theme");
        if (theme.kind == SettingKind::String && !theme.text.empty())
            input.preferDark = themeNameIsDark(theme.text);
    }
    SettingValue anim = readPortalSetting("org.gnome.desktop.interface", "enable-animations");
    if (anim.kind == SettingKind::Bool) input.reduceMotion = anim.number == 0;
    input.dirty = true;
}

bool themeFromPortal() {
    return portalTheme;
}

bool themeNameIsDark(std::string_view name) {
    static constexpr std::string_view kDark = "dark";
    for (std::size_t i = 0; i + kDark.size() <= name.size(); ++i)
        if (strncasecmp(name.data() + i, kDark.data(), kDark.size()) == 0) return true;
    return false;
}

void resetInputForTests() {
    int fd = input.wakeFd;
    input = InputState{};
    input.wakeFd = fd;
    liveResizeRedraw = false;
    redrawCallback = nullptr;
    inRedraw = false;
    portalTheme = false;
}

}  // namespace platform
