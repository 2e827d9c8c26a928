/*
 * Checks the launcher's SHA-1 code against fixed vectors, against itself when the same bytes are
 * fed in different pieces, and against an outside implementation. The parameterised tests run once
 * per engine and drive a Sha1Context in the order init, update, final, either through digestWith
 * or by hand. The file-region tests write random bytes to a temporary file, keep a copy in memory
 * and compare the two digests, so they lean on the in-memory digest that the other tests check.
 */
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/sha1.h"
#include "launcher/sha1_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using launcher::Sha1Context;
using launcher::Sha1Engine;

namespace {

// The result becomes the last part of each parameterised test's name. GoogleTest accepts only
// unique names of letters, digits and underscores there, so a new engine in the list needs its own
// case: "?" would be rejected.
const char* engineName(Sha1Engine e) {
    switch (e) {
    case Sha1Engine::Best: return "Best";
    case Sha1Engine::Portable: return "Portable";
    case Sha1Engine::ShaExtensions: return "ShaExtensions";
    }
    return "?";
}

std::string digestWith(Sha1Engine engine, const void* data, std::size_t n) {
    Sha1Context ctx;
    launcher::sha1Init(ctx, engine);
    launcher::sha1Update(ctx, data, n);
    return launcher::sha1FinalHex(ctx);
}

// The same n and seed give the same bytes, which lets a failure be replayed. With n at 0 the
// vector is empty and its data() may be null, so the zero-length cases may hand the engine a null
// pointer with a count of 0.
std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

class Sha1EngineTest : public ::testing::TestWithParam<Sha1Engine> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so an engine this CPU cannot execute
        // is reported as skipped and never reaches its instructions.
        if (!launcher::sha1EngineAvailable(GetParam()))
            GTEST_SKIP() << "CPU lacks the SHA extensions";
    }
};

struct Vector {
    std::string message;
    const char* digest;
};

TEST_P(Sha1EngineTest, StandardVectors) {
    // The lengths exercise the padding, which needs 9 bytes after the message. The 56-byte message
    // needs 65 and spills into a second block; the 112-byte one leaves 48 in its last block and
    // fits. A million bytes is exactly 15625 blocks of 64, so the padding gets a block to itself.
    const Vector vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(digestWith(GetParam(), v.message.data(), v.message.size()), v.digest)
            << "message of " << v.message.size() << " bytes";
}

// Every split of a message into two updates, and byte-by-byte feeding, must
// give the one-shot digest: the partial-block buffer is where bugs hide.
TEST_P(Sha1EngineTest, IncrementalUpdatesMatchOneShot) {
    const std::vector<std::uint8_t> msg = randomBytes(300, 7);
    // The reference comes from the portable engine whatever the parameter is, so this also
    // compares the engines with each other.
    const std::string whole = digestWith(Sha1Engine::Portable, msg.data(), msg.size());
    // Both ends are included, so one of the updates is empty at 0 and at 300. At split 70 the
    // first update leaves 6 bytes of an unfinished block, which the second must complete with 58
    // of its own.
    for (std::size_t split = 0; split <= msg.size(); ++split) {
        Sha1Context ctx;
        launcher::sha1Init(ctx, GetParam());
        launcher::sha1Update(ctx, msg.data(), split);
        launcher::sha1Update(ctx, msg.data() + split, msg.size() - split);
        ASSERT_EQ(launcher::sha1FinalHex(ctx), whole) << "split at " << split;
    }
    Sha1Context ctx;
    launcher::sha1Init(ctx, GetParam());
    for (std::uint8_t b : msg) launcher::sha1Update(ctx, &b, 1);
    EXPECT_EQ(launcher::sha1FinalHex(ctx), whole);
}

// Random inputs of many lengths against Python's hashlib (Debian's own
// interpreter, not whatever python3 comes first on PATH).
TEST_P(Sha1EngineTest, MatchesPythonHashlibOnRandomInputs) {
    const char* python = "/usr/bin/python3";
    if (::access(python, X_OK) != 0) GTEST_SKIP() << python << " is not installed";
    testfiles::TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    std::vector<std::size_t> lengths;
    // 0 to 200 covers every remainder modulo the 64-byte block at least three times.
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 447u, 448u, 449u, 511u, 512u, 513u, 1000u, 4095u, 4096u,
                          4097u, 65535u, 65536u + 17, (1u << 20) + 3, 5u * 1000 * 1000})
        lengths.push_back(n);
    std::random_device rd;
    // Fresh on each run. The failure message prints seed + i, the exact value to give randomBytes
    // together with the length.
    const std::uint64_t seed = (std::uint64_t(rd()) << 32) | rd();
    // One interpreter handles all the files and prints a digest per argument in order, so output
    // line i belongs to input i.
    std::vector<std::string> argv = {python, "-c",
                                     "import hashlib, sys\n"
                                     "for p in sys.argv[1:]:\n"
                                     "    print(hashlib.sha1(open(p, 'rb').read()).hexdigest())\n"};
    std::vector<std::vector<std::uint8_t>> inputs;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        inputs.push_back(randomBytes(lengths[i], seed + i));
        const fs::path p = tmp.path / ("in" + std::to_string(i));
        ASSERT_TRUE(isofix::writeBytes(p, inputs.back()));
        argv.push_back(p.string());
    }
    const fs::path out = tmp.path / "digests.txt";
    ASSERT_EQ(isofix::runProgram(argv, out), 0);
    std::ifstream in(out);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string expected;
        ASSERT_TRUE(std::getline(in, expected)) << "python printed too few lines";
        EXPECT_EQ(digestWith(GetParam(), inputs[i].data(), inputs[i].size()), expected)
            << lengths[i] << " bytes, seed " << seed + i;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Sha1EngineTest,
                         ::testing::Values(Sha1Engine::Best, Sha1Engine::Portable,
                                           Sha1Engine::ShaExtensions),
                         [](const ::testing::TestParamInfo<Sha1Engine>& p) {
                             return engineName(p.param);
                         });

