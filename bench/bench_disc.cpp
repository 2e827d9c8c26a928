// The disc check on a full-size image, and SHA-1 throughput beside OpenSSL's
// and coreutils' on the same bytes.
//
// The image is a 4.3 GB sparse file in a temporary folder: the volume
// descriptor, the directories, SYSTEM.CNF and a 3 MB boot executable are real
// bytes, the rest is a hole. "Cold" drops the file from the page cache before
// each check (the host may still cache the virtual disk).
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/disc.h"
#include "launcher/sha1.h"
#include "launcher/sha1_internal.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kImageSize = 4300000000ull;
constexpr std::size_t kHashBytes = 64u * 1024 * 1024;

testfiles::TempDir& scratch() {
    static testfiles::TempDir dir;
    return dir;
}

void syncFile(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // clean pages are what POSIX_FADV_DONTNEED can drop
    ::close(fd);
}

const fs::path& bigImage() {
    static const fs::path path = [] {
        const fs::path p = scratch().path / "harbor bay tales.iso";
        isofix::Plan plan = isofix::supportedDisc();
        plan.imageSize = kImageSize;
        if (!isofix::writeImage(p, isofix::layout(plan))) return fs::path();
        syncFile(p);
        return p;
    }();
    return path;
}

const std::vector<std::uint8_t>& hashInput() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> v(kHashBytes);
        std::mt19937_64 rng(1);
        for (std::size_t i = 0; i < v.size(); i += 8) {
            const std::uint64_t r = rng();
            for (int j = 0; j < 8; ++j)
                v[i + std::size_t(j)] = static_cast<std::uint8_t>(r >> (8 * j));
        }
        return v;
    }();
    return bytes;
}

const fs::path& hashFile() {
    static const fs::path path = [] {
        const fs::path p = scratch().path / "hash-input.bin";
        if (!isofix::writeBytes(p, hashInput())) return fs::path();
        return p;
    }();
    return path;
}

void dropFromCache(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void BM_CheckIsoWarm(benchmark::State& state) {
    const fs::path& p = bigImage();
    if (p.empty()) return state.SkipWithError("cannot write the image");
    launcher::DiscCheck d = launcher::checkIso(p);  // fills the page cache
    for (auto _ : state) {
        d = launcher::checkIso(p);
        benchmark::DoNotOptimize(d);
    }
    state.SetLabel(d.code);
}
BENCHMARK(BM_CheckIsoWarm)->Unit(benchmark::kMillisecond);

void BM_CheckIsoCold(benchmark::State& state) {
    const fs::path& p = bigImage();
    if (p.empty()) return state.SkipWithError("cannot write the image");
    launcher::DiscCheck d;
    for (auto _ : state) {
        state.PauseTiming();
        dropFromCache(p);
        state.ResumeTiming();
        d = launcher::checkIso(p);
        benchmark::DoNotOptimize(d);
    }
    state.SetLabel(d.code);
}
BENCHMARK(BM_CheckIsoCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha1Hex64MB(benchmark::State& state) {
    const auto engine = static_cast<launcher::Sha1Engine>(state.range(0));
    if (!launcher::sha1EngineAvailable(engine))
        return state.SkipWithError("engine not available on this CPU");
    const std::vector<std::uint8_t>& in = hashInput();
    for (auto _ : state) {
        launcher::Sha1Context ctx;
        launcher::sha1Init(ctx, engine);
        launcher::sha1Update(ctx, in.data(), in.size());
        std::string hex = launcher::sha1FinalHex(ctx);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
    state.SetLabel(engine == launcher::Sha1Engine::Portable ? "portable" : "sha extensions");
}
BENCHMARK(BM_Sha1Hex64MB)
    ->Arg(int(launcher::Sha1Engine::ShaExtensions))
    ->Arg(int(launcher::Sha1Engine::Portable))
    ->Unit(benchmark::kMillisecond);

// The same 64 MB from a file through pread, as the disc check reads.
void BM_Sha1HexFile64MB(benchmark::State& state) {
    const fs::path& p = hashFile();
    const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return state.SkipWithError("cannot write the input file");
    for (auto _ : state) {
        std::string hex, error;
        if (!launcher::sha1HexFileRegion(fd, 0, kHashBytes, hex, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(hex);
    }
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kHashBytes));
}
BENCHMARK(BM_Sha1HexFile64MB)->Unit(benchmark::kMillisecond);

// Whole child processes on the same file, start-up included.
void runTool(benchmark::State& state, std::vector<std::string> argv) {
    if (::access(argv[0].c_str(), X_OK) != 0)
        return state.SkipWithError((argv[0] + " is not installed").c_str());
    const fs::path& p = hashFile();
    if (p.empty()) return state.SkipWithError("cannot write the input file");
    argv.push_back(p.string());
    for (auto _ : state)
        if (isofix::runProgram(argv, "/dev/null") != 0)
            state.SkipWithError((argv[0] + " failed").c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kHashBytes));
}

void BM_OpensslDgstSha1_64MB(benchmark::State& state) {
    runTool(state, {"/usr/bin/openssl", "dgst", "-sha1"});
}
BENCHMARK(BM_OpensslDgstSha1_64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha1sum64MB(benchmark::State& state) {
    runTool(state, {"/usr/bin/sha1sum"});
}
BENCHMARK(BM_Sha1sum64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The block function alone, on a buffer that stays in the L1 cache, beside
// `openssl speed` on the same buffer size (no process start-up or file reads
// on either side).
void BM_Sha1Hex16KB(benchmark::State& state) {
    const std::vector<std::uint8_t>& in = hashInput();
    for (auto _ : state) {
        std::string hex = launcher::sha1Hex(in.data(), 16384);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 16384);
}
BENCHMARK(BM_Sha1Hex16KB);

void BM_OpensslSpeedSha1_16KB(benchmark::State& state) {
    const std::string openssl = "/usr/bin/openssl";
    if (::access(openssl.c_str(), X_OK) != 0)
        return state.SkipWithError("openssl is not installed");
    const fs::path out = scratch().path / "speed.txt";
    double kiloBytesPerSecond = 0;  // openssl's "k" is 1000 bytes
    for (auto _ : state) {
        if (isofix::runProgram(
                {openssl, "speed", "-evp", "sha1", "-bytes", "16384", "-seconds", "2"}, out) != 0)
            return state.SkipWithError("openssl speed failed");
    }
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("sha1 ", 0) == 0)
            kiloBytesPerSecond = std::atof(line.substr(line.find_last_of(' ') + 1).c_str());
    state.counters["openssl_bytes_per_second"] = benchmark::Counter(
        kiloBytesPerSecond * 1000, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_OpensslSpeedSha1_16KB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
