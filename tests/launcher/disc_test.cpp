// Linked with the synthetic boot executable's digest
// (hbt_boot_digest_synthetic), so the supported-disc verdict is reached for
// real.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/disc.h"
#include "launcher/sha1.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using isofix::Entry;
using isofix::Plan;
using launcher::DiscCheck;

namespace {

// An "ok" verdict carries this text as its message. The passing rows of the table compare it in
// full, so a change in the launcher's wording has to be repeated here.
constexpr const char* kDisplayName = "CRN: Harbor Bay Tales - USA (QXTR-60817) v1.01";
// SHA-1 of zero bytes. It is the digest expected when the image holds no byte of the boot
// executable, either because its size is 0 or because its recorded start lies past the end.
constexpr const char* kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// Hashes with the launcher's own sha1Hex. The literal digests, kEmptySha1 here and
// kSyntheticBootSha1 in the fixtures, are what tie that implementation to fixed values.
std::string sha1Of(const std::vector<std::uint8_t>& v) {
    return launcher::sha1Hex(v.data(), v.size());
}

// Checks the premise of the "ok" cases below: the digest built into the library, the one the
// fixtures state and the one of the generated bytes must be the same. If this test fails, look
// here before the verdict failures.
TEST(DiscDigest, BuildAcceptsTheSyntheticBootExecutable) {
    EXPECT_EQ(launcher::expectedBootSha1(), isofix::kSyntheticBootSha1);
    EXPECT_TRUE(launcher::bootDigestConfigured());
    EXPECT_EQ(sha1Of(isofix::syntheticBootExecutable()), isofix::kSyntheticBootSha1)
        << "the generator changed: update kSyntheticBootSha1 and HBT_TEST_BOOT_SHA1 together";
}

// Pins how the boot name is cut out of SYSTEM.CNF text: the first BOOT2 key counts, the run of ':'
// and '\' after the device is skipped, and the name ends at ';', a space, a line end or the end of
// the text.
TEST(ParseBootFile, Lines) {
    struct Case {
        std::string text, boot;
    };
    // Two near-identical rows differ on purpose: if the text ends within the separator run, the
    // run's last character becomes the name ("cdrom0:" gives ":"), but a ';' after the run gives
    // an empty name. The last row passes its length, 22, because a plain literal would end at its
    // leading NUL.
    const Case cases[] = {
        {"BOOT2 = cdrom0:\\QXTR_608.17;1\r\nVER = 1.01\r\nVMODE = NTSC\r\n", "QXTR_608.17"},
        {"BOOT2=cdrom0:\\QXTR_608.17;1", "QXTR_608.17"},
        {"BOOT2   =   cdrom0:\\\\QXTR_608.17\n", "QXTR_608.17"},
        {"BOOT2 = cdrom0:\\QXTR_608.17", "QXTR_608.17"},  // to the end of the text
        {"VER = 1.00\r\nBOOT2 = cdrom0:\\SLUS_209.99;1\r\n", "SLUS_209.99"},
        {"xxBOOT2 = cdrom0:\\A B", "A"},      // not only at a line start; a space ends it
        {"BOOT2 = cdrom0:\\A\tB;1", "A\tB"},  // a tab belongs to the name
        {"BOOT2 = cdrom0:\\DATA\\X.ELF;1", "DATA\\X.ELF"},
        {"BOOT2 = cdrom0:\\X\r\nBOOT2 = cdrom0:\\Y\r\n", "X"},
        {"BOOT = cdrom0:\\X\nBOOT2 = cdrom0:\\Y", "Y"},
        {"BOOT2 = cdrom0:", ":"},  // the text ends inside the separator run
        {"BOOT2 = cdrom0:\\\\", "\\"},
        {"BOOT2 = cdrom0:\\;1", ""},
        {"BOOT2 = QXTR_608.17", ""},  // no separator
        {"boot2 = cdrom0:\\X", ""},   // the key is case-sensitive
        {"BOOT", ""},
        {"", ""},
        {std::string("\0BOOT2 = cdrom0:\\X\0Y;1", 22), std::string("X\0Y", 3)},
    };
    // The parser gets a pointer and a length, not a C string, so the NUL bytes of the last row
    // reach it and one of them stays inside the name.
    for (const Case& c : cases)
        EXPECT_EQ(launcher::parseBootFile(c.text.data(), c.text.size()), c.boot)
            << "text \"" << c.text << "\"";
}

// The lookup matches the whole name exactly: one character less or more gives an empty
// description. The supported disc's name gives an empty one too, so empty means "not a known other
// release" and says nothing about support.
TEST(OtherReleaseName, Table) {
    struct Case {
        const char* boot;
        const char* description;
    };
    const Case cases[] = {
        {"QXTR_705.44",
         "Palm Coast Tales (USA), not Harbor Bay Tales (the PCT port is its own project)"},
        {"QXTE_519.03", "the European release of Palm Coast Tales"},
        {"QXTE_388.61", "the European release of Harbor Bay Tales"},
        {"qxte_388.61", ""},  // callers upper-case first
        {"QXTE_388.6", ""},
        {"QXTE_388.611", ""},
        {"QXTR_608.17", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::otherReleaseName(c.boot), c.description) << c.boot;
}

// titleFirst behaves as a strict ordering: it is true only when the first file name has the title
// and the second has not. With the title in both or in neither it is false both ways, which lets a
// stable sort keep the search order.
TEST(TitleFirst, Order) {
    struct Case {
        const char* a;
        const char* b;
        bool first;
    };
    const Case cases[] = {
        {"/d/my harbor bay tales copy.iso", "/d/ab.iso", true},
        {"/d/ab.iso", "/d/my harbor bay tales copy.iso", false},
        {"/d/HARBOR BAY TALES (USA).ISO", "/d/x.iso", true},
        {"/d/harbor bay tales.iso", "/e/harbor bay tales 2.iso", false},
        {"/d/a.iso", "/d/b.iso", false},
        {"/harbor bay tales/a.iso", "/d/b.iso", false},  // the folder's name does not count
        {"/d/harbor_bay_tales.iso", "/d/b.iso", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::titleFirst(c.a, c.b), c.first) << c.a << " vs " << c.b;
}

// Gives each test its own temporary folder and writes disc files into it. The members are public
// because the makers in kVerdicts are free lambdas that get a DiscTest& and call them from outside
// the class.
class DiscTest : public ::testing::Test {
public:
    // A fatal failure in SetUp keeps the test body from running, so no image is written relative
    // to an empty path.
    void SetUp() override { ASSERT_FALSE(tmp.path.empty()); }
    // Uses EXPECT because ASSERT needs a void function. After a failed write the path is still
    // returned and the test goes on, so read the first failure reported.
    fs::path image(const std::string& name, const Plan& plan) {
        const fs::path p = tmp.path / name;
        EXPECT_TRUE(isofix::writeImage(p, isofix::layout(plan)));
        return p;
    }
    // Writes the bytes as they are, with no ISO layout around them: for files that are no image at
    // all, or an image that was changed after flattening.
    fs::path bytes(const std::string& name, const std::vector<std::uint8_t>& b) {
        const fs::path p = tmp.path / name;
        EXPECT_TRUE(isofix::writeBytes(p, b));
        return p;
    }
    testfiles::TempDir tmp;
};

// What a case's maker hands back: the file to check and the values known only once it has been
// made, which the static table cannot hold.
struct Made {
    fs::path path;
    std::string sha1;  // for the "{sha1}" of the expected message
    // When set, the test is skipped with this reason and the path is not checked. Makers that give
    // just a path and a digest leave it unset.
    std::optional<std::string> skip;
};

// One row of the verdict table: how to make the file, and the complete DiscCheck expected for it.
struct VerdictCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    // Called from the test body, not while the table is built, because it needs the fixture's
    // temporary folder.
    std::function<Made(DiscTest&)> make;
    // The string "ok" also sets the expected value of DiscCheck::ok; any other code expects false.
    const char* code;
    std::string message;  // "{path}" and "{sha1}" are filled in
    // The boot name spelled as on the disc, or empty when the check ends before it has one.
    std::string boot;
};

// Relies on SYSTEM.CNF being the first entry of supportedDisc(). The cases that use entries[0] or
// erase the first entry rely on the same order.
Plan withSystemCnf(const std::string& text) {
    Plan s = isofix::supportedDisc();
    s.entries[0].data = isofix::bytesOf(text);
    return s;
}

// Applies a change to the boot executable's entry, found by path. If the fixture renamed that
// file, nothing would be changed and the caller's case would see the supported disc, giving "ok"
// instead of its expected verdict.
Plan withExe(const std::function<void(Entry&)>& change) {
    Plan s = isofix::supportedDisc();
    for (Entry& e : s.entries)
        if (e.path == "QXTR_608.17") change(e);
    return s;
}

// The content is the same for any name, so a different verdict can come from the name alone. The
// digest stays empty because none of these messages quotes one.
Made supportedNamed(DiscTest& t, const std::string& name) {
    return {t.image(name, isofix::supportedDisc()), ""};
}

// This string and the ones below must stay above kVerdicts: the table joins them while it is
// initialised, and objects in one source file are initialised in the order of their definitions.
const std::string kRawImage = " image; the game reads .iso files only. Convert it to .iso first "
                              "(for a PS2 DVD the .bin is usually an ISO "
                              "already: try renaming it to .iso)";
const std::string kChd = "this is a .chd; the game reads .iso files only. Convert it with chdman: "
                         "chdman extractdvd -i game.chd -o game.iso";
const std::string kCompressed =
    "; the game reads .iso files only. Decompress it first (maxcso --decompress)";
const std::string kArchive =
    "this is an archive; extract the .iso from it first (7-Zip can open all of these)";
// Starts with the bracket that closes the one a row opens before the boot name: "this disc is
// another game (SLUS_209.99" + "). Only ...".
const std::string kSupportedOnly =
    "). Only CRN: Harbor Bay Tales for the USA (QXTR-60817) is supported";
// One sentence for several causes: SYSTEM.CNF absent, too large, a folder, outside the image, or
// without a BOOT2 line.
const std::string kNoCnf = "not a PS2 game disc (no SYSTEM.CNF)";
const std::string kMissingExe = "QXTR_608.17 is missing from the image (a damaged copy?)";
const std::string kUnsupported =
    "an unsupported build of the game's executable (sha1 {sha1}): a modified or damaged copy?";

// The groups follow the stages of the check: the file itself, its extension, the ISO structure,
// SYSTEM.CNF, the release named there, and last the executable's digest. A row should be valid for
// the stages before its own, or an earlier verdict hides the one it tests.
const VerdictCase kVerdicts[] = {
    // Not a file.
    {"Missing",
     [](DiscTest& t) {
         return Made{t.tmp.path / "nope.iso", ""};
     },
     "not_found", "file not found: {path}", ""},
    {"Directory",
     [](DiscTest& t) {
         fs::create_directory(t.tmp.path / "folder.iso");
         return Made{t.tmp.path / "folder.iso", ""};
     },
     "not_found", "file not found: {path}", ""},
    {"DanglingSymlink",
     [](DiscTest& t) {
         // The link itself exists but its target does not. Existence is judged through the link,
         // as the working link in SymlinkToTheDisc shows from the other side.
         fs::create_symlink(t.tmp.path / "gone.iso", t.tmp.path / "link.iso");
         return Made{t.tmp.path / "link.iso", ""};
     },
     "not_found", "file not found: {path}", ""},

    // Other image kinds, by extension alone (the content is the supported disc).
    {"Bin", [](DiscTest& t) { return supportedNamed(t, "game.BIN"); }, "not_iso",
     "this is a .bin" + kRawImage, ""},
    {"Cue", [](DiscTest& t) { return supportedNamed(t, "game.cue"); }, "not_iso",
     "this is a .cue" + kRawImage, ""},
    {"Img", [](DiscTest& t) { return supportedNamed(t, "game.img"); }, "not_iso",
     "this is a .img" + kRawImage, ""},
    {"Mdf", [](DiscTest& t) { return supportedNamed(t, "game.Mdf"); }, "not_iso",
     "this is a .mdf" + kRawImage, ""},
    {"Nrg", [](DiscTest& t) { return supportedNamed(t, "game.nrg"); }, "not_iso",
     "this is a .nrg" + kRawImage, ""},
    {"Chd", [](DiscTest& t) { return supportedNamed(t, "game.chd"); }, "not_iso", kChd, ""},
    {"Cso", [](DiscTest& t) { return supportedNamed(t, "game.CSO"); }, "not_iso",
     "this is a compressed .cso" + kCompressed, ""},
    {"Zso", [](DiscTest& t) { return supportedNamed(t, "game.zso"); }, "not_iso",
     "this is a compressed .zso" + kCompressed, ""},
    {"Zip", [](DiscTest& t) { return supportedNamed(t, "game.zip"); }, "not_iso", kArchive, ""},
    {"SevenZip", [](DiscTest& t) { return supportedNamed(t, "game.7z"); }, "not_iso", kArchive, ""},
    {"Rar", [](DiscTest& t) { return supportedNamed(t, "game.rar"); }, "not_iso", kArchive, ""},
    {"TarGz", [](DiscTest& t) { return supportedNamed(t, "game.tar.gz"); }, "not_iso", kArchive,
     ""},

    // Any other extension, or none, is read as an image.
    {"NoExtension", [](DiscTest& t) { return supportedNamed(t, "game"); }, "ok", kDisplayName,
     "QXTR_608.17"},
    {"OnlyALeadingDot", [](DiscTest& t) { return supportedNamed(t, ".bin"); }, "ok", kDisplayName,
     "QXTR_608.17"},
    {"UpperCaseIso", [](DiscTest& t) { return supportedNamed(t, "GAME.ISO"); }, "ok", kDisplayName,
     "QXTR_608.17"},
    {"SymlinkToTheDisc",
     [](DiscTest& t) {
         const Made m = supportedNamed(t, "real.iso");
         fs::create_symlink(m.path, t.tmp.path / "link.iso");
         return Made{t.tmp.path / "link.iso", ""};
     },
     "ok", kDisplayName, "QXTR_608.17"},

    // Files the reader refuses.
    {"Empty",
     [](DiscTest& t) {
         // A file of length 0 cannot be memory-mapped, so this fails before the size check of the
         // next case and the message names the path.
         return Made{t.bytes("empty.iso", {}), ""};
     },
     "not_iso", "not a readable ISO image (cannot map {path})", ""},
    {"TooSmall",
     [](DiscTest& t) {
         // 34815 is 17 * 2048 - 1. ISO 9660 keeps its first volume descriptor in sector 16, bytes
         // 32768 to 34815, so this file is one byte too short to hold it.
         return Made{t.bytes("small.iso", std::vector<std::uint8_t>(34815, 1)), ""};
     },
     "not_iso", "not a readable ISO image (image too small)", ""},
    {"ZipRenamedToIso",
     [](DiscTest& t) {
         // 64 KiB is above the minimum size, so the refusal comes from the absent volume
         // descriptor. The ZIP signature written below does not change the sentence: archives are
         // told by extension, not by content.
         std::vector<std::uint8_t> zip(64 * 1024, 0);
         zip[0] = 'P';
         zip[1] = 'K';
         zip[2] = 3;
         zip[3] = 4;
         return Made{t.bytes("zip.iso", zip), ""};
     },
     "not_iso", "not a readable ISO image (not an ISO 9660 image)", ""},
    {"DirectoryLoop",
     [](DiscTest& t) {
         // Adds a folder below DATA whose record leads back up the tree. A walk that followed it
         // blindly would not end, so the reader has to give up and call the tree corrupt.
         Plan s = isofix::supportedDisc();
         Entry up;
         up.path = "DATA/UP";
         up.dir = true;
         up.linkTo = "";
         s.entries.push_back(up);
         return Made{t.image("loop.iso", s), ""};
     },
     "not_iso", "not a readable ISO image (corrupt directory tree)", ""},

    // SYSTEM.CNF.
    {"NoSystemCnf",
     [](DiscTest& t) {
         // Removes the first entry, SYSTEM.CNF; the executable stays, which shows that it is not
         // enough by itself.
         Plan s = isofix::supportedDisc();
         s.entries.erase(s.entries.begin());
         return Made{t.image("nocnf.iso", s), ""};
     },
     "not_ps2", kNoCnf, ""},
    {"SystemCnfOf4096Bytes",
     [](DiscTest& t) {
         // Padding with newlines leaves the BOOT2 line intact, so size alone decides. Together
         // with the next case this fixes the limit: 4096 bytes are refused, 4095 are read.
         std::string text = isofix::systemCnf("QXTR_608.17");
         text.resize(4096, '\n');
         return Made{t.image("cnf4096.iso", withSystemCnf(text)), ""};
     },
     "not_ps2", kNoCnf, ""},
    {"SystemCnfOf4095Bytes",
     [](DiscTest& t) {
         std::string text = isofix::systemCnf("QXTR_608.17");
         text.resize(4095, '\n');
         return Made{t.image("cnf4095.iso", withSystemCnf(text)), ""};
     },
     "ok", kDisplayName, "QXTR_608.17"},
    {"SystemCnfIsADirectory",
     [](DiscTest& t) {
         // The name is still in the root folder, but as a folder; finding the name must not be
         // taken for finding a file.
         Plan s = isofix::supportedDisc();
         s.entries[0].dir = true;
         s.entries[0].data.clear();
         return Made{t.image("cnfdir.iso", s), ""};
     },
     "not_ps2", kNoCnf, ""},
    {"SystemCnfPastTheEnd",
     [](DiscTest& t) {
         // Sector 0x00FFFFFF times 2048 is just under 32 GiB, far outside this small image. The
         // data is there, but the record points elsewhere, and it counts as no SYSTEM.CNF.
         Plan s = isofix::supportedDisc();
         s.entries[0].recordedLba = 0x00FFFFFF;
         return Made{t.image("cnfpast.iso", s), ""};
     },
     "not_ps2", kNoCnf, ""},
    {"SystemCnfWithoutBootLine",
     [](DiscTest& t) {
         return Made{t.image("noboot.iso", withSystemCnf("VER = 1.01\r\n")), ""};
     },
     "not_ps2", kNoCnf, ""},
    {"SystemCnfNamedInLowerCase",
     [](DiscTest& t) {
         // Changes only the name stored in the directory record, so this shows that the lookup
         // ignores case and copes with the ";1" version suffix.
         Plan s = isofix::supportedDisc();
         s.entries[0].rawName = "system.cnf;1";
         return Made{t.image("lowercnf.iso", s), ""};
     },
     "ok", kDisplayName, "QXTR_608.17"},

    // Other releases.
    {"EuropeanHarborBay",
     [](DiscTest& t) {
         return Made{t.image("eu.iso", isofix::ps2Disc("QXTE_388.61")), ""};
     },
     "other_release",
     "this disc is the European release of Harbor Bay Tales (QXTE_388.61" + kSupportedOnly,
     "QXTE_388.61"},
    {"PalmCoastUsa",
     [](DiscTest& t) {
         return Made{t.image("pct.iso", isofix::ps2Disc("QXTR_705.44")), ""};
     },
     "other_release",
     "this disc is Palm Coast Tales (USA), not Harbor Bay Tales (the PCT port is its own project) "
     "(QXTR_705.44" +
         kSupportedOnly,
     "QXTR_705.44"},
    {"EuropeanPalmCoastInLowerCase",
     [](DiscTest& t) {
         // The description is found although the name is in lower case, while otherReleaseName
         // itself wants upper case. So the check folds case for the lookup and still reports the
         // name as the disc spells it.
         return Made{t.image("pcteu.iso", isofix::ps2Disc("qxte_519.03")), ""};
     },
     "other_release",
     "this disc is the European release of Palm Coast Tales (qxte_519.03" + kSupportedOnly,
     "qxte_519.03"},
    {"AnotherGame",
     [](DiscTest& t) {
         return Made{t.image("other.iso", isofix::ps2Disc("SLUS_209.99")), ""};
     },
     "other_release", "this disc is another game (SLUS_209.99" + kSupportedOnly, "SLUS_209.99"},
    {"BootFileInAFolder",
     [](DiscTest& t) {
         // The whole path after the device is compared, not just its last part. The right
         // executable lies in the root of this image, yet the disc counts as another game.
         return Made{
             t.image("folder.iso", withSystemCnf("BOOT2 = cdrom0:\\DATA\\QXTR_608.17;1\r\n")), ""};
     },
     "other_release", "this disc is another game (DATA\\QXTR_608.17" + kSupportedOnly,
     "DATA\\QXTR_608.17"},

    // The boot executable.
    {"BootExecutableMissing",
     [](DiscTest& t) {
         // ps2Disc adds no boot executable, so with the supported name the check gets past the
         // release and then finds nothing to hash. The release cases above get their verdict from
         // the boot name alone.
         return Made{t.image("noexe.iso", isofix::ps2Disc("QXTR_608.17")), ""};
     },
     "not_ps2", kMissingExe, "QXTR_608.17"},
    {"BootExecutableIsADirectory",
     [](DiscTest& t) {
         return Made{t.image("exedir.iso", withExe([](Entry& e) {
                                 e.dir = true;
                                 e.data.clear();
                             })),
                     ""};
     },
     "not_ps2", kMissingExe, "QXTR_608.17"},
    {"OneByteChanged",
     [](DiscTest& t) {
         // Flips a single bit and keeps the size, so nothing but the digest can tell this copy
         // from the supported one. The expected message quotes the digest of the changed bytes.
         auto exe = isofix::syntheticBootExecutable();
         exe[123456] ^= 0x01;
         return Made{t.image("modified.iso", withExe([&exe](Entry& e) { e.data = exe; })),
                     sha1Of(exe)};
     },
     "unsupported_build", kUnsupported, "QXTR_608.17"},
    {"EmptyBootExecutable",
     [](DiscTest& t) {
         // The file exists with length 0, so it is hashed and refused as unsupported rather than
         // reported missing.
         return Made{t.image("emptyexe.iso", withExe([](Entry& e) { e.data.clear(); })),
                     kEmptySha1};
     },
     "unsupported_build", kUnsupported, "QXTR_608.17"},
    {"BootLineInLowerCase",
     [](DiscTest& t) {
         // The executable is found and accepted whatever the case of the BOOT2 line, but bootFile
         // keeps the lower-case spelling.
         return Made{t.image("lower.iso", withSystemCnf("BOOT2 = cdrom0:\\qxtr_608.17;1\r\n")), ""};
     },
     "ok", kDisplayName, "qxtr_608.17"},
    {"SupportedDisc", [](DiscTest& t) { return supportedNamed(t, "disc.iso"); }, "ok", kDisplayName,
     "QXTR_608.17"},
    {"SupportedDiscMadeByXorriso",
     [](DiscTest& t) {
         // The other images come from the fixtures' own writer; this one comes from an independent
         // tool, so a mistake shared by writer and reader would show. Without the tool the case is
         // skipped, not failed.
         if (!isofix::xorrisoAvailable())
             return Made{{}, "", std::string(isofix::kXorriso) + " is not installed"};
         const fs::path src = t.tmp.path / "src";
         fs::create_directories(src / "DATA");
         EXPECT_TRUE(isofix::writeBytes(src / "QXTR_608.17", isofix::syntheticBootExecutable()));
         EXPECT_TRUE(isofix::writeText(src / "SYSTEM.CNF", isofix::systemCnf("QXTR_608.17")));
         EXPECT_TRUE(isofix::writeText(src / "DATA" / "README.TXT", "disc data\n"));
         std::string log;
         EXPECT_TRUE(isofix::makeIsoWithXorriso(src, t.tmp.path / "x.iso", log)) << log;
         return Made{t.tmp.path / "x.iso", ""};
     },
     "ok", kDisplayName, "QXTR_608.17"},

    // A record claiming bytes past the end of the image: never the supported
    // disc, and the digest is of the bytes the image holds, not of gigabytes
    // of zeros. Here those bytes are exactly the accepted executable.
    {"BootExecutableClaimsBytesPastTheEnd",
     [](DiscTest& t) {
         // The digest expected in the message is the accepted one, so here the claimed size must
         // cause the refusal, not the hash. This needs the executable to be the last data in the
         // image; bytes after it would enter the digest.
         return Made{
             t.image("pastend.iso", withExe([](Entry& e) { e.recordedSize = 0xFFFFFFFFu; })),
             isofix::kSyntheticBootSha1};
     },
     "unsupported_build", kUnsupported, "QXTR_608.17"},
    {"BootExecutableOneBytePastTheEnd",
     [](DiscTest& t) {
         // The smallest possible overrun: a tolerance of even one byte in the bounds check would
         // turn this into "ok".
         return Made{t.image("onepast.iso", withExe([](Entry& e) {
                                 e.recordedSize =
                                     static_cast<std::uint32_t>(isofix::kSyntheticBootSize + 1);
                             })),
                     isofix::kSyntheticBootSha1};
     },
     "unsupported_build", kUnsupported, "QXTR_608.17"},
    {"BootExecutableStartsPastTheEnd",
     [](DiscTest& t) {
         // Sector 0x7FFFFFFF times 2048 is just under 4 TiB, so the offset does not fit 32 bits.
         // No byte of the file is in the image, which leaves the digest of empty input.
         return Made{
             t.image("startpast.iso", withExe([](Entry& e) { e.recordedLba = 0x7FFFFFFF; })),
             kEmptySha1};
     },
     "unsupported_build", kUnsupported, "QXTR_608.17"},
    {"ImageCutInsideTheBootExecutable",
     [](DiscTest& t) {
         // Goes through layout and flatten by hand because the cut has to be made at the
         // executable's place in the finished image.
         const isofix::Image img = isofix::layout(isofix::supportedDisc());
         std::vector<std::uint8_t> flat = isofix::flatten(img);
         // The cast comes before the multiplication so that the byte offset is computed in 64
         // bits.
         const std::uint64_t start = std::uint64_t(img.placed.at("QXTR_608.17").lba) * 2048;
         // Keeps the first 1000000 bytes of the executable. It must be longer than that: resize
         // would otherwise fill up with zeros instead of cutting.
         flat.resize(start + 1000000);
         // Takes the bytes that are left of the executable, from its start to the new end, because
         // the message quotes the digest of just those.
         const std::vector<std::uint8_t> present(flat.begin() + static_cast<std::ptrdiff_t>(start),
                                                 flat.end());
         return Made{t.bytes("cut.iso", flat), sha1Of(present)};
     },
     "unsupported_build", kUnsupported, "QXTR_608.17"},
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in VerdictCase's namespace. Without it a failure would show a dump of the object's
// bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class DiscVerdictTest : public DiscTest, public ::testing::WithParamInterface<VerdictCase> {};

// Runs one row: make the file, fill in the expected sentence, check the file and compare the four
// fields of the result.
TEST_P(DiscVerdictTest, GivesTheVerdictAndSentence) {
    const VerdictCase& c = GetParam();
    const Made m = c.make(*this);
    // Must come before the check, since a skipped case has an empty path.
    if (m.skip) GTEST_SKIP() << *m.skip;
    std::string expected = c.message;
    // Replaces the first occurrence of each placeholder and leaves a message without one
    // unchanged, so a placeholder used twice in a row's message would stay in the text the second
    // time.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{path}", m.path.string()}, {"{sha1}", m.sha1}})
        if (auto at = expected.find(key); at != std::string::npos)
            expected.replace(at, key.size(), value);
    const DiscCheck d = launcher::checkIso(m.path);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.message, expected);
    EXPECT_EQ(d.bootFile, c.boot);
    EXPECT_EQ(d.ok, std::string(c.code) == "ok");
}

// Names each test after its row instead of its index, so adding a row in the middle does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, DiscVerdictTest, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<VerdictCase>& p) {
                             return p.param.name;
                         });