// The run-time detection must agree with what the kernel reports, so that on
// this machine (which has the extensions) the fast path really runs.
TEST(Sha1, DetectsShaExtensionsAsTheKernelReports) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    bool flagsSeen = false, shaNi = false;
    while (std::getline(cpuinfo, line)) {
        // rfind with position 0 matches only at the start of the line. The first such line, that
        // of one processor, decides.
        if (line.rfind("flags", 0) != 0) continue;
        flagsSeen = true;
        std::istringstream words(line);
        std::string w;
        while (words >> w) shaNi = shaNi || w == "sha_ni";
        break;
    }
    if (!flagsSeen) GTEST_SKIP() << "no x86 flags line in /proc/cpuinfo";
    EXPECT_EQ(launcher::sha1EngineAvailable(Sha1Engine::ShaExtensions), shaNi);
    Sha1Context ctx;
    launcher::sha1Init(ctx, Sha1Engine::Best);
    // After sha1Init the context holds the engine actually chosen, not Best.
    EXPECT_EQ(ctx.engine, shaNi ? Sha1Engine::ShaExtensions : Sha1Engine::Portable);
}

TEST(Sha1, HexIsLowerCaseFortyDigits) {
    const std::string hex = launcher::sha1Hex("abc", 3);
    ASSERT_EQ(hex.size(), 40u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

class Sha1FileRegionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        // 5243003 bytes: 20 chunks of 256 KiB and 123 bytes over, so a whole-file read ends in a
        // partial chunk.
        bytes = randomBytes(5 * 1024 * 1024 + 123, 42);
        file = tmp.path / "data.bin";
        ASSERT_TRUE(isofix::writeBytes(file, bytes));
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, and then fd may still be -1.
        if (fd >= 0) ::close(fd);
    }
    testfiles::TempDir tmp;
    std::vector<std::uint8_t> bytes;
    fs::path file;
    int fd = -1;
};

TEST_F(Sha1FileRegionTest, RegionsMatchTheBytesInMemory) {
    struct Region {
        std::uint64_t offset, count;
    };
    // The third region starts at 262143 and ends before 524289: one byte, a full chunk, then one
    // byte more.
    const std::uint64_t chunk = 256 * 1024;
    const Region regions[] = {
        {0, bytes.size()},         // whole file, many chunks and a partial one
        {7, 3 * 1024 * 1024 + 1},  // unaligned start and length
        {chunk - 1, chunk + 2},    // straddles a chunk boundary
        {bytes.size() - 10, 10},   // ends exactly at the end of the file
        {bytes.size(), 0},         // nothing
    };
    for (const Region& r : regions) {
        std::string hex, error;
        ASSERT_TRUE(launcher::sha1HexFileRegion(fd, r.offset, r.count, hex, error)) << error;
        EXPECT_EQ(hex, launcher::sha1Hex(bytes.data() + r.offset, r.count))
            << "offset " << r.offset << " count " << r.count;
    }
    // pread leaves the file position alone.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
}

TEST_F(Sha1FileRegionTest, RegionPastTheEndFails) {
    // The preset text shows that a failed call leaves hex alone.
    std::string hex = "untouched", error;
    // Five of the six bytes exist, so a short read must count as a failure. The error has to give
    // the file's real size.
    EXPECT_FALSE(launcher::sha1HexFileRegion(fd, bytes.size() - 5, 6, hex, error));
    EXPECT_EQ(hex, "untouched");
    EXPECT_NE(error.find("ends at byte " + std::to_string(bytes.size())), std::string::npos)
        << error;
}

// A file that shrinks between opening and reading gives a failure, not a
// crash and not a digest of made-up bytes.
TEST_F(Sha1FileRegionTest, FileTruncatedAfterOpeningFails) {
    // Truncating by path changes the file that fd already has open: the first MiB still reads,
    // then the end comes early.
    ASSERT_EQ(::truncate(file.c_str(), 1024 * 1024), 0);
    std::string hex, error;
    EXPECT_FALSE(launcher::sha1HexFileRegion(fd, 0, bytes.size(), hex, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Sha1FileRegionTest, BadDescriptorFails) {
    std::string hex, error;
    EXPECT_FALSE(launcher::sha1HexFileRegion(-1, 0, 10, hex, error));
    EXPECT_NE(error.find("read failed at byte 0"), std::string::npos) << error;
}

}  // namespace
