/*
 * These tests check how disc images are opened, looked up and read through `IsoImage`, and how
 * paths are normalized. Most images start as a `Plan`, which `layout` turns into placed bytes.
 * They are written sparsely with `writeImage`, or flattened, patched at known offsets and written
 * with `writeBytes`. The fixture puts them in its own temporary folder. A table of broken images
 * drives one parameterized test that compares the exact error text. The remaining tests cover the
 * accepted side of the same limits, lookups, reads at the end of the image, and the state after a
 * close or a failed open.
 */
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/iso.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using isofix::Entry;
using isofix::Plan;
using launcher::IsoEntry;
using launcher::IsoImage;

namespace {

// Passes the size explicitly, so a NUL byte inside the string reaches the function instead of
// ending the input.
std::string norm(const std::string& s) {
    return launcher::normalizeIsoPath(s.data(), s.size());
}

TEST(NormalizeIsoPath, Forms) {
    struct Case {
        std::string in, out;
    };
    // Taken together, the rows fix the order of effects: everything from the first ";" on goes,
    // both slash kinds separate components, and empty components vanish. "DATA/;1/X" is cut to
    // "DATA/" and then loses its trailing slash, giving "DATA".
    const Case cases[] = {
        {"cdrom0:\\SYSTEM.CNF;1", "SYSTEM.CNF"},
        {"CDROM0:\\QXTR_608.17;1", "QXTR_608.17"},
        {"Cdrom0:\\X", "CDROM0:/X"},  // only the two exact spellings are a device prefix
        {"/qxtr_608.17", "QXTR_608.17"},
        {"qxtr_608.17", "QXTR_608.17"},
        {"//DATA\\\\sub//file.bin;1;2", "DATA/SUB/FILE.BIN"},
        {"DATA/SUB/", "DATA/SUB"},
        {"DATA/;1/X", "DATA"},
        {"", ""},
        {"/", ""},
        {";1", ""},
        {"cdrom0:", ""},
        {"cdrom0", "CDROM0"},
        {"cdrom0:cdrom0:x", "CDROM0:X"},  // the prefix is dropped once
        {"\xc3\xa4x", "\xc3\xa4X"},       // only a-z change
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(norm(c.in), c.out) << "input \"" << c.in << "\"";
}

// The members are public because the lambdas in the failure table are not part of the class, yet
// build their files through `write`, `writePlan` and `tmp`.
class IsoTest : public ::testing::Test {
public:
    // A fatal failure in SetUp keeps the test body from running. With an empty folder path,
    // `tmp.path / name` would be a bare file name in the working directory.
    void SetUp() override { ASSERT_FALSE(tmp.path.empty()); }
    // A failed write is recorded as a test failure, but the path is still returned. ASSERT_TRUE
    // can't be used here because it needs a function returning void.
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = tmp.path / name;
        EXPECT_TRUE(isofix::writeBytes(p, bytes));
        return p;
    }
    // Goes through the sparse writer rather than `flatten`, which is what makes the 4.3 GB case
    // affordable.
    fs::path writePlan(const std::string& name, const Plan& plan) {
        const fs::path p = tmp.path / name;
        EXPECT_TRUE(isofix::writeImage(p, isofix::layout(plan)));
        return p;
    }
    // Lives as long as the fixture object, so paths handed out by the helpers stay usable until
    // the test body has returned.
    testfiles::TempDir tmp;
};

// A chain of `levels` nested directories below the root with a file at the bottom.
Plan nested(int levels) {
    // Only the leaf is listed, since `layout` creates the directories above it: nested(2) yields
    // the single entry "D1/D2/LEAF.TXT". Depths 16 and 17 are used as the last accepted and first
    // rejected ones.
    std::string path;
    for (int i = 1; i <= levels; ++i) path += "D" + std::to_string(i) + "/";
    Plan s;
    Entry e;
    e.path = path + "LEAF.TXT";
    e.data = isofix::bytesOf("leaf");
    s.entries.push_back(e);
    return s;
}

// Adds a second record for a directory that is already in the plan, and so makes loops and shared
// extents possible. An empty target means the root.
Entry link(const std::string& path, const std::string& target) {
    Entry e;
    e.path = path;
    e.dir = true;
    e.linkTo = target;
    return e;
}

Entry file(const std::string& path, const std::string& text) {
    Entry e;
    e.path = path;
    e.data = isofix::bytesOf(text);
    return e;
}

// `make` takes the fixture as an argument because the table is built before any test, and so any
// temporary folder, exists. `name` becomes part of the test name, so it must be unique and free of
// spaces and punctuation.
struct OpenFailure {
    const char* name;
    // Makes the file under `dir`; returns its path.
    std::function<fs::path(IsoTest&)> make;
    std::string error;  // "{path}" stands for the file's path
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for a parameter
// instead of a dump of its bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.name;
}

class IsoOpenFailureTest : public IsoTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(IsoOpenFailureTest, FailsWithTheReason) {
    const fs::path p = GetParam().make(*this);
    std::string expected = GetParam().error;
    // The real path is known only after `make` has run. The 6 is the length of "{path}"; errors
    // without the placeholder are compared as they stand.
    if (auto at = expected.find("{path}"); at != std::string::npos)
        expected.replace(at, 6, p.string());
    IsoImage iso;
    EXPECT_FALSE(iso.open(p));
    // The exact text matters: it shows which stage refused the file, so a case can't pass by
    // failing for another reason.
    EXPECT_EQ(iso.error, expected);
    // Nothing is left open after a failure.
    EXPECT_EQ(iso.fd, -1);
    // Some cases fail deep in the directory walk, after valid records have been met. Those must
    // not remain as a partial listing.
    EXPECT_EQ(iso.length, 0u);
    EXPECT_TRUE(iso.files.empty());
}

std::vector<std::uint8_t> flatSupported() {
    return isofix::flatten(isofix::layout(isofix::supportedDisc()));
}

// The supported disc with the last record of the root cut by the root's
// recorded size: `keep` bytes of that record stay inside the extent.
fs::path cutLastRootRecord(IsoTest& t, std::uint64_t keep) {
    // Laid out once to learn where the records fall, then written with the shortened root size.
    // This relies on the second layout placing the records at the same offsets.
    Plan s = isofix::supportedDisc();
    const isofix::Image img = isofix::layout(s);
    // Direct children of the root have no "/" in their path, and the largest record offset among
    // them is the last record. The root itself is skipped because its record sits in the volume
    // descriptor.
    std::uint64_t last = 0;
    for (const auto& [path, placed] : img.placed)
        if (!path.empty() && path.find('/') == std::string::npos)
            last = std::max(last, placed.recordOffset);
    // Record offsets count from the start of the image, the recorded size from the start of the
    // extent. With the root at block 18 (offset 36864) and a last record at 37064, a `keep` of 34
    // gives 37064 - 36864 + 34 = 234.
    const std::uint64_t rootStart = std::uint64_t(img.placed.at("").lba) * 2048;
    s.rootRecordedSize = static_cast<std::uint32_t>(last - rootStart + keep);
    return t.writePlan("cut.iso", s);
}

// Rows run roughly in the order the stages are reached: opening, mapping, size, descriptor,
// directory tree. The smallest size that gets past the size check is 17 sectors, 17 * 2048 = 34816
// bytes, hence the pair 34815 and 34816. In the two cut-record rows, 20 bytes end inside the
// 33-byte fixed part of a directory record, while 34 leave that part whole plus one byte of the
// name.
const OpenFailure kOpenFailures[] = {
    {"Missing", [](IsoTest& t) { return t.tmp.path / "missing.iso"; }, "cannot open {path}"},
    {"Empty", [](IsoTest& t) { return t.write("empty.iso", {}); }, "cannot map {path}"},
    {"Directory",
     [](IsoTest& t) {
         fs::create_directory(t.tmp.path / "dir.iso");
         return t.tmp.path / "dir.iso";
     },
     "cannot map {path}"},
    {"Fifo",  // must not block waiting for a writer
     [](IsoTest& t) {
         const fs::path p = t.tmp.path / "fifo.iso";
         EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
         return p;
     },
     "cannot map {path}"},
    {"OneByteShort",
     [](IsoTest& t) { return t.write("short.iso", std::vector<std::uint8_t>(34815, 0)); },
     "image too small"},
    {"SeventeenSectorsOfZeros",
     [](IsoTest& t) { return t.write("zeros.iso", std::vector<std::uint8_t>(34816, 0)); },
     "not an ISO 9660 image"},
    {"ZipArchive",
     [](IsoTest& t) {
         // 64 KiB is well above the 34816-byte minimum, so the file is refused for its content and
         // not for its size.
         std::vector<std::uint8_t> zip(64 * 1024, 0);
         const char sig[] = "PK\x03\x04";
         std::copy(sig, sig + 4, zip.begin());
         return t.write("zip.iso", zip);
     },
     "not an ISO 9660 image"},
    {"DescriptorTypeNotPrimary",  // byte 32768
     [](IsoTest& t) {
         auto b = flatSupported();
         // Type 1 is the primary descriptor. The identifier stays intact, so the type byte alone
         // has to cause the refusal.
         b[32768] = 2;
         return t.write("type.iso", b);
     },
     "not an ISO 9660 image"},
    {"StandardIdentifierDamaged",  // bytes 32769..32773
     [](IsoTest& t) {
         auto b = flatSupported();
         // Turns "CD001" into "CD002". Damaging the last character shows that all five are
         // compared.
         b[32773] = '2';
         return t.write("ident.iso", b);
     },
     "not an ISO 9660 image"},
    {"PrimaryDescriptorInSector17",  // only sector 16 is looked at
     [](IsoTest& t) {
         auto b = flatSupported();
         // The copy has to come before the type byte is changed, so that sector 17 holds a valid
         // primary descriptor.
         std::copy(b.begin() + 32768, b.begin() + 34816, b.begin() + 34816);
         b[32768] = 0;  // a boot record first
         return t.write("pvd17.iso", b);
     },
     "not an ISO 9660 image"},
    {"RootExtentLocationPastTheEnd",  // bytes 32926..32929
     [](IsoTest& t) {
         auto b = flatSupported();
         // The root record starts at byte 156 of the descriptor and its location field 2 bytes in:
         // 32768 + 156 + 2 = 32926. Blocks count from 0, so size / 2048 is the first block past
         // the end.
         isofix::putLe32(b, 32926, static_cast<std::uint32_t>(b.size() / 2048));
         return t.write("rootlba.iso", b);
     },
     "corrupt directory tree"},
    {"RootDataLengthPastTheEnd",  // bytes 32934..32937
     [](IsoTest& t) {
         auto b = flatSupported();
         // A length equal to the whole image is too long for any extent that doesn't start at
         // block 0.
         isofix::putLe32(b, 32934, static_cast<std::uint32_t>(b.size()));
         return t.write("rootsize.iso", b);
     },
     "corrupt directory tree"},
    {"ImageCutInsideTheRootDirectory",
     [](IsoTest& t) {
         auto b = flatSupported();
         // Both descriptors survive and 100 bytes of the root remain, so the failure comes from
         // the directory and not from the size check.
         b.resize(18 * 2048 + 100);
         return t.write("cutroot.iso", b);
     },
     "corrupt directory tree"},
    {"LastRecordNameRunsPastTheExtent", [](IsoTest& t) { return cutLastRootRecord(t, 34); },
     "corrupt directory tree"},
    {"LastRecordFieldsRunPastTheExtent", [](IsoTest& t) { return cutLastRootRecord(t, 20); },
     "corrupt directory tree"},
    {"SeventeenLevelsDeep", [](IsoTest& t) { return t.writePlan("deep17.iso", nested(17)); },
     "corrupt directory tree"},
    {"SubdirectoryPointsBackAtTheRoot",
     [](IsoTest& t) {
         Plan s = isofix::supportedDisc();
         s.entries.push_back(link("DATA/UP", ""));
         return t.writePlan("loop-root.iso", s);
     },
     "corrupt directory tree"},
    {"SubdirectoryPointsBackAtAnAncestor",
     [](IsoTest& t) {
         Plan s;
         s.entries.push_back(file("A/B/C/X.TXT", "x"));
         s.entries.push_back(link("A/B/C/BACK", "A"));
         return t.writePlan("loop-ancestor.iso", s);
     },
     "corrupt directory tree"},
    {"ExtentsRepeatedOnEveryLevel",  // no cycle, but 8^16 directory walks if only the depth were bounded
     [](IsoTest& t) {
         Plan s = nested(16);
         std::string parent, child = "D1";
         // Every directory on the chain, the root included, gets seven extra records for its only
         // child directory, making eight ways down per level. Each round links `parent` to `child`
         // and then moves both one level deeper.
         for (int level = 1; level <= 16; ++level) {
             for (int i = 0; i < 7; ++i)
                 s.entries.push_back(
                     link((parent.empty() ? "" : parent + "/") + "R" + std::to_string(i), child));
             parent = child;
             child += "/D" + std::to_string(level + 1);
         }
         return t.writePlan("diamonds.iso", s);
     },
     "corrupt directory tree"},
    {"TwoDirectoriesShareAnExtent",
     [](IsoTest& t) {
         // Neither directory contains the other, so there is no loop; meeting the same extent a
         // second time is enough to be refused.
         Plan s;
         s.entries.push_back(file("A/X.TXT", "x"));
         s.entries.push_back(link("TWIN", "A"));
         return t.writePlan("twin.iso", s);
     },
     "corrupt directory tree"},
    {"MoreRecordsThanTheCap",
     [](IsoTest& t) {
         Plan s;  // "." and ".." of the root count too
         // One record over the limit: were the cap 10, 9 files plus the 2 dot records would make
         // 11.
         for (std::uint32_t i = 0; i < launcher::kIsoMaxRecords - 1; ++i) {
             Entry e;
             e.path = "F" + std::to_string(i);
             s.entries.push_back(e);
         }
         return t.writePlan("records.iso", s);
     },
     "corrupt directory tree"},
    {"DirectoryLargerThanTheCap",  // inside a sparse 4.3 GB image, so only the cap stops it
     [](IsoTest& t) {
         Plan s = isofix::supportedDisc();
         // The claimed root fits inside the image: 36864 + 4294965248 = 4295002112, which is below
         // 4300000000. A bounds check alone would therefore accept it.
         s.imageSize = 4300000000ull;
         s.rootRecordedSize = 0xFFFFF800u;
         return t.writePlan("hugedir.iso", s);
     },
     "corrupt directory tree"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IsoOpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         [](const ::testing::TestParamInfo<OpenFailure>& p) {
                             return p.param.name;
                         });

TEST_F(IsoTest, RecordsUpToTheCapAreRead) {
    Plan s;
    // Two files fewer than the cap leave room for "." and "..", so the count lands exactly on the
    // limit. Those two are counted but do not appear in `files`.
    for (std::uint32_t i = 0; i < launcher::kIsoMaxRecords - 2; ++i) {
        Entry e;
        e.path = "F" + std::to_string(i);
        s.entries.push_back(e);
    }
    IsoImage iso;
    ASSERT_TRUE(iso.open(writePlan("records.iso", s))) << iso.error;
    EXPECT_EQ(iso.files.size(), launcher::kIsoMaxRecords - 2);
}

// The limit counts directories, not path components: the leaf below the sixteenth directory is
// still found.
TEST_F(IsoTest, SixteenLevelsDeepAreRead) {
    IsoImage iso;
    ASSERT_TRUE(iso.open(writePlan("deep16.iso", nested(16)))) << iso.error;
    IsoEntry e;
    EXPECT_TRUE(iso.find("d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/d16/leaf.txt", e));
    ASSERT_TRUE(iso.find("D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/D13/D14/D15/D16", e));
    EXPECT_TRUE(e.dir);
}

TEST_F(IsoTest, LookupsInEveryFormFindTheSameEntry) {
    const isofix::Image img = isofix::layout(isofix::supportedDisc());
    const fs::path p = tmp.path / "disc.iso";
    ASSERT_TRUE(isofix::writeImage(p, img));
    IsoImage iso;
    ASSERT_TRUE(iso.open(p)) << iso.error;
    // The expected position comes from the layout that wrote the image, not from the reader under
    // test.
    const isofix::Placed& cnf = img.placed.at("SYSTEM.CNF");
    for (const char* form : {"SYSTEM.CNF", "cdrom0:\\SYSTEM.CNF;1", "system.cnf", "/SYSTEM.CNF",
                             "CDROM0:SYSTEM.CNF"}) {
        IsoEntry e;
        ASSERT_TRUE(iso.find(form, e)) << form;
        EXPECT_EQ(e.lba, cnf.lba) << form;
        EXPECT_EQ(e.size, cnf.size) << form;
        EXPECT_FALSE(e.dir) << form;
    }
    IsoEntry e;
    ASSERT_TRUE(iso.find("data", e));
    EXPECT_TRUE(e.dir);
    EXPECT_TRUE(iso.find("cdrom0:\\DATA\\README.TXT;1", e));
    EXPECT_FALSE(e.dir);
    EXPECT_FALSE(iso.find("NOPE.BIN", e));
    EXPECT_FALSE(iso.find("", e)) << "the root has no entry";
    EXPECT_FALSE(iso.find("README.TXT", e)) << "only full paths";
}

// Records that do not fit in the rest of a sector start the next one; the
// zero bytes between must not end the walk.
TEST_F(IsoTest, WalkContinuesAfterTheZeroTailOfASector) {
    // Names of equal length keep the arithmetic simple. "F_1000.BIN;1" has 12 characters, so its
    // record takes 33 + 12 bytes plus 1 of padding, 46 in all. After the two 34-byte dot records,
    // 43 of them fit in the first sector and 2 zero bytes remain.
    Plan s;
    for (int i = 0; i < 80; ++i)
        s.entries.push_back(file("F_" + std::to_string(1000 + i) + ".BIN", "x"));
    const isofix::Image img = isofix::layout(s);
    ASSERT_GT(img.placed.at("").size, 2048u) << "the fixture must need two sectors";
    const fs::path p = tmp.path / "two-sectors.iso";
    ASSERT_TRUE(isofix::writeImage(p, img));
    IsoImage iso;
    ASSERT_TRUE(iso.open(p)) << iso.error;
    IsoEntry e;
    for (int i = 0; i < 80; ++i)
        EXPECT_TRUE(iso.find("F_" + std::to_string(1000 + i) + ".BIN", e)) << i;
}

TEST_F(IsoTest, NameIsCutAtTheVersionAndTheLastRecordOfAKeyWins) {
    // `rawName` lets two entries with different plan paths record names that normalize to the same
    // key, while `placed` still lists them separately. The 7 bytes of "second!" against the 5 of
    // "first" also tell which one won.
    Plan s;
    Entry a = file("FIRST", "first");
    a.rawName = "TWICE.BIN;1";
    Entry b = file("SECOND", "second!");
    b.rawName = "twice.bin;2";
    s.entries = {a, b};
    const isofix::Image img = isofix::layout(s);
    IsoImage iso;
    const fs::path p = tmp.path / "twice.iso";
    ASSERT_TRUE(isofix::writeImage(p, img));
    ASSERT_TRUE(iso.open(p)) << iso.error;
    EXPECT_EQ(iso.files.size(), 1u);
    IsoEntry e;
    ASSERT_TRUE(iso.find("TWICE.BIN", e));
    EXPECT_EQ(e.lba, img.placed.at("SECOND").lba);
    EXPECT_EQ(e.size, 7u);
}

// Checks the reader against an independent writer, so an error shared by the fixture writer and
// the reader would not go unnoticed.
TEST_F(IsoTest, ReadsAnImageMadeByXorriso) {
    if (!isofix::xorrisoAvailable()) GTEST_SKIP() << isofix::kXorriso << " is not installed";
    const fs::path src = tmp.path / "src";
    fs::create_directories(src / "DATA" / "SUB");
    // 100000 is not a multiple of 2048, so the size must come from the record and not from a count
    // of sectors.
    const auto exe = isofix::syntheticBootExecutable(100000);
    ASSERT_TRUE(isofix::writeBytes(src / "QXTR_608.17", exe));
    ASSERT_TRUE(isofix::writeText(src / "SYSTEM.CNF", isofix::systemCnf("QXTR_608.17")));
    ASSERT_TRUE(isofix::writeText(src / "DATA" / "SUB" / "MAP.BIN", "map"));
    const fs::path out = tmp.path / "x.iso";
    std::string log;
    ASSERT_TRUE(isofix::makeIsoWithXorriso(src, out, log)) << log;

    IsoImage iso;
    ASSERT_TRUE(iso.open(out)) << iso.error;
    IsoEntry e;
    ASSERT_TRUE(iso.find("cdrom0:\\QXTR_608.17;1", e));
    ASSERT_EQ(e.size, exe.size());
    std::vector<std::uint8_t> got(exe.size());
    EXPECT_TRUE(iso.read(std::uint64_t(e.lba) * 2048, got.size(), got.data()));
    EXPECT_EQ(got, exe);
    ASSERT_TRUE(iso.find("SYSTEM.CNF", e));
    EXPECT_EQ(e.size, isofix::systemCnf("QXTR_608.17").size());
    EXPECT_TRUE(iso.find("data/sub/map.bin", e));
    ASSERT_TRUE(iso.find("DATA/SUB", e));
    EXPECT_TRUE(e.dir);
}

TEST_F(IsoTest, ReadCopiesWhatIsInsideAndZeroesTheRest) {
    Plan s = isofix::ps2Disc("QXTR_608.17");
    std::vector<std::uint8_t> tail(2048);
    // Values run from 1 to 251 and are never zero, so copied bytes can't be mistaken for the zero
    // fill.
    for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<std::uint8_t>(i % 251 + 1);
    Entry t;
    t.path = "TAIL.BIN";
    t.data = tail;
    s.entries.push_back(t);
    const isofix::Image img = isofix::layout(s);
    const fs::path p = tmp.path / "tail.iso";
    ASSERT_TRUE(isofix::writeImage(p, img));
    // The later comparisons take the end of `tail` for the end of the image. This holds only if
    // the file fills the last block completely.
    ASSERT_EQ(std::uint64_t(img.placed.at("TAIL.BIN").lba + 1) * 2048, img.size)
        << "TAIL.BIN must end the image";
    IsoImage iso;
    ASSERT_TRUE(iso.open(p)) << iso.error;
    ASSERT_EQ(iso.length, img.size);

    std::vector<std::uint8_t> buf(100, 0xAA);
    // Of the 100 bytes asked for, 40 lie inside. They are delivered although the result is false,
    // and the other 60 are zeroed over the 0xAA fill.
    EXPECT_FALSE(iso.read(iso.length - 40, buf.size(), buf.data()));
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 40, tail.end() - 40));
    EXPECT_TRUE(std::all_of(buf.begin() + 40, buf.end(), [](std::uint8_t b) { return b == 0; }));