// Counts the entries of /proc/self/fd, so it needs Linux. Listing the folder opens a descriptor
// that is counted too; as that happens in every call, two counts can still be compared.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Writing the launcher's output over a disc image would destroy it: every
// kind of image the disc check takes a file for is one, whatever its name,
// and so is a raw 2352-byte-sector copy of the disc (mode 1 or mode 2).
TEST_F(DiscTest, IsDiscImageKnowsEveryKindTheCheckKnows) {
    const fs::path iso = image("disc.iso", isofix::supportedDisc());
    // The files made from a disc below are copies of this one, so it has to be a good image before
    // their rows mean anything.
    ASSERT_TRUE(launcher::checkIso(iso).ok);
    // The rows cover both ways to be an image: by content under a misleading name (a raw copy
    // called .log), and by extension with no disc inside (.CHD, .cso, .7z, .cue). The last two
    // rows have neither.
    const struct {
        const char* name;
        int rawMode;           // 0: a copy of the 2048-byte image
        const char* contents;  // instead of a disc, when not null
        bool image;
    } cases[] = {
        {"disc.iso", 0, nullptr, true},
        {"raw mode 1.bin", 1, nullptr, true},
        {"raw mode 2.bin", 2, nullptr, true},
        {"raw mode 2 renamed.iso", 2, nullptr, true},
        {"raw mode 2 as.log", 2, nullptr, true},
        {"raw mode 1 as.img", 1, nullptr, true},
        {"game.CHD", 0, "not a disc inside", true},
        {"game.cso", 0, "not a disc inside", true},
        {"game.7z", 0, "not a disc inside", true},
        {"game.cue", 0, "FILE \"game.bin\" BINARY\n", true},
        {"check.log", 0, "a log\n", false},
        {"empty.bin.txt", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = tmp.path / c.name;
        // Tests the pointer, not the text, so the "" of the last row does write an empty file. The
        // first row matches no branch: its path is iso itself, already there, and copying a file
        // onto itself would fail.
        if (c.contents)
            ASSERT_TRUE(isofix::writeText(p, c.contents));
        else if (c.rawMode)
            ASSERT_TRUE(isofix::writeRawSectors(iso, p, c.rawMode));
        else if (p != iso)
            fs::copy_file(iso, p);
        EXPECT_EQ(launcher::isDiscImage(p), c.image);
    }
    // Only a regular file: not a folder named like an image, nor a name
    // that is not there.
    fs::create_directories(tmp.path / "folder.iso");
    EXPECT_FALSE(launcher::isDiscImage(tmp.path / "folder.iso"));
    EXPECT_FALSE(launcher::isDiscImage(tmp.path / "missing.bin"));
}

// Takes three ways out of the check: accepted, read but refused, and not readable as ISO. The
// 40000 bytes of junk are above the 34816-byte minimum, so that file is refused for its content
// rather than its size.
TEST_F(DiscTest, EveryCheckClosesItsImage) {
    const fs::path good = image("good.iso", isofix::supportedDisc());
    const fs::path other = image("other.iso", isofix::ps2Disc("SLUS_209.99"));
    const fs::path junk = bytes("junk.iso", std::vector<std::uint8_t>(40000, 7));
    const std::size_t before = openDescriptors();
    // Ten rounds make even one descriptor left open per round stand out as a difference of ten.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(launcher::checkIso(good).ok);
        EXPECT_EQ(launcher::checkIso(other).code, "other_release");
        EXPECT_EQ(launcher::checkIso(junk).code, "not_iso");
    }
    EXPECT_EQ(openDescriptors(), before);
}

