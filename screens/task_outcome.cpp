// The task screen's outcome and failure cards: what a finished task did
// and, for a failed one, why and what to do next.
#include "launcher/app.h"
#include "launcher/failure_reasons.h"
#include "platform/desktop.h"
#include "platform/fileio.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace screens {

namespace {

using launcher::App;
using launcher::Json;
using launcher::Task;
using text::FontRole;

// The failure card's texts as laid out for one column: the reason, the
// message as drawn (cut to the room there is) and the card's height.
struct FailureLayout {
    const launcher::FailureReason* reason = nullptr;
    std::string message;  // translated once it had to be cut; else as the script sent it
    bool messageCut = false;
    float height = 0;
};

// drawTaskScreen reaches this through failureCardHeight to place the log panel, and failureCard
// runs it again to draw. Both pass the same width and room, so the panel's edge and the drawn card
// agree; give one of them other values and the panel may cover the buttons.
FailureLayout failureLayout(const Task& t, float width, float room) {
    const float s = ui::ctx.scale;
    FailureLayout out;
    out.reason = &launcher::failureReason(t.error);
    // The text starts 56 units in and keeps 32 free on the right. The clamp covers a column
    // narrower than that.
    const float textWidth = std::max(0.0f, width - 88 * s);
    const float hintSize = 15 * s, messageSize = ui::style.bodySize * s;
    const std::string_view hint = out.reason->hint;
    const float hintBlock = hint.empty() ? 0
                                         : ui::wrappedHeight(FontRole::Body, hint, hintSize,
                                                             textWidth, ui::style.lineFactor);
    // At scale 1 the 132 is 58 down to the first text line, 16 between hint and buttons, and 58
    // for the button row with its lower margin. failureCard uses the same offsets, so change them
    // together.
    out.height = 132 * s + hintBlock;
    const std::string_view message = cutForDrawing(t.message);
    // Without a message the card is title, hint and buttons; the empty string also tells
    // failureCard to skip the paragraph.
    if (message.empty()) return out;
    const float lineHeight = std::ceil(messageSize * ui::style.lineFactor);
    std::vector<std::string> lines = text::wrap(FontRole::Body, message, messageSize, textWidth);
    // At least one line, and no more than leave the card's buttons inside the
    // window: the last line kept then ends with an ellipsis.
    const float free = room - out.height - 8 * s;
    // The sign is tested before the cast because a negative float has no defined value as an
    // unsigned size. With 220 free and lines of 22 this gives 10 lines, with 219 it gives 9, and
    // with nothing free still 1.
    const std::size_t fit =
        std::max<std::size_t>(1, free > 0 ? static_cast<std::size_t>(free / lineHeight) : 0);
    if (lines.size() > fit) {
        lines.resize(fit);
        // The ellipsis is added even where the last kept line had room to spare, since text after
        // it was dropped. Only if the added character makes the line too wide is it shortened.
        // back() is valid because fit is at least 1.
        std::string last = lines.back() + "…";
        if (text::measure(FontRole::Body, last, messageSize) > textWidth)
            last = text::ellipsize(FontRole::Body, last, messageSize, textWidth);
        lines.back() = last;
        // The kept lines are joined with newlines so that the paragraph breaks where they were
        // wrapped here.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) out.message += '\n';
            out.message += lines[i];
        }
        out.messageCut = true;
    } else {
        // The whole text goes on without the breaks found above; failureCard wraps it again at the
        // same size and width, so the line count used for the height still fits.
        out.message = message;
    }
    out.height += static_cast<float>(lines.size()) * lineHeight + 8 * s;
    return out;
}

// Deletes the finished task; a running one stays.
void dismiss(App& app) {
    // Resetting destroys the Task, so a reference into it, such as the cards' t, must not be used
    // afterwards.
    if (app.task && app.task->done) app.task.reset();
}

