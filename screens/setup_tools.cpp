// The Build tools step ("--screen setup:tools"): one row per check of the
// PC-check report and the install of what is missing.
#include "launcher/app.h"
#include "launcher/failure_reasons.h"
#include "platform/desktop.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "screens/status.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace screens {

namespace {

using launcher::App;
using launcher::Json;
using text::FontRole;
using ui::Status;

// Anything but a true `ok` counts as not fine, so an incomplete report never passes a check.
bool ok(const Json& object) {
    return launcher::isTrue(object["ok"]);
}

// The status of a check that is fine or failed, waiting on the fresh report
// while only the cached one is shown.
Status checked(const App& app, const Json& object, Status failed) {
    // Only bad news waits: a cached `ok` shows as Good at once, while a cached failure shows as
    // Checking and turns into `failed` when a fresh report confirms it.
    if (ok(object)) return Status::Good;
    return app.doctorFromCache ? Status::Checking : failed;
}

// The packages the build needs are missing on a fresh report.
bool packagesNeeded(const App& app) {
    // Decides both the notice on the page and the install buttons in the footer, so the two appear
    // and go together.
    return reportAtHand(app) && !ok(app.doctor["compiler"]) && !app.doctorFromCache;
}

// The message, how the install goes, and its command when the report names
// one (an empty command would leave "The command:" hanging).
std::string packagesNotice(const Json& compiler) {
    std::string text = launcher::textOf(compiler["message"]);
    text += ". The launcher installs them with your distribution's package manager and asks for "
            "your password first.";
    if (const std::string& command = launcher::textOf(compiler["command"]); !command.empty())
        text += " The command: " + command;
    return text;
}

// The pointer is tested first because there may be no task. A finished install can still be held
// there, so `done` is tested as well, or the compiler row would go on spinning.
bool installRunning(const App& app) {
    return app.task && !app.task->done && app.task->kind == "tools";
}

}  // namespace

// The icon takes the first 40, the label runs from there to 180, and the message gets the rest
// less 10 at the right edge. The row is as high as the message plus 20, but at least 44: at scale
// 1 a message 38 high gives 58, one of 20 gives 44.
void checkRow(float& y, std::string_view id, Status status, std::string_view label,
              std::string_view message, Vec2 origin, Vec2 size) {
    const ui::Palette& p = ui::palette;
    const float s = ui::ctx.scale;
    const float x = origin.x, w = std::max(0.0f, size.x);
    const float messageW = std::max(0.0f, w - 190 * s);
    // Cut before it is measured, so the height belongs to the text that is drawn.
    message = cutForDrawing(message);
    // Font, size, width and line factor must match the paragraph call below; otherwise long
    // messages would run into the next row or leave a gap.
    const float messageH = message.empty()
                               ? 0
                               : ui::wrappedHeight(FontRole::Body, message, ui::style.bodySize * s,
                                                   messageW, ui::style.tightLineFactor);
    const float rowH = std::max(messageH + 20 * s, 44 * s);
    // Icon and label hang from the row's top, not its middle, so in a tall row they stay beside
    // the message's first line.
    ui::statusIcon(ui::idOf(id), status, 0, x + 14 * s, y + 22 * s, 11 * s);
    ui::textInBox(FontRole::Strong, p.text, label, ui::Align::Left, ui::style.bodySize * s,
                  {x + 40 * s, y + 11 * s}, {140 * s, 22 * s});
    if (!message.empty())
        ui::paragraph(FontRole::Body,
                      status == Status::Missing || status == Status::Failed ? p.danger : p.text2,
                      message, ui::style.bodySize * s, {x + 180 * s, y + 12 * s}, messageW,
                      ui::style.tightLineFactor);
    y += rowH;
    // y already points at the next row, so the line is drawn 1 above it and starts at the label,
    // leaving the icon column open.
    hairline(x + 40 * s, y - 1, std::max(0.0f, w - 40 * s), 0.05f);
}

