// The digest of the supported boot executable, alone in its unit. The
// program links it as hbt_boot_digest, built from HBT_BOOT_SHA1 (checked in
// launcher/CMakeLists.txt to be 40 lower-case hex digits); tests that need
// the synthetic disc accepted link the same unit built with its digest
// instead. Every program that links hbt_launcher links exactly one of them.
#include "launcher/disc.h"

#include <string_view>

#ifndef HBT_BOOT_SHA1
#error "HBT_BOOT_SHA1 must be defined by the build"
#endif

namespace launcher {

std::string_view expectedBootSha1() {
    static_assert(std::string_view(HBT_BOOT_SHA1).size() == 40,
                  "HBT_BOOT_SHA1 must have 40 hex digits");
    return HBT_BOOT_SHA1;
}

}  // namespace launcher
