// The folders the scripts share with the launcher (install, build, data),
// the build-folder check and change, updates and package installs that
// never touch the user's files, and copying a disc from a drive.
#include "tests/port/port_harness.h"

#include <functional>

namespace porttest {
namespace {

using launcher::Json;
using T = Json::Type;

// The parameter of these tests is the path of a Python interpreter. Tests that need several
// folders build their own PortFolder from GetParam(), the others use the fixture's port.
class FoldersTest : public PortTest {};
HBT_PORT_SUITE(FoldersTest);

// The same rules as the launcher's: PCT_BUILD_DIR, else .pct-build-dir
// (relative to the install folder), else install/build; PCT_DATA_DIR, else
// the XDG data home (an absolute one only) joined with ZEVIvozez.
TEST_P(FoldersTest, BuildAndDataFoldersFollowTheLaunchersRules) {
    // The expected folders are functions, not paths, because they hang off a temporary root that
    // exists only once the case's PortFolder has been made.
    struct Case {
        const char* name;
        std::function<void(PortFolder&)> prepare;
        std::function<fs::path(PortFolder&)> build;
        std::function<fs::path(PortFolder&)> data;
    };
    const Case cases[] = {
        {"defaults", [](PortFolder&) {}, [](PortFolder& p) { return p.install / "build"; },
         [](PortFolder& p) { return p.dataHome / "ZEVIvozez"; }},
        {"relative .pct-build-dir and PCT_DATA_DIR",
         [](PortFolder& p) {
             // The blanks around the path have to be trimmed, and the path counts from the install
             // folder: that is root/port, so "../elsewhere/b" must come out as root/elsewhere/b.
             writeFile(p.install / ".pct-build-dir", "  ../elsewhere/b  \n");
             p.setEnv("PCT_DATA_DIR", (p.root / "my data").string());
         },
         [](PortFolder& p) { return p.root / "elsewhere" / "b"; },
         [](PortFolder& p) { return p.root / "my data"; }},
        {"PCT_BUILD_DIR wins, a relative XDG_DATA_HOME counts as unset",
         [](PortFolder& p) {
             // The marker names a different folder than the environment does, so if the marker
             // won, the report would land below root/ignored and the case would fail.
             writeFile(p.install / ".pct-build-dir", (p.root / "ignored").string() + "\n");
             p.setEnv("PCT_BUILD_DIR", (p.root / "from env").string());
             // This replaces the absolute XDG_DATA_HOME that PortFolder sets. The fallback then
             // goes through HOME, which PortFolder points into the temporary root.
             p.setEnv("XDG_DATA_HOME", "relative/data");
         },
         [](PortFolder& p) { return p.root / "from env"; },
         [](PortFolder& p) { return p.home / ".local" / "share" / "ZEVIvozez"; }},
        {"blank .pct-build-dir",
         [](PortFolder& p) { writeFile(p.install / ".pct-build-dir", " \n\n"); },
         [](PortFolder& p) { return p.install / "build"; },
         [](PortFolder& p) { return p.dataHome / "ZEVIvozez"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, since a marker file or variable left by one case would
        // decide the outcome of the next.
        PortFolder folder(GetParam());
        c.prepare(folder);
        const Output report = folder.run("report.py", {});
        ASSERT_EQ(report.status, 0) << testing::PrintToString(report.lines);
        // The build folder is seen indirectly: report.py tells where it put its report, and the
        // parent of that file must be "reports" in the expected build folder.
        EXPECT_EQ(fs::path(report.result()["path"].string).parent_path(),
                  c.build(folder) / "reports");
        // The card is put where the data folder is expected to be before the backup runs, so the
        // script has something to save there. The archive's parent then shows which data folder it
        // chose.
        writeFile(c.data(folder) / "memcards" / "Mcd001.ps2", "card");
        const Output backup = folder.run("backup.py", {"create"});
        ASSERT_EQ(backup.status, 0) << testing::PrintToString(backup.lines);
        EXPECT_EQ(fs::path(backup.result()["path"].string).parent_path(),
                  c.data(folder) / "backups");
    }
}

TEST_P(FoldersTest, CheckTellsWhereTheGameCanBeBuilt) {
    port->buildGame();
    std::error_code ec;
    fs::create_directories(port->root / "earlier", ec);
    // Only the program is copied, no settings or logs, so the presence of hbt alone has to be
    // enough for the folder to count as reused.
    fs::copy_file(port->build() / "hbt", port->root / "earlier" / "hbt", ec);
    writeFile(port->root / "a file", "x");
    struct Case {
        const char* name;
        std::function<std::string(PortFolder&)> folder;
        // The last three flags are compared only when ok is true. For a refused folder they are
        // just filled with false.
        bool ok, current, isDefault, reused;
        // Null means that the script must give back the path exactly as it was asked. Only the
        // relative case needs another answer: "custom" becomes install/custom.
        std::function<fs::path(PortFolder&)> path;  // the absolute path reported
    };
    const Case cases[] = {
        {"the default", [](PortFolder& p) { return (p.install / "build").string(); }, true, true,
         true, true, nullptr},
        {"a new folder", [](PortFolder& p) { return (p.root / "new" / "deeper").string(); }, true,
         false, false, false, nullptr},
        {"a folder with an earlier build",
         [](PortFolder& p) { return (p.root / "earlier").string(); }, true, false, false, true,
         nullptr},
        {"relative to the install folder", [](PortFolder&) { return std::string("custom"); }, true,
         false, false, false, [](PortFolder& p) { return p.install / "custom"; }},
        {"a file", [](PortFolder& p) { return (p.root / "a file").string(); }, false, false, false,
         false, nullptr},
        {"below a file", [](PortFolder& p) { return (p.root / "a file" / "sub").string(); }, false,
         false, false, false, nullptr},
        {"the install folder", [](PortFolder& p) { return p.install.string(); }, false, false,
         false, false, nullptr},
        {"inside tools", [](PortFolder& p) { return (p.install / "tools" / "b").string(); }, false,
         false, false, false, nullptr},
        {"the top", [](PortFolder&) { return std::string("/"); }, false, false, false, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string asked = c.folder(*port);
        const Output out = port->run("build_dir.py", {"check", asked});
        // A refused folder is still a successful check, so the exit status is 0 and the verdict is
        // in the result. The set command differs: it exits with 1.
        EXPECT_EQ(out.status, 0);
        const Json& r = out.result();
        ASSERT_EQ(r.type, T::Object) << testing::PrintToString(out.lines);
        EXPECT_EQ(fs::path(r["path"].string), c.path ? c.path(*port) : fs::path(asked));
        EXPECT_EQ(r["ok"].boolean, c.ok) << r["problem"].string;
        // The problem text and the flag must agree: an accepted folder has no problem text, and a
        // refused one has to say why.
        EXPECT_EQ(r["problem"].string.empty(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r["current"].boolean, c.current);
        EXPECT_EQ(r["default"].boolean, c.isDefault);
        EXPECT_EQ(r["reused"].boolean, c.reused);
        // This also holds for folders that do not exist yet, such as root/new/deeper, so the
        // script has to find the free space without the folder being there.
        EXPECT_GT(r["free_bytes"].number, 0);
        for (const Json& w : *r["warnings"].array) EXPECT_EQ(w.type, T::String);
    }
    EXPECT_FALSE(fs::exists(port->root / "new")) << "checking created the folder";
}

// Goes to a new folder and back again. Each step changes what the next one starts from, so the
// order of the runs matters.
TEST_P(FoldersTest, SetMovesTheBuildFolderAndTakesTheSettingsAlong) {
    port->buildGame();
    const std::string ini = "iso=" + port->supportedIso().string() + "\ndisplay.fullscreen=0\n";
    writeFile(port->build() / "hbt.ini", ini);
    writeFile(port->build() / "launcher.ini", "opt=lto\n");
    // Neither "games" nor the folder below it exists, and the name has a space, so set must create
    // the parents and keep the path in one piece.
    const fs::path moved = port->root / "games" / "hbt build";

    Output out = port->run("build_dir.py", {"set", moved.string()});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    EXPECT_EQ(fs::path(out.result()["path"].string), moved);
    // The flag tells that the folder being left still holds a built game, which buildGame put
    // there.
    EXPECT_TRUE(out.result()["old_build"].boolean);
    EXPECT_EQ(fs::path(out.result()["previous"].string), port->build());
    // The marker is compared as a path, so the newline or blanks at its end are cut off first.
    // They would otherwise count as part of the folder's name.
    std::string marker = readFile(port->install / ".pct-build-dir");
    while (!marker.empty() && (marker.back() == '\n' || marker.back() == ' ')) marker.pop_back();
    EXPECT_EQ(fs::path(marker), moved);
    EXPECT_EQ(readFile(moved / "hbt.ini"), ini);
    EXPECT_EQ(readFile(moved / "launcher.ini"), "opt=lto\n");
    EXPECT_TRUE(fs::exists(port->build() / "hbt")) << "the old build was removed";
    // No file with the extension .tmp may remain beside the marker once set has finished.
    for (const auto& entry : fs::directory_iterator(port->install))
        EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();

    // Every script now works in the new folder.
    out = port->run("build_dir.py", {"check", moved.string()});
    EXPECT_TRUE(out.result()["current"].boolean);
    out = port->run("doctor.py", {"--json"});
    bool ok = false;
    // With --json the doctor prints its report as a bare JSON line and not as an "@pct " event, so
    // result() would not find it. The last line of the output is parsed here instead.
    const Json r = Json::parse(out.lines.empty() ? "" : out.lines.back(), &ok);
    EXPECT_EQ(fs::path(member(r, "folder.path").string), moved);
    EXPECT_EQ(r["next"].string, "build") << "the settings came along, the build did not";

    // Back to the default: the marker goes, and no old build is left behind.
    out = port->run("build_dir.py", {"set", port->build().string()});
    ASSERT_EQ(out.status, 0);
    EXPECT_FALSE(fs::exists(port->install / ".pct-build-dir"));
    // The folder left this time got only the two settings files and never a build, so there is no
    // old build to report.
    EXPECT_FALSE(out.result()["old_build"].boolean);
    EXPECT_EQ(readFile(port->build() / "hbt.ini"), ini) << "the settings there were overwritten";
}

TEST_P(FoldersTest, SetRefusesFoldersItCannotUse) {
    // A valid choice is in place before the attempts, so a refusal that rewrote or removed the
    // marker would show.
    writeFile(port->install / ".pct-build-dir", "build\n");
    writeFile(port->root / "a file", "x");
    // The first two folders are refused for what they are. The third would do, but PCT_BUILD_DIR
    // outranks the marker, so a new choice would have no effect while it is set.
    const std::pair<std::string, Env> cases[] = {
        {(port->root / "a file").string(), {}},
        {port->install.string(), {}},
        {(port->root / "fine").string(), {{"PCT_BUILD_DIR", (port->root / "env").string()}}},
    };
    for (const auto& [folder, env] : cases) {
        SCOPED_TRACE(folder);
        // The case's variables go in as extras for this one run, so the folder's own environment
        // stays the same for the next case.
        const Output out = port->run("build_dir.py", {"set", folder}, env);
        EXPECT_EQ(out.status, 1);
        ASSERT_EQ(out.errors().size(), 1u);
        EXPECT_EQ(out.errors()[0]["error"].string, "build_dir_refused");
        EXPECT_EQ(readFile(port->install / ".pct-build-dir"), "build\n");
    }
    // The folder would have been usable, but a refused set must not leave it behind.
    EXPECT_FALSE(fs::exists(port->root / "fine"));
}

// A package one release on, and a feed that names it.
fs::path makeRelease(PortFolder& port, const std::string& version) {
    const fs::path package = port.root / "release";
    std::error_code ec;
    fs::create_directories(package, ec);
    // Calling this again for the same folder is allowed: the copies then report the files already
    // there through ec, which is not read, and the files written below get the new version.
    fs::copy(port.install / "tools", package / "tools", fs::copy_options::recursive, ec);
    fs::copy(port.install / "src", package / "src", fs::copy_options::recursive, ec);
    writeFile(package / "VERSION", version + "\n");
    writeFile(package / "RELEASE.json", "{\"version\":\"" + version + "\"}\n");
    // The script gets an extra line with the version, so it differs from the installed one and a
    // test can tell that an update really replaced it.
    writeFile(package / "tools" / "report.py",
              readFile(package / "tools" / "report.py") + "# " + version + "\n");
    // A package must never bring a build folder or a build-folder choice.
    writeFile(package / "build" / "hbt.ini", "from the package\n");
    writeFile(package / ".pct-build-dir", "/from/the/package\n");
    const fs::path feed = port.root / "feed.json";
    // The package is named relative to the feed: "release" is the folder next to feed.json.
    writeFile(feed, "{\"version\":\"" + version + "\",\"url\":\"https://example.invalid/" +
                        version + "\",\"package\":\"release\"}\n");
    // The variable stays set in the folder, so every update.py run after this call sees the feed.
    port.setEnv("PCT_DEMO_UPDATE_FEED", feed.string());
    return package;
}

TEST_P(FoldersTest, UpdateCheckComparesVersions) {
    // No release has been made yet and PCT_DEMO_UPDATE_FEED is empty, so the check must succeed
    // without a feed and say that there is none.
    Output out = port->run("update.py", {"check"});
    EXPECT_FALSE(out.result()["newer"].boolean);
    EXPECT_NE(out.result()["message"].string.find("no update server"), std::string::npos);

    // The answers fit an installed 0.9.0-demo. Parts compare as numbers, so 0.10.0 is newer
    // although it sorts before 0.9.0 as text. A plain 0.9.0 ranks above its own pre-release, and
    // 0.9 counts as 0.9.0.
    const std::pair<const char*, bool> versions[] = {
        {"0.9.1", true},       {"0.10.0", true}, {"0.9.0", true}, {"1.0.0-rc1", true},
        {"0.9.0-demo", false}, {"0.8.9", false}, {"0.9", true},
    };
    for (const auto& [version, newer] : versions) {
        SCOPED_TRACE(version);
        // Each round rewrites the same package and feed, so only the version changes between the
        // checks.
        makeRelease(*port, version);
        out = port->run("update.py", {"check"});
        ASSERT_EQ(out.status, 0);
        EXPECT_EQ(out.result()["newer"].boolean, newer);
        EXPECT_EQ(out.result()["latest"].string, version);
        EXPECT_EQ(out.result()["url"].string, std::string("https://example.invalid/") + version);
    }
}

TEST_P(FoldersTest, ApplyInstallsTheReleaseAndKeepsTheUsersFiles) {
    port->buildGame();
    // The settings, the build-folder marker and the card all get contents that differ from what
    // the package carries, so a file taken from the package by mistake would be noticed.
    writeFile(port->build() / "hbt.ini", "iso=/my/disc.iso\n");
    writeFile(port->install / ".pct-build-dir", "build\n");
    writeFile(port->data() / "memcards" / "Mcd001.ps2", "my card");
    // The game is read before the update, so that its bytes can be compared afterwards and not
    // just its presence.
    const std::string game = readFile(port->build() / "hbt");
    const fs::path package = makeRelease(*port, "0.9.1");

    Output out = port->run("update.py", {"apply"});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    EXPECT_TRUE(out.result()["restart"].boolean);
    EXPECT_EQ(out.result()["version"].string, "0.9.1");
    EXPECT_EQ(readFile(port->install / "VERSION"), "0.9.1\n");
    EXPECT_EQ(readFile(port->install / "RELEASE.json"), readFile(package / "RELEASE.json"));
    EXPECT_EQ(readFile(port->install / "tools" / "report.py"),
              readFile(package / "tools" / "report.py"));
    EXPECT_EQ(readFile(port->build() / "hbt.ini"), "iso=/my/disc.iso\n");
    EXPECT_EQ(readFile(port->build() / "hbt"), game);
    EXPECT_EQ(readFile(port->install / ".pct-build-dir"), "build\n");
    EXPECT_EQ(readFile(port->data() / "memcards" / "Mcd001.ps2"), "my card");
    // The install folder lies directly in the root, so this looks for anything with ".new-" in its
    // name left beside it.
    for (const auto& entry : fs::directory_iterator(port->root))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
            << "left " << entry.path();

    // Once installed there is nothing newer.
    out = port->run("update.py", {"apply"});
    EXPECT_FALSE(out.result()["restart"].boolean);
    EXPECT_EQ(out.result()["version"].string, "0.9.1");
}

TEST_P(FoldersTest, PackageInstallFillsANewFolderWithTheSameFiles) {
    const fs::path package = makeRelease(*port, "1.0.0");
    // The parent folder does not exist either and has a space in its name, so the install has to
    // create both levels.
    const fs::path target = port->root / "data home" / "install";
    const Output out =
        port->run("update.py", {"install", "--from", package.string(), "--to", target.string()});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(package)) {
        const fs::path rel = fs::relative(entry.path(), package);
        // The first part of the relative path decides: build/hbt.ini starts with "build" and is
        // skipped, while a folder called build deeper in the tree would still be compared.
        if (!entry.is_regular_file() || rel.begin()->string() == "build" || rel == ".pct-build-dir")
            continue;
        ++files;
        EXPECT_EQ(readFile(target / rel), readFile(entry.path())) << rel;
    }
    // Guards the loop above, which would pass without comparing anything if the package were empty
    // or nearly so.
    EXPECT_GT(files, 10u);
    EXPECT_FALSE(fs::exists(target / "build" / "hbt.ini"))
        << "the package's build folder was installed";
    EXPECT_FALSE(fs::exists(target / ".pct-build-dir"));
    EXPECT_TRUE(fs::is_regular_file(target / "logs" / "update.log"))
        << "the log belongs in the install folder";
    // The new install must be the only entry in its parent, with no working folder left next to
    // it.
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(entry.path().filename(), "install") << "left " << entry.path();
}

// The launcher takes a RELEASE.json that matches the package as a complete
// install: an install stopped on the way (here by a folder in the way of the
// last script) must not have placed it yet.
TEST_P(FoldersTest, PackageInstallPlacesTheReleaseFileLast) {
    const fs::path package = makeRelease(*port, "1.0.0");
    const fs::path target = port->root / "data home" / "install";
    // A folder cannot be replaced by a file of the same name, so the install fails at this script
    // after others have been placed.
    fs::create_directories(target / "tools" / "zedavoile.py");
    Output out =
        port->run("update.py", {"install", "--from", package.string(), "--to", target.string()});
    EXPECT_NE(out.status, 0);
    ASSERT_EQ(out.errors().size(), 1u) << testing::PrintToString(out.lines);
    EXPECT_EQ(out.errors()[0]["error"].string, "update_incomplete");
    // Shows that the install stopped midway and not before it began. Without this, the missing
    // RELEASE.json would prove nothing about the order.
    EXPECT_EQ(readFile(target / "tools" / "update.py"), readFile(package / "tools" / "update.py"));
    EXPECT_FALSE(fs::exists(target / "RELEASE.json"));

    // Removing a folder this way works only while it is empty, so the call would throw if the
    // failed install had put something inside.
    fs::remove(target / "tools" / "zedavoile.py");
    // The same command must finish over the half-filled folder without any cleaning up first.
    out = port->run("update.py", {"install", "--from", package.string(), "--to", target.string()});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    EXPECT_EQ(readFile(target / "RELEASE.json"), readFile(package / "RELEASE.json"));
    EXPECT_EQ(readFile(target / "tools" / "zedavoile.py"),
              readFile(package / "tools" / "zedavoile.py"));
}

class RipTest : public PortTest {
protected:
    // Sets up one optical drive in the folders that PCT_DEMO_SYS_BLOCK and PCT_DEMO_DEV_DIR name.
    // The disc is a plain copy of the image under the device's name. A null image leaves that file
    // out, which is how an empty drive looks here.
    void drive(const std::string& name, const fs::path* image) {
        writeFile(port->root / "sys-block" / name / "device" / "vendor", "HL-DT-ST\n");
        writeFile(port->root / "sys-block" / name / "device" / "model", "DVDRAM GH24NSD1\n");
        if (image) {
            std::error_code ec;
            fs::copy_file(*image, port->root / "dev" / name, ec);
        }
    }
};
HBT_PORT_SUITE(RipTest);

TEST_P(RipTest, ListShowsEveryDriveAndWhatItHolds) {
    const fs::path good = port->supportedIso(), other = port->otherReleaseIso();
    drive("sr0", &good);
    drive("sr1", &other);
    drive("sr2", nullptr);
    // This is a disk and not an optical drive. The list has to leave it out, which the count of 3
    // below checks.
    writeFile(port->root / "sys-block" / "vda" / "device" / "model", "disk\n");
    const Output out = port->run("rip_disc.py", {"list"});
    ASSERT_EQ(out.status, 0);
    const Json& drives = out.result()["drives"];
    ASSERT_EQ(drives.type, T::Array);
    ASSERT_EQ(drives.array->size(), 3u) << testing::PrintToString(out.lines);
    // The drives are compared by position, so the script must list them in the order of their
    // names. A disc of another release is not ok, yet its boot name is still reported. An empty
    // drive has none.
    const struct {
        const char* name;
        bool ok;
        const char* boot;
    } expected[] = {
        {"sr0", true, "QXTR_608.17"}, {"sr1", false, "SLUS_209.46"}, {"sr2", false, ""}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fs::path(drives[i]["drive"].string), port->root / "dev" / expected[i].name);
        EXPECT_EQ(drives[i]["ok"].boolean, expected[i].ok);
        EXPECT_EQ(drives[i]["boot"].string, expected[i].boot);
        EXPECT_FALSE(drives[i]["message"].string.empty());
    }
}

TEST_P(RipTest, RipCopiesTheWholeDiscThenRenames) {
    const fs::path good = port->supportedIso();
    drive("sr0", &good);
    // The folder is missing, so the script has to create it before it can write.
    const fs::path target = port->root / "Documents" / "new folder" / "crn.iso";
    Output out =
        port->run("rip_disc.py", {"rip", (port->root / "dev" / "sr0").string(), target.string()});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    EXPECT_EQ(fs::path(out.result()["iso"].string), target);
    EXPECT_EQ(readFile(target), readFile(good));
    // The copy is written under the .part name first, so a file with the final name is a complete
    // one. After success the partial file must be gone.
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    bool progressed = false;
    for (const Json& e : out.events)
        if (e["note"].string == "copying") progressed = true;
    EXPECT_TRUE(progressed);

    // No drive called sr7 was set up. The failed copy may leave neither the image nor its partial
    // file.
    out = port->run("rip_disc.py", {"rip", (port->root / "dev" / "sr7").string(),
                                    (port->root / "x.iso").string()});
    EXPECT_EQ(out.status, 1);
    EXPECT_FALSE(fs::exists(port->root / "x.iso"));
    EXPECT_FALSE(fs::exists(port->root / "x.iso.part"));
}

}  // namespace
}  // namespace porttest