// Pass 0 draws notices and then the rows, and returns the page's end; the other pass draws the
// footer and returns 0. Both judge the same report, so what the page calls missing is what the
// footer offers to install.
float toolsStep(App& app, ButtonRow& footer, int pass, Vec2 origin, Vec2 size) {
    const ui::Palette& p = ui::palette;
    const float s = ui::ctx.scale;
    // A reference, not a copy: each read sees what app.doctor holds at that moment.
    const Json& report = app.doctor;
    if (pass == 0) {
        float y = ui::pageHeading(
            "STEP 3 OF 4", p.accent, "Build tools", origin, size,
            "The game is compiled on your PC with clang and your distribution's packages. Nothing "
            "of the game is downloaded - only the compiler and libraries.");
        if (drawReportMissing(app, y, origin, size)) return y;
        const Json& cpu = report["cpu"];
        const Json& compiler = report["compiler"];
        const Json& downloads = report["downloads"];
        const Json& python = report["python"];
        const Json& memory = report["memory"];
        // Shown on a fresh report only, since a cached one may be out of date. It does not exclude
        // the package notice below; both can stand on the page.
        if (cpuTooOld(app) && !app.doctorFromCache) {
            const launcher::FailureReason& reason = launcher::failureReason("cpu_unsupported");
            noticeBox(y, p.danger, reason.title,
                      launcher::textOf(cpu["message"]) + ". " + reason.hint, origin, size);
        }
        if (packagesNeeded(app)) {
            // The compiler's code picks the title, while the body text comes from the report
            // itself.
            const launcher::FailureReason& reason =
                launcher::failureReason(launcher::textOf(compiler["code"]));
            noticeBox(y, p.warning, reason.title, packagesNotice(compiler), origin, size);
        }
        // The processor row is left out when the report has no such entry. The other rows are
        // always drawn, so a missing compiler entry still shows as a problem.
        if (cpu.type == Json::Type::Object)
            checkRow(y, "#cpu", checked(app, cpu, Status::Failed), "Processor",
                     launcher::textOf(cpu["message"]), origin, size);
        // A running install outranks the report, which may still say the compiler is missing. The
        // row then just says "Missing", because the notice above carries the details.
        checkRow(y, "#compiler",
                 installRunning(app) ? Status::Running : checked(app, compiler, Status::Failed),
                 "Compiler", ok(compiler) ? launcher::textOf(compiler["message"]) : "Missing",
                 origin, size);
        // A library download that is missing says so even when the report
        // gives no words for it: Continue waits for it.
        const std::string& libraries = launcher::textOf(downloads["message"]);
        // Bundled libraries win over any message. With none bundled, no message and no `ok` the
        // row says "Missing"; with `ok` and no message it stays without text.
        checkRow(y, "#libraries", checked(app, downloads, Status::Failed), "Libraries",
                 launcher::isTrue(downloads["bundled"]) ? "Bundled with this release"
                 : libraries.empty() && !ok(downloads)  ? "Missing"
                                                        : std::string_view(libraries),
                 origin, size);
        // This row informs and does not judge: its status is fixed, and the text names either the
        // bundled interpreter or the one in app.python.
        checkRow(y, "#python", Status::Good, "Python",
                 launcher::textOf(python["version"]) + (launcher::isTrue(python["bundled"])
                                                            ? "  (bundled)"
                                                            : "  (" + app.python + ")"),
                 origin, size);
        // Too little memory is a Warning, not a failure, and a Warning does not lock Continue.
        checkRow(y, "#memory", checked(app, memory, Status::Warning), "Memory",
                 launcher::textOf(memory["message"]), origin, size);
        return y + 12 * s;
    }

    // Enter is tied to this button and tested against `enabled`, so each frame must call it just
    // once, as the two branches below do.
    const auto right = [&](const char* label, std::uint32_t icon, bool enabled) {
        const gfx::Box b =
            placeRight(footer, ui::buttonWidth(label, icon, FontRole::Strong, {}), 40 * s, 10 * s);
        return ui::button(label, ui::ButtonStyle::Primary, icon, enabled, FontRole::Strong,
                          b.position, b.size) ||
               (enabled && enterPressesDefault());
    };
    const auto left = [&](const char* label, std::uint32_t icon, bool enabled) {
        const gfx::Box b =
            placeLeft(footer, ui::buttonWidth(label, icon, FontRole::Strong, {}), 40 * s, 8 * s);
        return ui::button(label, ui::ButtonStyle::Ghost, icon, enabled, FontRole::Strong,
                          b.position, b.size);
    };
    const bool busy = taskBusy(app);
    // While packages are missing the install buttons replace Continue, so the footer offers no way
    // forward until a fresh report finds the compiler.
    if (packagesNeeded(app)) {
        // Both ways to install are locked during a task, so neither can be started on top of a
        // running one.
        if (right("Install packages", text::icon::Download, !busy)) app.installTools();
        if (left("Install in a terminal", text::icon::Code, !busy))
            platform::runInTerminal(launcher::textOf(report["compiler"]["command"]));
    } else {
        // Only a step the automatic choice leaves moves on: with the compiler
        // there but the libraries missing it would come straight back here.
        const Status state = toolsStepState(app);
        // A cached report keeps Continue locked even when every row is green, and so does a
        // processor that is too old.
        const bool enabled = reportAtHand(app) && !cpuTooOld(app) && !app.doctorFromCache &&
                             (state == Status::Good || state == Status::Warning);
        if (right("Continue", text::icon::ChevronRight, enabled)) nav.setupStep = SetupStep::None;
    }
    // Comes last: it takes the place after the terminal button when that one is shown, and the new
    // check starts only after the footer has read the report.
    if (left(app.doctorRunning ? "Checking..." : "Check again", text::icon::Refresh,
             !app.doctorRunning))
        app.runDoctor();
    return 0;
}

}  // namespace screens
