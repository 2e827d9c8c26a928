// Writes the seed corpus of the fuzz_iso target into the folder given as the
// only argument: small images from the test writer (and one from xorriso when
// it is installed), each without its 32 KB system area, as fuzz_iso expects.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using isofix::Entry;
using isofix::Plan;

namespace {

// Sixteen blocks of 2048 bytes. The primary volume descriptor sits in block 16, so after the cut
// it starts at offset 0 of the seed.
constexpr std::size_t kSystemArea = 32768;

// Takes the image by value, so the erase touches only this copy. An image shorter than the system
// area is refused and nothing is written.
bool save(const fs::path& dir, const std::string& name, std::vector<std::uint8_t> image) {
    if (image.size() < kSystemArea) return false;
    image.erase(image.begin(), image.begin() + kSystemArea);
    return isofix::writeBytes(dir / name, image);
}

bool savePlan(const fs::path& dir, const std::string& name, const Plan& plan) {
    return save(dir, name, isofix::flatten(isofix::layout(plan)));
}

// Relies on ps2Disc pushing SYSTEM.CNF first, so entries[0] is the file whose text is replaced.
// The executable goes in last, which lets a caller reach it as entries.back().
Plan smallDisc(const std::string& cnf) {
    Plan s = isofix::ps2Disc("QXTR_608.17");
    s.entries[0].data = isofix::bytesOf(cnf);
    Entry exe;
    exe.path = "QXTR_608.17";
    exe.data = isofix::syntheticBootExecutable(1500);
    s.entries.push_back(exe);
    return s;
}

}  // namespace

// Returns 2 for wrong usage, 1 if a seed failed and 0 otherwise. The &= chain keeps going after a
// failure, so the remaining seeds are still written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: iso_corpus_gen DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    bool ok = true;

    ok &= savePlan(dir, "supported-small", smallDisc(isofix::systemCnf("QXTR_608.17")));
    // SYSTEM.CNF here names a boot file that the image does not contain.
    ok &= savePlan(dir, "other-release", isofix::ps2Disc("QXTE_388.61"));

    Plan lower = smallDisc("BOOT2 = cdrom0:\\qxtr_608.17;1\r\n");
    // rawName replaces the whole identifier, so the ";1" must be spelled out. The executable's own
    // record stays in upper case.
    lower.entries[0].rawName = "system.cnf;1";
    ok &= savePlan(dir, "lower-case", lower);

    Plan past = smallDisc(isofix::systemCnf("QXTR_608.17"));
    // Changes only the size in the directory record; the 1500 real bytes are still laid out as
    // usual.
    past.entries.back().recordedSize = 0xFFFFFFFFu;
    ok &= savePlan(dir, "boot-past-end", past);

    Plan deep;
    std::string path;
    // Builds "D1/D2/.../D16/"; layout creates these sixteen directories implicitly from the leaf's
    // path.
    for (int i = 1; i <= 16; ++i) path += "D" + std::to_string(i) + "/";
    Entry leaf;
    leaf.path = path + "LEAF.TXT";
    leaf.data = isofix::bytesOf("leaf");
    deep.entries.push_back(leaf);
    ok &= savePlan(dir, "deep-16", deep);

    Plan loop = smallDisc(isofix::systemCnf("QXTR_608.17"));
    Entry up;
    up.path = "DATA/UP";
    up.dir = true;
    // The empty path is the root's, so the record of DATA/UP points back at the root extent and a
    // walk could descend forever.
    up.linkTo = "";
    loop.entries.push_back(up);
    ok &= savePlan(dir, "loop-to-root", loop);

    Plan wide;
    // Each record takes 33 + 12 + 1 = 46 bytes. After the 68 bytes of "." and "..", 43 records end
    // at 2046, so the other 17 start in the second sector.
    for (int i = 0; i < 60; ++i) {
        Entry e;
        e.path = "F_" + std::to_string(1000 + i) + ".BIN";
        wide.entries.push_back(e);
    }
    ok &= savePlan(dir, "two-sector-root", wide);

    // A missing xorriso is no error, but a failed run is.
    if (isofix::xorrisoAvailable()) {
        testfiles::TempDir tmp;
        const fs::path src = tmp.path / "src";
        fs::create_directories(src / "DATA", ec);
        ok &= isofix::writeText(src / "SYSTEM.CNF", isofix::systemCnf("QXTR_608.17"));
        ok &= isofix::writeBytes(src / "QXTR_608.17", isofix::syntheticBootExecutable(1500));
        ok &= isofix::writeText(src / "DATA" / "README.TXT", "disc data\n");
        std::string log;
        const fs::path out = tmp.path / "x.iso";
        if (isofix::makeIsoWithXorriso(src, out, log)) {
            std::vector<std::uint8_t> bytes(fs::file_size(out, ec));
            if (std::FILE* f = std::fopen(out.c_str(), "rb")) {
                ok &= std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
                std::fclose(f);
            }
            // xorriso pads the image with 300 KB of zeros; the reader never gets there.
            while (bytes.size() > kSystemArea + 2048 && bytes.back() == 0) bytes.pop_back();
            // The trimming bound of 34816 bytes keeps block 16 whole, however many zeros end the
            // image.
            ok &= save(dir, "xorriso", bytes);
        } else {
            std::fprintf(stderr, "xorriso failed:\n%s\n", log.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
