// The launcher's window icon in the _NET_WM_ICON layout: for 32, 64 and 128
// pixels, width, height, then width x height straight ARGB pixels. Shared by
// the window-system backends.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

inline constexpr std::size_t kWindowIconValues = 3 * 2 + 32 * 32 + 64 * 64 + 128 * 128;

std::span<const std::uint32_t> windowIcon();

}  // namespace platform
