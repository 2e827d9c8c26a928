// launcher.ini, the launcher's lines of hbt.ini, the disc state and the
// start-up reload.
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <cerrno>
#include <string_view>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The first seven characters of the checked-out commit, or less when unknown.
std::string gitCommit(const fs::path& installDir) {
    // HEAD holds either a commit or a line such as "ref: refs/heads/main", which is followed once,
    // to .git/refs/heads/main. The text is returned whole; reload() cuts it to seven characters.
    const fs::path git = installDir / ".git";
    std::string head = trim(readFile(git / "HEAD"));
    if (head.size() >= 4 && head.compare(0, 4, "ref:") == 0) {
        head = trim(readFile(git / fs::path(trim(std::string_view(head).substr(4)))));
    }
    return head;
}

// The notice for an iso= line that could not be written, with its reason.
std::string hbtIniNotice(const platform::FileFailure& why) {
    // Faults with a meaning of their own are answered first; None and System leave this switch and
    // let errnum decide below.
    switch (why.fault) {
    case platform::FileFault::Folder:
        return "Could not write build/hbt.ini: a folder is in its place.";
    case platform::FileFault::NotRegular:
        return "Could not write build/hbt.ini: something that is not a file (a pipe or a device) "
               "is in its place.";
    case platform::FileFault::TooLarge:
        return "Could not write build/hbt.ini: it is larger than 16 MiB, too large for a settings "
               "file.";
    case platform::FileFault::None:
    case platform::FileFault::System: break;
    }
    switch (why.errnum) {
    case EROFS: return "Could not write build/hbt.ini: the drive is read-only.";
    case EACCES:
    case EPERM: return "Could not write build/hbt.ini: the folder may not be written to.";
    case ENOSPC:
    case EDQUOT: return "Could not write build/hbt.ini: the drive is full.";
    case ENOTDIR: return "Could not write build/hbt.ini: a file is in the build folder's place.";
    default: break;
    }
    return "Could not write build/hbt.ini (" + platform::errnoText(why.errnum) + ").";
}

}  // namespace

// Fills the model from the disk in an order that matters: settings, the remembered disc, a search
// when that disc is absent or bad, then the PC check. A finished install calls it again, so it may
// run more than once.
void App::reload() {
    std::string missing;
    for (std::size_t i = 0; i < kRequiredScripts; ++i) {
        if (platform::isRegularFile(installDir / "tools" / toolScripts[i])) continue;
        if (!missing.empty()) missing += ", ";
        missing += toolScripts[i];
    }
    if (!missing.empty()) {
        setupError =
            "The launcher's scripts are missing from tools/ (" + missing +
            "), so nothing can be checked. Download the release again. If you made this release "
            "yourself, its scripts are older than the launcher: tools/release.py packages the last "
            "commit - commit first, or make it with --worktree.";
    }

    version = trim(readFile(installDir / "VERSION"));
    const std::string commit = gitCommit(installDir);
    // Fewer than seven characters count as no commit, so the cuts below yield exactly seven.
    // VERSION "1.2" with commit 0123456789 gives "1.2 (0123456)", without VERSION "git 0123456",
    // and with neither "development".
    if (commit.size() < 7) {
        if (version.empty()) version = "development";
    } else if (version.empty()) {
        version = "git " + commit.substr(0, 7);
    } else {
        version += " (" + commit.substr(0, 7) + ")";
    }

    loadSettings();

    // Passing false keeps the verdict even when the remembered file fails its check, so its path
    // and the reason remain if the search finds nothing better.
    if (const fs::path iso = rememberedIso(); !iso.empty()) setIso(iso, false);
    if (!disc.ok) findIso();

    bool ok = false;
    Json cached = Json::parse(readFile(buildDir / "launcher_state.json"), &ok);
    if (ok && cached.type == Json::Type::Object && !textOf(cached["next"]).empty()) {
        doctor = std::move(cached);
        doctorDone = true;
        doctorFromCache = true;
    }
    runDoctor();
}

// The last iso= line wins, even an empty one, which then means no remembered disc. The key must
// start the line, with no blank before the equals sign.
fs::path App::rememberedIso() const {
    std::string iso;
    bool found = false;
    const std::string ini = readSettingsText(buildDir / "hbt.ini");
    for (std::string_view line : platform::splitLines(ini)) {
        if (line.substr(0, 4) == "iso=") {
            iso = trim(line.substr(4));
            found = true;
        }
    }
    if (!found || iso.empty()) return {};
    // A quoted value loses its first and last character; a lone quote becomes empty, and the next
    // test returns no path.
    if (iso.front() == '"') iso = iso.size() >= 2 ? iso.substr(1, iso.size() - 2) : std::string();
    if (iso.empty()) return {};
    fs::path path(iso);
    // Found in neither folder, it is the build folder's, where the game
    // runs: the launcher's own working folder says nothing.
    if (path.is_relative())
        path =
            !platform::isRegularFile(buildDir / path) && platform::isRegularFile(installDir / path)
                ? installDir / path
                : buildDir / path;
    return path;
}

