// Writes the demo disc image: a real ISO 9660 image with the SYSTEM.CNF of
// the supported release and the synthetic boot executable in place of the
// game's (no game code or data). A launcher built with HBT_BOOT_SHA1 set to
// the synthetic digest accepts it as the supported disc.
#include "fixtures/iso_writer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_demo_disc OUTPUT.iso\n", stderr);
        return 1;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    if (!isofix::writeImage(out, isofix::layout(isofix::supportedDisc()))) {
        std::fprintf(stderr, "make_demo_disc: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("demo disc: %s (boot executable sha1 %s)\n", out.c_str(),
                isofix::kSyntheticBootSha1);
    return 0;
}
