// --self-test: one line per check of the installation and of the launcher's
// own machinery, then the verdict. Runs on the headless run's App.
#include "gfx/renderer.h"
#include "launcher/app.h"
#include "launcher/disc.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"
#include "shell/cli.h"
#include "shell/shell_internal.h"
#include "text/fonts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace launcher {

int selfTestWaitAttempts = 6000;

namespace {

struct Checks {
    int failures = 0;
    // The texts come from outside (the disc, the PC check, paths): escaped
    // as in every headless mode, so that no control sequence reaches the
    // terminal and a NUL cannot cut the line.
    void line(bool ok, const std::string& text) {
        std::printf("[%s] %s\n", ok ? "ok" : "FAIL", printable(text).c_str());
        std::fflush(stdout);
        if (!ok) ++failures;
    }
};

bool freshReportDone(const App& app) {
    return !app.doctorRunning && app.doctorDone && !app.doctorFromCache;
}

bool noGpuAllowed() {
    const char* value = std::getenv("PCT_SELFTEST_NO_GPU");
    return value && value[0] == '1';
}

// The renderer, offscreen, and the fonts, each checked on its own: a
// missing GPU may be skipped, fonts that fail never are.
void checkRendererAndFonts(Checks& checks) {
    std::string rendererError, fontError;
    const bool renderer = gfx::initRenderer(nullptr, 64, 64, rendererError);
    if (!renderer) gfx::destroyRenderer();
    const bool fonts = text::initFonts(fontError);
    if (renderer && fonts) {
        checks.line(true, "renderer: " + gfx::renderInfo.deviceName + " (" +
                              gfx::renderInfo.apiVersion + "), FreeType");
    } else if (renderer) {
        checks.line(false, "renderer: " + fontError);
    } else {
        if (noGpuAllowed())
            std::printf("[skip] renderer: %s (PCT_SELFTEST_NO_GPU)\n",
                        printable(rendererError).c_str());
        else
            checks.line(false, "renderer: " + rendererError);
        checks.line(fonts, fonts ? std::string("fonts: FreeType") : "fonts: " + fontError);
    }
    text::shutdownFonts();
    gfx::destroyRenderer();
}

}  // namespace

int selfTest(App& app, bool isoGiven) {
    Checks checks;
    checks.line(platform::isRegularFile(app.installDir / "tools" / "build.py"),
                "repository: " + app.installDir.string());
    checks.line(!app.pythonCommand.empty(), "python: " + app.python);
    checks.line(app.setupError.empty(),
                app.setupError.empty() ? std::string("scripts: all in tools") : app.setupError);

    // The PC check of this run must finish; the cached report of an earlier
    // run decides nothing here.
    for (int i = 0; i < selfTestWaitAttempts && !freshReportDone(app); ++i) {
        app.poll(i * 0.01);
        platform::sleepSeconds(0.01);
    }
    const bool fresh = freshReportDone(app);
    std::string doctorLine = "doctor.py --json";
    if (!app.doctorError.empty()) doctorLine += ": " + app.doctorError;
    checks.line(fresh && app.doctor.type == Json::Type::Object, doctorLine);
    const std::string next = fresh ? textOf(app.doctor["next"]) : std::string();
    checks.line(!next.empty(), "doctor's next step: " + next);

    if (isoGiven) checks.line(app.disc.ok, "disc: " + app.disc.message);
    const DiscCheck missing = checkIso(app.installDir / "no-such-disc.iso");
    checks.line(!missing.ok && missing.code == "not_found", "disc check refuses a missing file");
    const DiscCheck textFile = checkIso(app.installDir / "README.md");
    checks.line(!textFile.ok && textFile.code == "not_iso",
                "disc check refuses a text file: " + textFile.message);

    checkRendererAndFonts(checks);

    std::puts(checks.failures == 0 ? "self-test ok" : "self-test FAILED");
    std::fflush(stdout);
    return checks.failures == 0 ? 0 : 1;
}

}  // namespace launcher