    std::fill(buf.begin(), buf.end(), 0xAA);
    // Ends exactly at the image length, the last position at which a full read succeeds.
    EXPECT_TRUE(iso.read(iso.length - 100, buf.size(), buf.data()));
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), tail.end() - 100));

    std::fill(buf.begin(), buf.end(), 0xAA);
    // Starts past the end, where an unsigned `length - offset` would wrap to a huge count.
    EXPECT_FALSE(iso.read(iso.length + 5000, buf.size(), buf.data()));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(IsoTest, ClosedImageFindsNothingAndReadsZeros) {
    IsoImage iso;
    std::vector<std::uint8_t> buf(16, 0xAA);
    EXPECT_FALSE(iso.read(0, buf.size(), buf.data()));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));

    ASSERT_TRUE(iso.open(write("disc.iso", flatSupported()))) << iso.error;
    EXPECT_FALSE(iso.open(tmp.path / "missing.iso"));  // reopening closes first
    // Saved after the failed reopen, so the comparison below covers a real message and not an
    // empty one.
    const std::string error = iso.error;
    iso.close();
    EXPECT_EQ(iso.error, error) << "close keeps the last error";
    IsoEntry e;
    EXPECT_FALSE(iso.find("SYSTEM.CNF", e));
    std::fill(buf.begin(), buf.end(), 0xAA);
    // This offset held the volume descriptor while the image was open, so leftover access to the
    // old data would show up as nonzero bytes.
    EXPECT_FALSE(iso.read(32768, buf.size(), buf.data()));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));

    // The same object must work again after a failed open and an explicit close.
    ASSERT_TRUE(iso.open(write("disc2.iso", flatSupported()))) << iso.error;
    EXPECT_TRUE(iso.find("SYSTEM.CNF", e));
}

// The file shrinks while the image is open (a download being replaced, a
// failing USB disk): reads report failure and give zeros instead of killing
// the process.
TEST_F(IsoTest, FileTruncatedWhileOpenReadsAsMissing) {
    const isofix::Image img = isofix::layout(isofix::supportedDisc());
    const fs::path p = tmp.path / "shrinks.iso";
    ASSERT_TRUE(isofix::writeImage(p, img));
    IsoImage iso;
    ASSERT_TRUE(iso.open(p)) << iso.error;
    IsoEntry exe;
    ASSERT_TRUE(iso.find("QXTR_608.17", exe));
    // Touching a mapped page that lies wholly past the end of its file raises SIGBUS. The root and
    // DATA occupy blocks 18 and 19, so file data starts at byte 40960 or later; cutting at 40000
    // removes the whole executable, which is why the buffer must be all zero.
    ASSERT_EQ(::truncate(p.c_str(), 40000), 0);
    std::vector<std::uint8_t> buf(exe.size, 0xAA);
    EXPECT_FALSE(iso.read(std::uint64_t(exe.lba) * 2048, buf.size(), buf.data()));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