// A missing line or a value outside the accepted sets leaves the member as it was, so after a
// change of build folder the earlier settings stay unless the new launcher.ini names others. The
// two on/off keys differ: a value other than 1 turns them off.
void App::loadSettings() {
    const std::string settings = readSettingsText(buildDir / "launcher.ini");
    for (std::string_view line : platform::splitLines(settings)) {
        std::string_view key, value;
        if (!platform::parseIniEntry(line, key, value)) continue;
        if (key == "after_launch") {
            if (value == "minimize" || value == "close" || value == "stay") afterLaunch = value;
        } else if (key == "opt") {
            if (value.empty() || value == "lto" || value == "none" || value == "pgo") opt = value;
        } else if (key == "check_updates") {
            checkUpdates = value == "1";
        } else if (key == "theme") {
            if (value == "system" || value == "light" || value == "dark") theme = value;
        } else if (key == "reduce_motion") {
            reduceMotion = value == "1";
        }
    }
    // Reset first, unlike the settings above, so that an hbt.ini without the line means English
    // and not the language set before.
    uiLanguage = 0;
    const std::string ini = readSettingsText(buildDir / "hbt.ini");
    for (std::string_view line : platform::splitLines(ini)) {
        std::string_view key, value;
        if (platform::parseIniEntry(line, key, value) && key == "ui.language")
            uiLanguage = value == "1" ? 1 : 0;
    }
    i18n::setLanguage(uiLanguage == 1 ? i18n::Spanish : i18n::English);
}

// Writes the whole file anew from the members, so lines that loadSettings() does not know are not
// carried over.
bool App::saveSettings(std::string& error) {
    std::error_code ec;
    fs::create_directories(buildDir, ec);
    std::string text = "# the launcher's own settings (the game's are in hbt.ini)\n";
    text += "after_launch=" + afterLaunch + "\n";
    text += "opt=" + opt + "\n";
    text += std::string("check_updates=") + (checkUpdates ? "1" : "0") + "\n";
    text += "theme=" + theme + "\n";
    text += std::string("reduce_motion=") + (reduceMotion ? "1" : "0") + "\n";
    return platform::writeFileAtomic(buildDir / "launcher.ini", text, error);
}

void App::setIso(const fs::path& path, bool automatic) {
    const std::string& native = path.native();
    DiscCheck verdict;
    // hbt.ini holds one path per line: a line break in the path would write
    // lines of its own into the game's file.
    if (native.find_first_of("\r\n") != std::string::npos)
        verdict =
            DiscCheck("bad_path",
                      "the file's path holds a line break, which hbt.ini cannot store; rename the "
                      "file or its folder",
                      "");
    // The reader trims the iso= line, so a blank at either end would be lost
    // and the next start would look for another file.
    else if (!native.empty() && (native.back() == ' ' || native.back() == '\t' ||
                                 native.front() == ' ' || native.front() == '\t'))
        verdict = DiscCheck("bad_path",
                            "the file's path begins or ends with a blank, which hbt.ini cannot "
                            "store; rename the file or its folder",
                            "");
    else
        verdict = checkIso(path);
    // A failed candidate from the search leaves the current path and verdict alone, whereas a file
    // set with automatic false replaces them even when bad.
    if (automatic && !verdict.ok) return;
    isoPath = path;
    disc = verdict;
    discChecked = true;
    discAutoFound = automatic;
    // Only a good disc reaches hbt.ini, so a bad choice does not displace the line already there.
    // If the write fails a notice is posted, but the disc stays selected for this run.
    if (disc.ok) {
        std::string error;
        platform::FileFailure why;
        if (!rewriteIniLine(buildDir / "hbt.ini", "iso=", "iso=" + native, error, &why))
            postNotice(hbtIniNotice(why));
    }
    if (!automatic) runDoctor();
}

// The first candidate that passes wins. This relies on disc.ok being false on entry: a failed
// candidate leaves disc untouched, so an older good verdict would end the loop at the first one.
void App::findIso() {
    for (const fs::path& candidate : findIsoCandidates(installDir)) {
        setIso(candidate, true);
        if (disc.ok) return;
    }
}

// The language switches at once, even if the write then fails; the return value tells whether
// hbt.ini was written.
bool App::setLanguage(int language, std::string& error) {
    uiLanguage = language != 0 ? 1 : 0;
    i18n::setLanguage(uiLanguage ? i18n::Spanish : i18n::English);
    const bool written =
        rewriteIniLine(buildDir / "hbt.ini",
                       "ui.language=", uiLanguage ? "ui.language=1" : "ui.language=0", error);
    gameSettings.reload();
    return written;
}

}  // namespace launcher