// Starts the task of the kind again (build, else the tools).
void startAgain(App& app, const std::string& kind) {
    // Every kind but "build" lands on the tools, so callers ask kindRetries first. A kind added
    // there needs its own branch here.
    if (kind == "build")
        app.startBuild();
    else
        app.installTools();
}

bool kindRetries(const std::string& kind) {
    return kind == "build" || kind == "tools";
}

// False when the card ended the frame's drawing.
bool failureCard(App& app, float& y, Vec2 column, Vec2 size) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    // Refers into the App's task and stays valid only until dismiss, near the end of this
    // function.
    const Task& t = *app.task;
    const float left = column.x, width = size.x, cardTop = y;
    const FailureLayout layout = failureLayout(t, width, column.y + size.y - cardTop);
    const double seen = taskScreenMemory.taskEndSeenAt;

    ui::beginAppearAt(seen, 0, 16);
    // A task that was already finished when first seen has an end time ten seconds back, so its
    // card neither shakes nor plays its entrance again.
    const double shakeTime = ui::ctx.animClock - seen;
    float shake = 0;
    if (ui::ctx.motion > 0 && shakeTime < 0.5) {
        // The swing shrinks in a straight line to zero at 0.5 s, so it ends without a jump: at
        // scale 1 the limit is 7 at the start and 3.5 after 0.25 s.
        shake = static_cast<float>(7 * s * (1 - 2 * shakeTime) * std::sin(46 * shakeTime));
        ui::ctx.animating = true;
    }
    // Pushed even when the shake is 0, so that the popOffset below always has its partner.
    gfx::pushOffset(shake, 0);

    const float textWidth = std::max(0.0f, width - 88 * s);
    ui::card(p.dangerSurface, p.danger, {left, cardTop}, {width, layout.height});
    text::drawGlyphCentered(FontRole::Symbol, p.danger, text::icon::Warning, 18 * s, left + 32 * s,
                            cardTop + 36 * s);
    ui::textInBox(FontRole::Strong, p.text, layout.reason->title, ui::Align::Left, 18 * s,
                  {left + 56 * s, cardTop + 24 * s}, {std::max(0.0f, width - 64 * s), 26 * s});
    float ty = cardTop + 58 * s;
    if (!layout.message.empty())
        ty += ui::paragraph(FontRole::Body, p.text2, layout.message, ui::style.bodySize * s,
                            {left + 56 * s, ty}, textWidth, ui::style.lineFactor) +
              ui::style.paragraphGap * s;
    ui::paragraph(FontRole::Body, p.text, layout.reason->hint, 15 * s, {left + 56 * s, ty},
                  textWidth, ui::style.lineFactor);

    // The row begins 8 units left of the text and leaves 24 free at the card's right edge. Its y
    // is counted from the card's bottom, so it follows the message's length.
    ButtonRow row{.x = left + 48 * s,
                  .y = cardTop + layout.height - 58 * s,
                  .w = std::max(0.0f, width - 72 * s),
                  .h = 40 * s};
    // Measures with the same label, icon and font the button is then drawn with. Boxes are handed
    // out from the left, so the order of the calls is the order on screen.
    const auto place = [&](const char* label, std::uint32_t icon) {
        return placeLeft(row, ui::buttonWidth(label, icon, FontRole::Strong, {}), 40 * s, 8 * s);
    };
    const bool retries = kindRetries(t.kind);
    // Clicks are only noted while drawing. Acting on them at once would delete the task that t
    // refers to and leave the offset and the entrance open.
    bool retry = false, report = false, close = false;
    if (retries) {
        const gfx::Box b = place("Try again", text::icon::Refresh);
        retry = ui::button("Try again", ui::ButtonStyle::Primary, text::icon::Refresh, true,
                           FontRole::Strong, b.position, b.size);
    }
    // Only a file that is there: a missing log would open its folder, or
    // whatever else the path names.
    if (!t.logPath.empty() && platform::isRegularFile(app.installDir / t.logPath)) {
        // Opening the log leaves the task alone, so it can happen right here and the card stays.
        const gfx::Box b = place("Open the log", text::icon::Document);
        if (ui::button("Open the log", ui::ButtonStyle::Secondary, text::icon::Document, true,
                       FontRole::Strong, b.position, b.size))
            platform::openFile(app.installDir / t.logPath);
    }
    {
        const gfx::Box b = place("Make a report", text::icon::Bug);
        report = ui::button("Make a report", ui::ButtonStyle::Ghost, text::icon::Bug, true,
                            FontRole::Strong, b.position, b.size);
    }
    {
        const char* label = retries ? "Close" : "OK";
        const gfx::Box b = place(label, 0);
        close = ui::button(label, ui::ButtonStyle::Ghost, 0, true, FontRole::Strong, b.position,
                           b.size);
    }
    // Enter counts as "Try again" only where that button exists; on other failures it does nothing
    // here.
    if (retries && !retry && enterPressesDefault()) retry = true;

    gfx::popOffset();
    ui::endAppear();

    // If several are set, retry wins over report and report over close. Closing needs no more than
    // the dismiss that all three share.
    if (retry || report || close) {
        // The old task goes before the new one starts.
        const std::string kind = t.kind;
        // kind had to be copied first, because this call frees the string t.kind refers to.
        dismiss(app);
        if (retry)
            startAgain(app, kind);
        else if (report)
            app.makeReport();
        // Tells drawTaskScreen to stop, as its own reference to the task is dead too.
        return false;
    }
    y = cardTop + layout.height + 24 * s;
    return true;
}

}  // namespace

