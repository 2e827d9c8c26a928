// Disc identification: is a picked file the user's image of the one supported
// release (USA, QXTR-60817), and if not, why not, in one English sentence
// the setup screens show as it is. Also the search for likely images.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct DiscCheck {
    bool ok = false;
    std::string
        code;  // "ok", "not_found", "not_iso", "not_ps2", "other_release", "unsupported_build"
    std::string message;   // the display name when ok, else the reason (no final full stop)
    std::string bootFile;  // boot file name as SYSTEM.CNF writes it; empty when none was read

    DiscCheck() = default;
    // A failing verdict.
    DiscCheck(std::string verdictCode, std::string reason, std::string boot);
};

// Never fails: every problem is a verdict.
DiscCheck checkIso(const std::filesystem::path& path);

// True when `path` is a regular file that the disc check takes for a disc
// image of some kind, so that writing over it would destroy a disc: one of
// the other image kinds it tells apart by extension, or a file holding an
// ISO 9660 volume descriptor (holdsIsoVolumeDescriptor).
bool isDiscImage(const std::filesystem::path& path);

// The boot file name of a SYSTEM.CNF text ("BOOT2 = cdrom0:\QXTR_608.17;1"
// gives "QXTR_608.17"); empty when there is none.
std::string parseBootFile(const char* text, std::size_t length);

// What a known other release is, by its upper-cased boot file name; empty
// for any other name.
std::string_view otherReleaseName(std::string_view upperBootFile);

// The SHA-1 of the supported boot executable this build accepts, and whether
// it is a real one: the placeholder build accepts no disc at all. The digest
// is defined in launcher/boot_digest.cpp, linked as its own library.
std::string_view expectedBootSha1();
bool bootDigestConfigured();

// Plausible images in the install folder, its build folder and the user's
// Downloads, Desktop and Documents folders; names with the title first.
std::vector<std::filesystem::path> findIsoCandidates(const std::filesystem::path& installDir);

// Appends `path` when it is an .iso regular file of plausible size not yet listed.
void addIsoCandidate(std::vector<std::filesystem::path>& list, const std::filesystem::path& path);

// True when a's file name carries the game's title and b's does not.
bool titleFirst(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace launcher
