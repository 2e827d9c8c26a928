/*
 * Decides whether a picked file is an image of the one supported disc, and gathers likely images
 * for the user to choose from. A check goes from cheap to costly: file type, extension, ISO
 * structure, the boot name in SYSTEM.CNF, and last the SHA-1 of the boot executable. The first
 * step that fails returns its verdict, and the accepting one comes only after the digest has
 * matched. The search looks at names, file types and sizes alone, so what it lists still has to
 * pass checkIso. No state is kept between calls.
 */
#include "launcher/disc.h"

#include "launcher/iso.h"
#include "launcher/sha1.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The default of the build setting. A real boot executable hashing to it
// would be a SHA-1 preimage, yet a placeholder build still refuses it, so
// nothing is ever accepted until the real digest is supplied.
constexpr std::string_view kPlaceholderSha1 = "0000000000000000000000000000000000000000";

constexpr std::string_view kBootName = "QXTR_608.17";
constexpr const char* kDisplayName = "CRN: Harbor Bay Tales - USA (QXTR-60817) v1.01";
// 64 bits wide, so that a sector number times it can pass 4 GiB without wrapping: sector 2097152
// already starts at byte 4294967296.
constexpr std::uint64_t kSector = 2048;
// A longer SYSTEM.CNF is not read at all, rather than cut short. checkIso sizes its stack buffer
// by the same constant, so a text of any accepted size fits.
constexpr std::uint32_t kMaxSystemCnf = 4095;
// Both bounds are inclusive and apply to the search only: checkIso judges a picked file of any
// size.
constexpr std::uintmax_t kMinCandidateSize = 536870912ull;   // 512 MiB
constexpr std::uintmax_t kMaxCandidateSize = 9663676416ull;  // 9 GiB

// Changes A to Z alone and asks no locale, so the other bytes of a UTF-8 name stay as they are.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

DiscCheck supportedDisc(const std::string& boot) {
    DiscCheck d;
    d.ok = true;
    d.code = "ok";
    d.message = kDisplayName;
    d.bootFile = boot;
    return d;
}

// The verdict for other image kinds, told apart by extension alone.
bool otherFormat(const std::string& ext, DiscCheck& verdict) {
    // Entries need their dot and lower case: callers pass the extension that way and the
    // comparison is exact.
    static constexpr const char* kRaw[] = {".bin", ".cue", ".img", ".mdf", ".nrg"};
    static constexpr const char* kCompressed[] = {".cso", ".zso"};
    static constexpr const char* kArchives[] = {".zip", ".7z", ".rar", ".gz"};
    auto in = [&ext](const auto& list) {
        return std::any_of(std::begin(list), std::end(list),
                           [&ext](const char* e) { return ext == e; });
    };
    std::string message;
    if (in(kRaw)) {
        message = "this is a " + ext +
                  " image; the game reads .iso files only. Convert it to .iso first (for a PS2 DVD "
                  "the .bin "
                  "is usually an ISO already: try renaming it to .iso)";
    } else if (ext == ".chd") {
        message = "this is a .chd; the game reads .iso files only. Convert it with chdman: chdman "
                  "extractdvd -i "
                  "game.chd -o game.iso";
    } else if (in(kCompressed)) {
        message = "this is a compressed " + ext +
                  "; the game reads .iso files only. Decompress it first (maxcso --decompress)";
    } else if (in(kArchives)) {
        message =
            "this is an archive; extract the .iso from it first (7-Zip can open all of these)";
    } else {
        return false;
    }
    verdict = DiscCheck("not_iso", message, std::string());
    return true;
}

// Calls `visit` with the path of every entry of `dir` that can be listed; a
// folder that cannot be listed gives nothing.
template <class Visit>
void forEachEntry(const fs::path& dir, Visit&& visit) {
    // The error_code overloads report a failure instead of throwing. One in the middle of a walk
    // ends it, and the entries visited before it still count.
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    const fs::directory_iterator end;
    while (!ec && it != end) {
        const fs::path entry = it->path();
        visit(entry);
        it.increment(ec);
    }
}

bool hasTitle(const fs::path& p) {
    return lowerAscii(p.filename().string()).find("harbor bay tales") != std::string::npos;
}

}  // namespace

DiscCheck::DiscCheck(std::string verdictCode, std::string reason, std::string boot)
    : ok(false), code(std::move(verdictCode)), message(std::move(reason)),
      bootFile(std::move(boot)) {}

bool bootDigestConfigured() {
    return expectedBootSha1() != kPlaceholderSha1;
}

std::string_view otherReleaseName(std::string_view upperBootFile) {
    struct Release {
        std::string_view boot;
        std::string_view description;
    };
    static constexpr Release kReleases[] = {
        {"QXTR_705.44",
         "Palm Coast Tales (USA), not Harbor Bay Tales (the PCT port is its own project)"},
        {"QXTE_519.03", "the European release of Palm Coast Tales"},
        {"QXTE_388.61", "the European release of Harbor Bay Tales"},
    };
    // Each name in the table has 11 characters, so another length cannot match; a new row of a
    // different length would need this test changed. The view returned points at static text and
    // stays valid after the call.
    if (upperBootFile.size() != 11) return {};
    for (const Release& r : kReleases)
        if (r.boot == upperBootFile) return r.description;
    return {};
}

std::string parseBootFile(const char* text, std::size_t length) {
    if (length < 5) return {};
    const std::string_view t(text, length);
    const std::size_t key = t.find("BOOT2");
    if (key == std::string_view::npos) return {};
    // In "BOOT2 = cdrom0:\QXTR_608.17;1" the first separator is the colon at offset 14. The loop
    // steps over it and the backslash to offset 16, and the semicolon at 27 ends the name, which
    // gives 11 characters.
    std::size_t start = t.find_first_of("\\:", key);
    if (start == std::string_view::npos) return {};
    while (start + 1 < length && (t[start] == '\\' || t[start] == ':')) ++start;
    std::size_t end = t.find_first_of("\n\r ;", start);
    if (end == std::string_view::npos) end = length;
    return std::string(t.substr(start, end - start));
}