// Does not look for failure itself: taskOutcomeCards sends failed tasks to the other card.
// Cancelling is tested first, so a stopped task gets the same sentence whatever its kind or
// result.
std::string taskOutcomeSentence(const Task& t) {
    const Json& r = t.result;
    if (t.cancelled) return "Stopped. Starting again continues where it stopped.";
    if (t.kind == "tools") {
        // A message from the script replaces the built-in sentence; a missing or non-string one
        // reads as empty and keeps it.
        const std::string message = jsonStringOr(r["message"], "");
        return message.empty() ? "The build tools are installed." : message;
    }
    if (t.kind == "update") {
        const std::string version = jsonStringOr(r["version"], "");
        if (launcher::isTrue(r["restart"]))
            return "Updated to " + version +
                   ". Restart the launcher to use it, then update the build.";
        return "You already have the newest release (" + version + ").";
    }
    if (t.kind == "rip") return "Copied to " + jsonStringOr(r["iso"], "") + ".";
    if (t.kind == "report")
        return "The report is ready: a zip of the logs, no game files, no saves.";
    // A build that ran from 10 to 75 reads "Done in 1m 05s. The game is ready."; other kinds
    // reaching this line end after the duration.
    return "Done in " + durationText(t.end - t.start) + "." +
           (t.kind == "build" ? " The game is ready." : "");
}

namespace {

// What the buttons asked for, kept until the card is fully drawn and then carried out in one
// switch.
enum class Outcome { None, Play, Restart, StartAgain, Close };

// Follows failureCard's contract: true moves y below the card, false means the frame must not go
// on with this task.
bool outcomeCard(App& app, float& y, Vec2 column, Vec2 size) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const Task& t = *app.task;
    const float left = column.x, width = size.x, cardTop = y, height = 116 * s;

    ui::beginAppearAt(taskScreenMemory.taskEndSeenAt, 0, 12);
    ui::card(t.cancelled ? 0 : p.successSurface, 0, {left, cardTop}, {width, height});
    ui::statusIcon(ui::idOf("#donebadge"), t.cancelled ? ui::Status::Missing : ui::Status::Good, 0,
                   left + 46 * s, cardTop + 58 * s, 20 * s);
    const std::string sentence = taskOutcomeSentence(t);
    ui::paragraph(FontRole::Strong, p.text, cutForDrawing(sentence), 16 * s,
                  {left + 88 * s, cardTop + 24 * s}, std::max(0.0f, width - 300 * s),
                  ui::style.lineFactor);

