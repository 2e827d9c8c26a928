// libFuzzer target for what other programs hand the window: an XSETTINGS blob
// (first byte even) or a dropped text/uri-list (first byte odd). The settings
// must stay usable (a positive, finite double-click time) and every dropped
// file must be an absolute path without a NUL byte; never a crash.
#include "platform/linux/x11_internal.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        platform::resetWindowStateForTests();
        platform::linux_::applyXSettings(data + 1, size - 1);
        check(std::isfinite(platform::input.doubleClickTime) &&
              platform::input.doubleClickTime > 0);
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const auto& path : platform::parseUriList(text, "thishost")) {
        const std::string& s = path.native();
        check(!s.empty() && s[0] == '/');
        check(s.find('\0') == std::string::npos);
    }
    return 0;
}
