// A private font world for the text tests and benchmarks: a temporary folder
// of links to chosen system font files and a fontconfig configuration that
// lists only that folder (FONTCONFIG_FILE), so each role's fallback is
// reached on purpose rather than by whatever the machine has installed.
#pragma once

#include "tests/support/test_files.h"
#include "text/fonts.h"
#include "text/fonts_internal.h"

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

namespace fontworld {

inline constexpr const char* interRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline constexpr const char* interSemiBold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
inline constexpr const char* cantarellRegular =
    "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
inline constexpr const char* cantarellBold =
    "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";
inline constexpr const char* dejavuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* dejavuSansBold =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* dejavuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* dejavuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline constexpr const char* notoSansDisplay =
    "/usr/share/fonts/truetype/noto/NotoSansDisplay-Regular.ttf";
inline constexpr const char* notoSansMono =
    "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf";
inline constexpr const char* notoSymbols2 =
    "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf";

// Owns the folder and the FONTCONFIG_FILE setting; the fonts are shut down
// and fontconfig forgotten on destruction.
class FontWorld {
public:
    explicit FontWorld(std::initializer_list<const char*> files)
        : FontWorld(std::vector<const char*>(files)) {}
    explicit FontWorld(const std::vector<const char*>& files)
        : dir("fonts"), env({"FONTCONFIG_FILE", "PCT_BRAND_FONT"}) {
        const std::filesystem::path fonts = dir.path / "fonts";
        std::error_code ec;
        std::filesystem::create_directories(fonts, ec);
        for (const char* f : files)
            std::filesystem::create_symlink(f, fonts / std::filesystem::path(f).filename(), ec);
        const std::string conf = "<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                 "<fontconfig>\n  <dir>" +
                                 fonts.string() + "</dir>\n  <cachedir>" +
                                 (dir.path / "cache").string() + "</cachedir>\n</fontconfig>\n";
        testfiles::writeText(dir.path / "fonts.conf", conf);
        ::setenv("FONTCONFIG_FILE", (dir.path / "fonts.conf").c_str(), 1);
        ::unsetenv("PCT_BRAND_FONT");
        text::resetFontsForTest();
    }
    ~FontWorld() { text::resetFontsForTest(); }
    FontWorld(const FontWorld&) = delete;
    FontWorld& operator=(const FontWorld&) = delete;

    // Starts the fonts; `error` keeps the failure text.
    bool start() { return text::initFonts(error); }

    std::filesystem::path path() const { return dir.path; }
    std::string error;

private:
    testfiles::TempDir dir;
    testfiles::EnvGuard env;
};

// The family and style of a role's face.
inline std::string roleFamily(text::FontRole role, int which = 0) {
    const text::RoleFaces& row = text::roleFaces[static_cast<int>(role)];
    const int face = which == 0 ? row.primary : which == 1 ? row.fallback1 : row.fallback2;
    return text::faceFamily(face);
}

}  // namespace fontworld