DiscCheck checkIso(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return DiscCheck("not_found", "file not found: " + path.string(), "");

    DiscCheck verdict;
    if (otherFormat(lowerAscii(path.filename().extension().string()), verdict)) return verdict;

    IsoImage iso;  // closed again when it goes out of scope
    if (!iso.open(path))
        return DiscCheck("not_iso", "not a readable ISO image (" + iso.error + ")", "");

    std::string boot;
    IsoEntry cnf;
    // A missing entry, a folder, a file over the limit, a failed read and a text without a boot
    // name all leave `boot` empty and share the verdict below.
    if (iso.find("SYSTEM.CNF", cnf) && !cnf.dir && cnf.size <= kMaxSystemCnf) {
        char text[kMaxSystemCnf];
        if (iso.read(cnf.lba * kSector, cnf.size, text)) boot = parseBootFile(text, cnf.size);
    }
    if (boot.empty()) return DiscCheck("not_ps2", "not a PS2 game disc (no SYSTEM.CNF)", "");

    // Compared in upper case, so a SYSTEM.CNF that writes qxtr_608.17 passes too; the messages and
    // the verdict keep the disc's own spelling.
    const std::string upper = upperAscii(boot);
    if (upper != kBootName) {
        std::string_view description = otherReleaseName(upper);
        if (description.empty()) description = "another game";
        return DiscCheck("other_release",
                         "this disc is " + std::string(description) + " (" + boot +
                             "). Only CRN: Harbor Bay Tales for the USA (QXTR-60817) is supported",
                         boot);
    }

    IsoEntry exe;
    if (!iso.find(kBootName, exe) || exe.dir)
        return DiscCheck("not_ps2",
                         std::string(kBootName) + " is missing from the image (a damaged copy?)",
                         boot);

    // The record may claim up to 4 GiB - 1 bytes beyond the end of a
    // truncated or damaged image. Such a disc is never the supported one, and
    // hashing the missing part as zeros would stall the UI for seconds: the
    // digest shown is that of the bytes the image really holds.
    const std::uint64_t start = exe.lba * kSector;
    // With lba 400 the file starts at byte 819200. In an image of 1000000 bytes a record of 300000
    // would end at 1119200, so `complete` is false and only the 180800 bytes present are hashed. A
    // start at or past the end gives 0 instead of an unsigned wrap-around.
    const bool complete = start + exe.size <= iso.length;
    const std::uint64_t present =
        complete ? exe.size : (start < iso.length ? iso.length - start : 0);
    std::string digest;
    std::string readError;
    if (!sha1HexFileRegion(iso.fd, start, present, digest, readError))
        return DiscCheck("not_iso", "not a readable ISO image (cannot read " + path.string() + ")",
                         boot);

    if (complete && bootDigestConfigured() && digest == expectedBootSha1())
        return supportedDisc(boot);
    return DiscCheck("unsupported_build",
                     "an unsupported build of the game's executable (sha1 " + digest +
                         "): a modified or damaged copy?",
                     boot);
}

// The extension decides first, so a .zip counts without being opened, whatever it holds. No list
// has .iso, so such a file is judged by its content.
bool isDiscImage(const fs::path& path) {
    if (!platform::isRegularFile(path)) return false;
    DiscCheck ignored;
    return otherFormat(lowerAscii(path.filename().extension().string()), ignored) ||
           holdsIsoVolumeDescriptor(path);
}

void addIsoCandidate(std::vector<fs::path>& list, const fs::path& path) {
    if (lowerAscii(path.extension().string()) != ".iso") return;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size < kMinCandidateSize || size > kMaxCandidateSize) return;
    // Paths are compared as written, without asking the file system: this catches one path met
    // twice, not two spellings of one file.
    if (std::find(list.begin(), list.end(), path) != list.end()) return;
    list.push_back(path);
}

bool titleFirst(const fs::path& a, const fs::path& b) {
    return hasTitle(a) && !hasTitle(b);
}

std::vector<fs::path> findIsoCandidates(const fs::path& installDir) {
    std::vector<fs::path> folders = {installDir, installDir / "build"};
    static constexpr const char* kUserDirs[][2] = {{"XDG_DOWNLOAD_DIR", "Downloads"},
                                                   {"XDG_DESKTOP_DIR", "Desktop"},
                                                   {"XDG_DOCUMENTS_DIR", "Documents"}};
    for (const auto& d : kUserDirs) {
        fs::path p = platform::xdgUserDir(d[0], d[1]);
        if (!p.empty()) folders.push_back(std::move(p));
    }

    std::vector<fs::path> list;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Subfolders of the install folder hold the port's own files, not discs.
        const bool enterSubfolders = i != 0;
        // Goes one level down at most, since the inner walk hands its entries to addIsoCandidate,
        // which drops folders. The build folder is still searched, being listed in `folders`
        // itself.
        forEachEntry(folders[i], [&](const fs::path& entry) {
            std::error_code ec;
            if (enterSubfolders && fs::is_directory(entry, ec))
                forEachEntry(entry,
                             [&list](const fs::path& inner) { addIsoCandidate(list, inner); });
            else
                addIsoCandidate(list, entry);
        });
    }
    // Stable, so the order of finding holds within each group: a.iso, Harbor Bay Tales.iso, b.iso
    // becomes Harbor Bay Tales.iso, a.iso, b.iso.
    std::stable_sort(list.begin(), list.end(), titleFirst);
    return list;
}

}  // namespace launcher
