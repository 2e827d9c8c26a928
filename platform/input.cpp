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

// Turns window-system events into one shared input record. The sinks update its fields, and nearly
// all of them set `dirty` to ask for a redraw; clearFrameInput later wipes the presses, scroll and
// dropped files, so it has to run after a frame has read them, while held state such as size and
// focus stays. Key symbols pass through a table to key codes, dropped URI lists become local
// paths, and the theme comes from desktop settings. Nothing is locked, so all of this belongs on
// one thread.
InputState input;
// While true, onResize also paints at once through redrawNow, besides marking the record dirty.
bool liveResizeRedraw = false;

namespace {

void (*redrawCallback)() = nullptr;
// True while the callback runs, so a resize reported from inside painting cannot start a second
// paint.
bool inRedraw = false;
// Whether the last refreshTheme took preferDark from the color-scheme setting, not from a theme
// name.
bool portalTheme = false;

// Runs the redraw callback at once while a modal loop owns the thread, so a
// live resize stays painted; never nested.
void liveResizeRedrawRule() {
    if (liveResizeRedraw) redrawNow();
}

// X keysyms to key codes (the numbering xkbcommon shares).
struct KeyRange {
    std::uint32_t first, last;
    KeyCode code;
    bool sequential;  // first..last give code, code + 1, ...; else all give code
};

// Needs consecutive KeyCode values in keysym order: 0x0043 in the range starting at 0x0041 gives A
// + 2.
constexpr KeyRange keys(std::uint32_t first, std::uint32_t last, KeyCode code) {
    return {first, last, code, true};
}
constexpr KeyRange key(std::uint32_t keysym, KeyCode code) {
    return {keysym, keysym, code, false};
}

// Upper and lower case letters share codes, so Shift does not change which key is reported. The
// arrow ranges run left, up, right, down, and the KeyCode values from Left on must keep that
// order.
constexpr KeyRange kKeyTable[] = {
    key(0x0020, KeyCode::Space),
    keys(0x0030, 0x0039, KeyCode::D0),
    keys(0x0041, 0x005A, KeyCode::A),
    keys(0x0061, 0x007A, KeyCode::A),
    key(0x0027, KeyCode::Apostrophe),
    key(0x002C, KeyCode::Comma),
    key(0x002D, KeyCode::Minus),
    key(0x002E, KeyCode::Period),
    key(0x002F, KeyCode::Slash),
    key(0x003B, KeyCode::Semicolon),
    key(0x003D, KeyCode::Equals),
    key(0x005B, KeyCode::LeftBracket),
    key(0x005C, KeyCode::Backslash),
    key(0x005D, KeyCode::RightBracket),
    key(0x0060, KeyCode::Grave),
    key(0xFF08, KeyCode::Back),
    key(0xFF09, KeyCode::Tab),
    key(0xFE20, KeyCode::Tab),  // ISO_Left_Tab: Shift+Tab on many layouts
    key(0xFF0D, KeyCode::Enter),
    key(0xFF8D, KeyCode::Enter),
    key(0xFF1B, KeyCode::Escape),
    key(0xFF55, KeyCode::PageUp),
    key(0xFF9A, KeyCode::PageUp),
    key(0xFF56, KeyCode::PageDown),
    key(0xFF9B, KeyCode::PageDown),
    key(0xFF57, KeyCode::End),
    key(0xFF9C, KeyCode::End),
    key(0xFF50, KeyCode::Home),
    key(0xFF95, KeyCode::Home),
    keys(0xFF51, 0xFF54, KeyCode::Left),
    keys(0xFF96, 0xFF99, KeyCode::Left),
    key(0xFF63, KeyCode::Insert),
    key(0xFFFF, KeyCode::Delete),
    keys(0xFFBE, 0xFFC9, KeyCode::F1),
    key(0xFFE1, KeyCode::Shift),
    key(0xFFE2, KeyCode::Shift),
    key(0xFFE3, KeyCode::Control),
    key(0xFFE4, KeyCode::Control),
    key(0xFFE5, KeyCode::CapsLock),
    key(0xFFE9, KeyCode::Alt),
    key(0xFFEA, KeyCode::Alt),
    key(0xFE03, KeyCode::Alt),  // ISO_Level3_Shift: AltGr
    keys(0xFFB0, 0xFFB9, KeyCode::Numpad0),
    key(0xFFAA, KeyCode::Multiply),
    key(0xFFAB, KeyCode::Add),
    key(0xFFAC, KeyCode::Decimal),  // KP_Separator: the decimal key of some layouts
    key(0xFFAD, KeyCode::Subtract),
    key(0xFFAE, KeyCode::Decimal),
    key(0xFFAF, KeyCode::Divide),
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
        // Both digits must exist: a text ending in "%4" keeps those characters as they are.
        if (in[i] == '%' && i + 2 < in.size()) {
            hi = hexDigit(in[i + 1]);
            lo = hexDigit(in[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash.
            char byte = static_cast<char>(hi * 16 + lo);
            if (byte == '\0') return false;
            out.push_back(byte);
            // Skips the two digits; the loop's own step passes the '%'. Decoded bytes are not
            // scanned again, so "%2541" becomes "%41".
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return true;
}

bool localHost(std::string_view host, std::string_view hostName) {
    auto same = [](std::string_view a, std::string_view b) {
        // The views need not end in NUL, so the equal sizes bound the comparison.
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    return host.empty() || same(host, "localhost") || (!hostName.empty() && same(host, hostName));
}

}  // namespace

std::string machineName() {
    // The zeroed buffer and the byte held back keep the name terminated even if a long one is cut.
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

// The first matching range wins; -1 means the key has no code. Keysym 0xFF98 lies in the range
// from 0xFF96, so it gives Left + 2.
int keyCodeFor(std::uint32_t keysym) {
    for (const KeyRange& r : kKeyTable)
        if (keysym >= r.first && keysym <= r.last)
            return static_cast<int>(r.code) +
                   (r.sequential ? static_cast<int>(keysym - r.first) : 0);
    return -1;
}

std::uint32_t keySymOfKey(std::uint32_t firstLevel, std::uint32_t secondLevel) {
    // The keypad's digit keys give KP_End, KP_Down, ... at the first level
    // and their digit at the second: the digit names the key, as the game
    // reads it, whatever Num Lock says.
    const bool keypadDigit = secondLevel == 0xFFAC || secondLevel == 0xFFAE ||
                             (secondLevel >= 0xFFB0 && secondLevel <= 0xFFB9);
    return keypadDigit ? secondLevel : firstLevel;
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
        // A NUL closing the whole list is trimmed here, since localPathFromUri would refuse the
        // last entry because of it.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // An entry that is not a local file is skipped without losing the others.
        if (localPathFromUri(line, hostName, decoded)) files.emplace_back(decoded);
    }
    return files;
}

// --- sinks ---

void onScroll(float notches) {
    // Adds up, since several scroll events may arrive before clearFrameInput.
    input.scroll += notches;
    input.dirty = true;
}

void onKey(std::uint32_t keysym, bool down) {
    int code = keyCodeFor(keysym);
    if (code >= 0 && down) {
        input.keyPressed[code] = true;
        // Modifiers are stored with the press because they may change before the frame reads it;
        // onModifiers must therefore come before onKey. Repeated presses within a frame merge
        // their modifiers.
        input.keyMods[code] |= static_cast<std::uint8_t>((input.shift ? kModShift : 0) |
                                                         (input.ctrl ? kModControl : 0));
    }
    input.dirty = true;
}

void onModifiers(bool ctrl, bool shift) {
    input.ctrl = ctrl;
    input.shift = shift;
}

void releaseAll() {
    // buttonReleased stays unset, so this does not look like a real release of the button.
    for (bool& b : input.buttonDown) b = false;
    input.dirty = true;
}

void onFocus(bool focused) {
    input.focused = focused;
    input.dirty = true;
    if (!focused) {
        // The release may go to another window once focus is gone, which would leave a button
        // held.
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
    // Looked up once, at the first drop, and kept for the life of the process.
    static const std::string host = machineName();
    for (auto& path : parseUriList(uriList, host)) input.droppedFiles.push_back(std::move(path));
}

void onResize(std::int32_t width, std::int32_t height, bool maximized) {
    input.width = width;
    input.height = height;
    input.maximized = maximized;
    input.dirty = true;
    // Comes last so that the callback paints with the new size.
    liveResizeRedrawRule();
}

void onScale(float scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == input.scale) return;
    input.scale = scale;
    input.dirty = true;
}

void onSuspended(bool suspended) {
    // While set, redrawNow paints nothing.
    input.suspended = suspended;
    input.dirty = true;
}

void onCloseRequest() {
    // Stays set across frames, as clearFrameInput does not touch it.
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
    std::memset(input.keyMods, 0, sizeof input.keyMods);
    input.scroll = 0;
    input.droppedFiles.clear();
}

void setRedrawCallback(void (*callback)()) {
    redrawCallback = callback;
}

// --- theme ---

void refreshTheme() {
    // Stamped before the reads, so failed ones also count towards onFocus's two-second limit.
    input.lastThemeRead = now();
    SettingValue scheme = readPortalSetting("org.freedesktop.appearance", "color-scheme");
    // Zero means no preference and falls back to the theme name, just as a missing setting does.
    portalTheme = scheme.kind == SettingKind::Integer && scheme.number != 0;
    if (portalTheme) {
        input.preferDark = scheme.number == 1;  // 2 is "prefer light"
    } else {
        SettingValue theme = readPortalSetting("org.gnome.desktop.interface", "gtk-theme");
        // Without a usable name, preferDark keeps its earlier value.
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
    // Adding on the left avoids unsigned wrap-around for names shorter than four characters.
    // "Adwaita-dark" matches at i = 8.
    for (std::size_t i = 0; i + kDark.size() <= name.size(); ++i)
        if (strncasecmp(name.data() + i, kDark.data(), kDark.size()) == 0) return true;
    return false;
}

void resetInputForTests() {
    // The descriptor is carried over because overwriting the record would lose it while it is
    // still open.
    int fd = input.wakeFd;
    input = InputState{};
    input.wakeFd = fd;
    liveResizeRedraw = false;
    redrawCallback = nullptr;
    inRedraw = false;
    portalTheme = false;
}

}  // namespace platform