// --- candidate search ---

class ScopedEnv {
public:
    // Copies the old value before setting the new one, because the pointer from getenv may become
    // invalid with the next setenv.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Tells a variable that was unset from one that was empty, and removes it again in the first
    // case.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The 64-bit type carries through the products below; 9 GiB is 9663676416 and would not fit 32
// bits.
constexpr std::uint64_t kMiB = 1024 * 1024;
// Both limits are inclusive, as the rows with kMin - 1 and kMax + 1 show.
constexpr std::uint64_t kMin = 512 * kMiB;
constexpr std::uint64_t kMax = 9 * 1024 * kMiB;

// Points HOME and XDG_CONFIG_HOME into the temporary folder, so a search sees the files a test
// laid out and not the user's own downloads.
class CandidateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        home = tmp.path / "home";
        install = tmp.path / "install";
        fs::create_directories(home);
        fs::create_directories(install);
        fs::create_directories(tmp.path / "config");
        homeEnv.emplace("HOME", home.string());
        configEnv.emplace("XDG_CONFIG_HOME", (tmp.path / "config").string());
    }
    // Writes the XDG file that names the user's folders. Tests that do not call this get the
    // default folder names below home.
    void userDirs(const std::string& text) {
        ASSERT_TRUE(isofix::writeText(tmp.path / "config" / "user-dirs.dirs", text));
    }
    // A sparse file of `size` bytes (folders made as needed).
    fs::path sparse(const fs::path& p, std::uint64_t size) {
        fs::create_directories(p.parent_path());
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << p;
        // Growing the file with ftruncate writes no data, so on a file system with sparse files
        // even the 9 GiB ones take hardly any space.
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        return p;
    }
    // Makes the paths relative to the temporary folder, so they compare with plain strings. A set
    // hides order and repeats; callers that care about those check the list as well.
    std::set<std::string> names(const std::vector<fs::path>& list) {
        std::set<std::string> s;
        for (const fs::path& p : list) s.insert(p.lexically_relative(tmp.path).string());
        return s;
    }
    testfiles::TempDir tmp;
    fs::path home, install;
    // Optional because their values are known only in SetUp. Declared after tmp, they are
    // destroyed before it, so the environment is restored first.
    std::optional<ScopedEnv> homeEnv, configEnv;
};