    ButtonRow row{.x = left + 88 * s,
                  .y = cardTop + 64 * s,
                  .w = std::max(0.0f, width - 110 * s),
                  .h = 38 * s};
    // Boxes are handed out from the right, so the first button called stands rightmost; each
    // branch calls its primary one first. extra widens a button beyond its label, as for the short
    // "OK".
    const auto button = [&](const char* label, ui::ButtonStyle style, std::uint32_t icon,
                            float extra) {
        const gfx::Box b = placeRight(
            row, ui::buttonWidth(label, icon, FontRole::Strong, {}) + extra, 38 * s, 8 * s);
        return ui::button(label, style, icon, true, FontRole::Strong, b.position, b.size);
    };
    Outcome outcome = Outcome::None;
    std::string reportPath;
    const bool restart = t.kind == "update" && launcher::isTrue(t.result["restart"]);
    // A finished build alone is not enough: if canPlay refuses, for example because the game is
    // already running, the card falls through to a plain "OK".
    if (!t.cancelled && t.kind == "build" && canPlay(app)) {
        if (button("Play##done", ui::ButtonStyle::Primary, text::icon::Play, 0) ||
            enterPressesDefault())
            outcome = Outcome::Play;
        if (button("Close##done", ui::ButtonStyle::Ghost, 0, 0)) outcome = Outcome::Close;
    } else if (!t.cancelled && restart) {
        if (button("Restart##done", ui::ButtonStyle::Primary, text::icon::Refresh, 0) ||
            enterPressesDefault())
            outcome = Outcome::Restart;
        if (button("Later##done", ui::ButtonStyle::Ghost, 0, 0)) outcome = Outcome::Close;
    } else {
        // After a stop Enter means "OK", not "Start again", while on the failure card it retries.
        if (button("OK##done", ui::ButtonStyle::Primary, 0, 20 * s) || enterPressesDefault())
            outcome = Outcome::Close;
        if (t.kind == "report" && !t.cancelled) {
            // Sets only the path and no outcome, so the card stays after the folder is shown. A
            // result without a path leaves it empty and nothing opens.
            if (button("Show the report", ui::ButtonStyle::Secondary, text::icon::Folder, 0))
                reportPath = jsonStringOr(t.result["path"], "");
        } else if (t.cancelled && kindRetries(t.kind)) {
            if (button("Start again", ui::ButtonStyle::Secondary, text::icon::Refresh, 0))
                outcome = Outcome::StartAgain;
        }
    }
    ui::endAppear();

    if (!reportPath.empty()) platform::showInFileManager(reportPath);
    switch (outcome) {
    case Outcome::None: break;
    case Outcome::Play: play(app); return false;
    case Outcome::Restart: restartIntoNewLauncher(app); return false;
    case Outcome::StartAgain: {
        // Copied before dismiss frees the task, as in failureCard.
        const std::string kind = t.kind;
        dismiss(app);
        startAgain(app, kind);
        return false;
    }
    case Outcome::Close: dismiss(app); return false;
    }
    y = cardTop + height + 24 * s;
    return true;
}

}  // namespace

float failureCardHeight(const Task& task, float width, float room) {
    return failureLayout(task, width, room).height;
}

// True when there is no finished task or its card stays up; false once a button acted, after which
// the caller must not touch the task it held.
bool taskOutcomeCards(App& app, float& y, Vec2 origin, Vec2 size) {
    if (!app.task || !app.task->done) return true;
    return taskFailed(*app.task) ? failureCard(app, y, origin, size)
                                 : outcomeCard(app, y, origin, size);
}

}  // namespace screens
