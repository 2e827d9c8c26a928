// libFuzzer target for the disc reader: IsoImage::open, find and read, the
// SYSTEM.CNF boot line parser, and checkIso over the same file.
//
// The input is an image without its system area: it is written at byte 32768
// of a memfd whose first 16 sectors are zeros (the reader never looks at
// them), so seeds stay a few KB. The seeds in corpus/fuzz_iso come from
// `iso_corpus_gen DIR` (tests/launcher/iso_corpus_gen.cpp).
#include "launcher/disc.h"
#include "launcher/iso.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSystemArea = 32768;

int imageFd() {
    static const int fd = memfd_create("fuzz_iso", MFD_CLOEXEC);
    return fd;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    launcher::parseBootFile(reinterpret_cast<const char*>(data), size);

    const int fd = imageFd();
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(kSystemArea + size)) != 0)
        return 0;
    if (size > 0 &&
        ::pwrite(fd, data, size, static_cast<off_t>(kSystemArea)) != static_cast<ssize_t>(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    launcher::IsoImage iso;
    if (iso.open(path)) {
        check(iso.length == kSystemArea + size);
        std::vector<std::uint8_t> buf;
        for (const auto& [key, entry] : iso.files) {
            // A stored key is found again unless normalizing it once more
            // changes it (a name that itself begins "CDROM0:" after the
            // prefix was dropped once).
            launcher::IsoEntry found;
            if (launcher::normalizeIsoPath(key.data(), key.size()) == key)
                check(iso.find(key, found) && found.lba == entry.lba && found.size == entry.size);
            const std::uint64_t offset = std::uint64_t(entry.lba) * 2048;
            buf.assign(std::min<std::size_t>(entry.size, 8192), 0xAA);
            const bool inside = iso.read(offset, buf.size(), buf.data());
            check(inside == (offset + buf.size() <= iso.length));
            if (entry.size <= 4095 && inside)
                launcher::parseBootFile(reinterpret_cast<const char*>(buf.data()), buf.size());
        }
        launcher::IsoEntry e;
        iso.find("cdrom0:\\SYSTEM.CNF;1", e);
        iso.find("/qxtr_608.17", e);
    } else {
        check(!iso.error.empty() && iso.files.empty() && iso.fd == -1);
    }
    iso.close();

    const launcher::DiscCheck d = launcher::checkIso(path);
    check(!d.code.empty() && !d.message.empty() && d.ok == (d.code == "ok"));
    return 0;
}