TEST_F(CandidateTest, FindsPlausibleImagesInTheSearchedFolders) {
    // "Desk" and a documents folder outside home differ from the defaults, so files found there
    // show that this file was read.
    userDirs("# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
             "XDG_DOCUMENTS_DIR=\"" +
             (tmp.path / "docs").string() + "\"\n");
    const fs::path dl = home / "Downloads";
    struct Place {
        fs::path path;
        std::uint64_t size;
        bool found;
    };
    // Most rows that are not found break a single rule and have a neighbour that passes: one byte
    // below or above the size limits, one folder level too deep, another extension.
    const Place places[] = {
        {install / "a.iso", kMin, true},
        {install / "sub" / "b.iso", kMin, false},  // install subfolders are not entered
        {install / "build" / "c.iso", kMin, true},
        {install / "build" / "sub" / "d.iso", kMin, true},
        {dl / "small.iso", kMin - 1, false},
        {dl / "min.iso", kMin, true},
        {dl / "max.ISO", kMax, true},
        {dl / "big.iso", kMax + 1, false},
        {dl / "sub" / "e.iso", kMin, true},
        {dl / "sub" / "sub2" / "f.iso", kMin, false},  // one level only
        {dl / "dir.iso" / "g.iso", kMin, true},        // a folder, whatever its name
        {dl / "h.img", kMin, false},
        {dl / ".iso", kMin, false},  // no extension
        {tmp.path / "docs" / "Harbor Bay Tales.iso", kMin, true},
        {tmp.path / "docs" / "notes.iso.txt", kMin, false},
    };
    std::set<std::string> expected;
    for (const Place& p : places) {
        sparse(p.path, p.size);
        if (p.found) expected.insert(p.path.lexically_relative(tmp.path).string());
    }
    fs::create_directories(home / "Desk");
    // The link is listed under its own path although its target is listed too, so one file can
    // appear by two names. Its size is that of the target.
    fs::create_symlink(dl / "min.iso", home / "Desk" / "link.iso");  // followed
    fs::create_symlink(dl / "gone.iso", home / "Desk" / "dangling.iso");
    expected.insert("home/Desk/link.iso");

    const std::vector<fs::path> list = launcher::findIsoCandidates(install);
    EXPECT_EQ(names(list), expected);
    EXPECT_EQ(list.size(), expected.size()) << "no path twice";
    ASSERT_FALSE(list.empty());
    // The documents folder is not the first one searched; this image leads the list because its
    // file name has the title.
    EXPECT_EQ(list.front(), tmp.path / "docs" / "Harbor Bay Tales.iso");
}

// Both settings name one folder, which would be walked twice. The size check matters here because
// the set would hide a repeat.
TEST_F(CandidateTest, SameFolderForDownloadsAndDesktopIsListedOnce) {
    userDirs("XDG_DESKTOP_DIR=\"$HOME/Shared\"\nXDG_DOWNLOAD_DIR=\"$HOME/Shared\"\n");
    sparse(home / "Shared" / "one.iso", kMin);
    sparse(home / "Shared" / "sub" / "two.iso", kMin);
    const std::vector<fs::path> list = launcher::findIsoCandidates(install);
    EXPECT_EQ(names(list),
              (std::set<std::string>{"home/Shared/one.iso", "home/Shared/sub/two.iso"}));
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(CandidateTest, TitleFirstKeepsTheSearchOrderWithinEachGroup) {
    // No user-dirs.dirs: the folders fall back to the home folder's.
    sparse(install / "ab.iso", kMin);
    sparse(install / "build" / "zz.iso", kMin);
    sparse(home / "Downloads" / "my harbor bay tales copy.iso", kMin);
    sparse(home / "Desktop" / "Harbor Bay Tales (USA).iso", kMin);
    sparse(home / "Documents" / "aa.iso", kMin);
    const std::vector<fs::path> list = launcher::findIsoCandidates(install);
    // The search order is install, build, Downloads, Desktop, Documents. The two files with the
    // title move to the front and keep that order between them, as do the other three; "zz.iso"
    // before "aa.iso" shows that nothing is sorted by name.
    const std::vector<fs::path> expected = {
        home / "Downloads" / "my harbor bay tales copy.iso",
        home / "Desktop" / "Harbor Bay Tales (USA).iso",
        install / "ab.iso",
        install / "build" / "zz.iso",
        home / "Documents" / "aa.iso",
    };
    EXPECT_EQ(list, expected);
}

// Three kinds of folder that cannot be listed: a configured one that does not exist, a plain file
// in the place of Desktop, and an install folder that is missing. None of them may end the search
// before Documents.
TEST_F(CandidateTest, MissingAndUnlistableFoldersAreSkipped) {
    userDirs("XDG_DOWNLOAD_DIR=\"/nonexistent/hbt/Downloads\"\n");
    ASSERT_TRUE(isofix::writeText(home / "Desktop", "a file where the folder should be"));
    sparse(home / "Documents" / "found.iso", kMin);
    const std::vector<fs::path> list = launcher::findIsoCandidates(tmp.path / "no-install");
    EXPECT_EQ(list, std::vector<fs::path>{home / "Documents" / "found.iso"});
}

// Tests the filter by itself: a path is added when it is a regular .iso file of plausible size and
// not yet in the list, and otherwise the list stays as it was.
TEST_F(CandidateTest, AddIsoCandidateRules) {
    const fs::path ok = sparse(tmp.path / "d" / "ok.iso", kMin);
    sparse(tmp.path / "d" / "small.iso", kMin - 1);
    sparse(tmp.path / "d" / "ok.bin", kMin);
    fs::create_directories(tmp.path / "d" / "folder.iso");
    std::vector<fs::path> list;
    launcher::addIsoCandidate(list, ok);
    launcher::addIsoCandidate(list, ok);  // already listed
    launcher::addIsoCandidate(list, tmp.path / "d" / "small.iso");
    launcher::addIsoCandidate(list, tmp.path / "d" / "ok.bin");
    launcher::addIsoCandidate(list, tmp.path / "d" / "folder.iso");
    launcher::addIsoCandidate(list, tmp.path / "d" / "missing.iso");
    // No canonicalisation: another spelling of the same file is another path.
    launcher::addIsoCandidate(list, tmp.path / "d" / "." / "ok.iso");
    // Paths compare element by element, so "d/./ok.iso" is not equal to "d/ok.iso" and both stay,
    // while the second call with ok added nothing.
    EXPECT_EQ(list, (std::vector<fs::path>{ok, tmp.path / "d" / "." / "ok.iso"}));
}

}  // namespace
