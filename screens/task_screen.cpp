// The task screen ("--screen task"): header, progress, stages, footer and
// the log panel of a running or finished script task.
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/fonts.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace screens {

// Lives across frames: drawTaskScreen updates it before the cards read the end time for their
// entrance and shake.
TaskScreenMemory taskScreenMemory;

namespace {

using launcher::Task;
using text::FontRole;

constexpr const char* kSeparator = "  ·  ";

// The colour is a pointer to a palette member, not a value, so it is looked up in the palette in
// force at each drawing and follows a change of theme.
struct StateWordRow {
    const char* word;
    std::uint32_t ui::Palette::*colour;
};
// Running, stopped, failed, done.
constexpr StateWordRow kStateWords[] = {
    {.word = "IN PROGRESS", .colour = &ui::Palette::accent},
    {.word = "STOPPED", .colour = &ui::Palette::text2},
    {.word = "DIDN'T WORK", .colour = &ui::Palette::danger},
    {.word = "DONE", .colour = &ui::Palette::success},
};

// The indexes rely on the row order above. Cancelled is tested before failed, so a stopped task
// never reads as a failure, whatever the caller passes.
const StateWordRow& stateWord(const Task& t, bool failed) {
    if (!t.done) return kStateWords[0];
    if (t.cancelled) return kStateWords[1];
    return failed ? kStateWords[2] : kStateWords[3];
}

// The panel rises on a spring that settles without a visible bounce.
constexpr float kPanelStiffness = 220, kPanelDamping = 0.86f;

// The header's height, from its top to the card's top.
float headerHeight() {
    const float s = ui::ctx.scale;
    const text::Metrics m = text::metrics(FontRole::Strong, 30 * s);
    // Repeats drawHeader's steps: 22 for the state word, the title's ascent and descent, then 20
    // of space. A changed size or gap there must be changed here too, or the content below
    // overlaps the title.
    return 22 * s + std::ceil(m.ascent) + std::ceil(m.descent) + 8 * s + 12 * s;
}

// y is a copy, so nothing moves for the caller; drawTaskScreen adds headerHeight itself.
void drawHeader(const Task& t, bool failed, double since, float left, float width, float y) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    // The sections share one start time and differ in delay (0, 0.04, 0.08 and 0.12), so they
    // appear one after the other from the top.
    ui::beginAppearAt(since, 0, 14);
    const StateWordRow& word = stateWord(t, failed);
    ui::capsLabel(p.*word.colour, word.word, left, y);
    y += 22 * s;
    const float size = 30 * s;
    const text::Metrics m = text::metrics(FontRole::Strong, size);
    // A title wider than the column is cut rather than run past it.
    const std::string title = text::ellipsize(FontRole::Strong, t.title, size, width + 1 * s);
    text::draw(FontRole::Strong, p.text, title, size, left - 1 * s, y + std::ceil(m.ascent), 0);
    ui::endAppear();
}

// Has two layouts, chosen by whether the script gave a total: text above a bar without a value, or
// a large percentage with the text beside it. Either way y ends below the bar.
void progressSection(const Task& t, double since, double elapsed, float left, float width,
                     float& y) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    ui::beginAppearAt(since, 0.04, 14);
    // The newest stage is the current one; before the first arrives the list is empty and back()
    // would be invalid.
    const std::string stage = t.stages.empty() ? "Starting" : t.stages.back().title;
    const std::string detail = taskDetailLine(t, elapsed);
    if (t.total < 1) {
        ui::textInBox(FontRole::Strong, p.text, stage, ui::Align::Left, 22 * s, {left, y},
                      {width, 34 * s});
        y += 42 * s;
        ui::textInBox(FontRole::Body, p.text3, detail, ui::Align::Left, ui::style.smallSize * s,
                      {left, y}, {width, 20 * s});
        y += 30 * s;
        // Passes -1 where a known total gives a fraction from 0 to 1. The id matches the other
        // branch's, so the bar remains one widget when a total turns up midway.
        ui::progressBar(ui::idOf("#bar"), p.accent, p.accent2, {left, y}, {width, 8 * s}, -1);
    } else {
        const float big = (text::brandFound ? 80 : 64) * s;
        const text::Metrics m = text::metrics(FontRole::Brand, big);
        // The number, the percent sign and both text lines are placed from this one baseline,
        // which keeps them aligned for either font size.
        const float baseline = y + std::ceil(m.ascent);
        const float w =
            ui::rollingNumber(ui::idOf("#pct"), FontRole::Brand, p.text,
                              percentOf(t.progress, t.total), big, left - 2 * s, baseline);
        text::drawTranslated(FontRole::Brand, p.text2, "%", big / 2, left + w + 4 * s, baseline, 0);
        // The text column starts after the number's returned width plus 44 units, which hold the
        // percent sign and a gap.
        const float x = left + w + 44 * s;
        const float columnWidth = std::max(0.0f, left + width - x);
        ui::textInBox(FontRole::Strong, p.text, stage, ui::Align::Left, 17 * s,
                      {x, baseline - 46 * s}, {columnWidth, 26 * s});
        ui::textInBox(FontRole::Body, p.text3, detail, ui::Align::Left, ui::style.smallSize * s,
                      {x, baseline - 18 * s}, {columnWidth, 20 * s});
        y = baseline + std::ceil(m.descent) + 14 * s;
        ui::progressBar(ui::idOf("#bar"), p.accent, p.accent2, {left, y}, {width, 8 * s},
                        barFraction(t.progress, t.total));
    }
    ui::endAppear();
    // The elapsed time changes without any input, so a frame is requested at the next full second:
    // at 12.3 that is 13. Without it the text could stand still.
    ui::requestWakeAt(std::floor(ui::ctx.now) + 1);
    y += 36 * s;
}

// Only the last stage can carry a failure or a stop; earlier ones were passed and show Good.
// Failed and running cannot both hold, since a failed task is done.
ui::Status stageStatus(bool last, bool running, bool failed, bool cancelled) {
    if (last && failed) return ui::Status::Failed;
    if (running) return ui::Status::Running;
    if (last && cancelled) return ui::Status::Missing;
    return ui::Status::Good;
}

void stageList(const Task& t, bool failed, double since, float left, float width, float y,
               float listBottom) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    ui::beginAppearAt(since, 0.08, 14);
    // With 40 units or less between y and the footer the list is left out, which happens in low
    // windows or under a tall failure card.
    if (listBottom > y + 40 * s) {
        const ui::Id list = ui::idOf("#stages");
        const float viewTop = y, viewHeight = listBottom - y;
        const float shown = ui::beginScroll(list, !t.done, {left, y}, {width, viewHeight});
        y += 4 * s;
        const float rowHeight = 36 * s, step = rowHeight + 12 * s;
        const std::size_t count = t.stages.size();
        // Rows wholly outside the view are only counted: a script may send
        // hundreds of stages.
        const float firstVisible = viewTop + shown - step,
                    lastVisible = viewTop + shown + viewHeight;
        // y advances in the loop header, so skipped rows still count towards the content's height.
        for (std::size_t i = 0; i < count; ++i, y += step) {
            // Rows are compared in unscrolled coordinates. At scale 1, with the view at 200,
            // scrolled by 96 and 300 high, tops from 248 to 596 are drawn; the extra step of 48
            // above keeps a row that is partly scrolled out.
            if (y < firstVisible || y > lastVisible) continue;
            const launcher::TaskStage& stage = t.stages[i];
            const bool last = i + 1 == count;
            const bool running = last && !t.done;
            if (i > 0) {
                // Fills the 12-unit gap above this row and reaches 2 into it, so the first row has
                // none. The result can be null and is tested before use.
                gfx::Instance* connector = gfx::addInstance(
                    gfx::InstanceKind::Rect, {left + 11 * s, y - 12 * s}, {2 * s, 14 * s}, 0);
                if (connector) connector->color0 = gfx::withOpacity(ui::withAlpha(p.tint, 0.07f));
            }
            // The index is part of the id, so each stage's icon keeps its own widget state between
            // frames.
            ui::statusIcon(ui::idOf("#stage", static_cast<int>(i)),
                           stageStatus(last, running, failed, t.cancelled), 0, left + 12 * s,
                           y + rowHeight / 2, 10 * s);
            const std::uint32_t colour = running ? p.text : last && failed ? p.danger : p.text2;
            ui::textInBox(running ? FontRole::Strong : FontRole::Body, colour, stage.title,
                          ui::Align::Left, ui::style.bodySize * s, {left + 36 * s, y},
                          {std::max(0.0f, width - 134 * s), rowHeight});
            // An end of 0 means the stage was not closed. The running one then counts up to now; a
            // stage left open by a finished task shows no time, since its length is unknown.
            if (running || stage.end != 0) {
                const double end = stage.end != 0 ? stage.end : ui::ctx.now;
                ui::textInBox(FontRole::Body, p.text3, durationText(end - stage.start),
                              ui::Align::Right, ui::style.smallSize * s,
                              {left + width - 104 * s, y}, {90 * s, rowHeight});
            }
        }
        // y is now past the last row, drawn or skipped, which gives the scroll area the full
        // content height.
        ui::endScroll(list, y);
    }
    ui::endAppear();
}

void footer(const Task& t, bool failed, double since, float left, float width, float footerY) {
    const float s = ui::ctx.scale;
    ui::beginAppearAt(since, 0.12, 14);
    float taken = 0;
    // After a failure drawTaskScreen holds the panel open, so a toggle would have no effect and is
    // left out.
    if (!failed) {
        const char* label = nav.logDetails ? "Hide details" : "Show details";
        const float w =
            std::min(width, ui::buttonWidth(label, text::icon::List, FontRole::Strong, {}));
        // The id is given separately because the label changes with the state; taken from the
        // label, it would become another widget on each click.
        if (ui::button(ui::idOf("#details"), label, ui::ButtonStyle::Ghost, text::icon::List, true,
                       FontRole::Strong, {left, footerY}, {w, 40 * s}))
            nav.logDetails = !nav.logDetails;
        taken = w;
    }
    // Cancelled but not yet done is the time in which the task is still stopping: the button
    // stays, disabled, with its other label. Tasks of kInstallKind offer no cancel at all.
    if (!t.done && t.kind != launcher::kInstallKind) {
        const char* label = t.cancelled ? "Stopping..." : "Cancel";
        const float w = std::min(std::max(0.0f, width - taken),
                                 ui::buttonWidth(label, text::icon::Stop, FontRole::Strong, {}));
        // Only opens the dialog; nothing is stopped from here.
        if (ui::button(label, ui::ButtonStyle::Secondary, text::icon::Stop, !t.cancelled,
                       FontRole::Strong, {left + width - w, footerY}, {w, 40 * s}))
            openDialog(Dialog::StopTask);
    }
    ui::endAppear();
}

void logPanel(const Task& t, float position, float panelTop, float left, float width, Vec2 origin,
              Vec2 size) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const float visible = origin.y + size.y - panelTop;
    // The spring may pass its target slightly, and the opacity must stay between 0 and 1.
    const float open = std::clamp(position, 0.0f, 1.0f);
    gfx::drawShadow(ui::withAlpha(p.shadow, 0.7f * open), {origin.x, panelTop - 4 * s},
                    {size.x, visible + 20 * s}, 16 * s, 16 * s);
    // Drawn 20 units past the window's bottom, so the lower edge of the outline stays out of
    // sight.
    gfx::drawRect(p.surface1, p.background, ui::withAlpha(p.tint, 0.06f), 0, {origin.x, panelTop},
                  {size.x, visible + 20 * s}, {16 * s, 16 * s, 0, 0}, ui::integerScale());
    gfx::fillRect(ui::withAlpha(p.tint, 0.12f), {origin.x + size.x / 2 - 18 * s, panelTop + 8 * s},
                  {36 * s, 4 * s}, {2 * s, 2 * s, 2 * s, 2 * s});
    // While the panel is still low the log is left out: at scale 1 it appears once more than 76
    // units are visible.
    if (visible - 36 * s > 40 * s)
        ui::logView(ui::idOf("#log"), t.log, {left - 12 * s, panelTop + 22 * s},
                    {width + 24 * s, visible - 36 * s});
}

}  // namespace

const char* taskStateWord(const Task& t) {
    return stateWord(t, taskFailed(t)).word;
}

// With 61 seconds elapsed, 40 of 100 steps compiled and an eta of 59 the line reads "1m 01s so far
// ·  40 of 100 steps  ·  about 59s left in this step".
std::string taskDetailLine(const Task& t, double elapsed) {
    std::string line = durationText(elapsed) + " so far";
    // Without a total there is no count or remaining time to show, even if eta is set.
    if (t.total < 1) {
        if (t.note == "linking")
            line += std::string(kSeparator) + "one long step: the whole game is optimised at once";
        return line;
    }
    if (t.note == "compiling")
        line +=
            kSeparator + std::to_string(t.progress) + " of " + std::to_string(t.total) + " steps";
    // A negative eta means there is no estimate; while linking with a known total that is worded
    // as taking longer than last time.
    if (t.eta >= 0)
        line += kSeparator + ("about " + durationText(t.eta) + " left in this step");
    else if (t.note == "linking")
        line += std::string(kSeparator) + "longer than the last time";
    return line;
}

bool taskFailed(const Task& t) {
    // Either sign is enough: an error text with exit code 0 fails too. A cancelled task never
    // counts as failed, even if stopping it left a nonzero exit code.
    return t.done && !t.cancelled && (t.exitCode != 0 || !t.error.empty());
}

int percentOf(int progress, int total) {
    if (total < 1) return 0;
    // In double, so a huge count cannot overflow; a count past the total or
    // below zero stays on the scale.
    return static_cast<int>(std::clamp(progress * 100.0 / total, 0.0, 100.0));
}

float barFraction(int progress, int total) {
    if (total < 1) return 0;
    // Not rounded to whole percents, so the bar moves between them: 199 of 200 gives 0.995.
    return static_cast<float>(std::clamp(static_cast<double>(progress) / total, 0.0, 1.0));
}

void drawTaskScreen(Vec2 origin, Vec2 size) {
    if (!nav.app || !nav.app->task) return;
    launcher::App& app = *nav.app;
    const Task& t = *app.task;
    TaskScreenMemory& memory = taskScreenMemory;
    const float s = ui::ctx.scale;

    const bool failed = taskFailed(t);
    const double since = entranceBase(Root::Task);
    // A new serial means another task, so what was remembered about the previous one's end is
    // replaced.
    if (t.serial != memory.taskSeen) {
        memory.taskSeen = t.serial;
        // A task first seen finished ended "long ago": its card shows at rest.
        memory.taskEndSeenAt = t.done ? ui::ctx.animClock - 10 : -1;
        memory.endSeen = t.done;
    }
    // A flag, not the time's sign: in the first ten seconds of a run "ten
    // seconds ago" is below 0 too.
    if (t.done && !memory.endSeen) {
        // The end was seen live: the entrance and the shake start from this frame. The flag makes
        // this happen once per task.
        memory.taskEndSeenAt = ui::ctx.animClock;
        memory.endSeen = true;
    }
    // Frozen at the task's end once it is done, else still counting.
    const double elapsed = (t.done ? t.end : ui::ctx.now) - t.start;

    // A failure opens the log whatever the user chose, without changing nav.logDetails.
    ui::springTo(memory.detailsPanel, nav.logDetails || failed ? 1.0f : 0.0f, kPanelStiffness,
                 kPanelDamping);
    const float position = memory.detailsPanel.x;

    // At scale 1 a height of 600 gives a panel of 252; from about 715 upwards it stays at 300.
    const float panelHeight = std::max(0.0f, std::min(300 * s, 0.42f * size.y));
    float panelTop = origin.y + size.y - panelHeight * std::clamp(position, 0.0f, 1.0f);
    const float centreX = origin.x + size.x / 2;
    const float width = std::max(0.0f, std::min(820 * s, size.x - 80 * s));
    const float left = centreX - width / 2;
    float y = origin.y + 34 * s;

    drawHeader(t, failed, since, left, width, y);
    y += headerHeight();
    const float cardTop = y;
    if (failed) {
        // The open panel stops at the failure card's bottom, so its buttons
        // stay visible whatever the message's length.
        const float room = origin.y + size.y - cardTop;
        // y grows downwards, so the larger value is the lower edge and the panel gives way to the
        // card.
        panelTop = std::max(panelTop, cardTop + failureCardHeight(t, width, room));
    }

    if (t.done) {
        // After false the task may be gone, so t must not be read again in this frame.
        if (!taskOutcomeCards(app, y, {left, origin.y}, {width, size.y})) return;
    } else {
        progressSection(t, since, elapsed, left, width, y);
    }
    // The cards may have replaced or deleted the task.
    if (!app.task || app.task->serial != memory.taskSeen) return;

    // The list ends 20 units above the footer, which itself starts 64 above the panel; both
    // therefore ride up as the panel opens.
    if (!t.stages.empty()) stageList(t, failed, since, left, width, y, panelTop - 84 * s);
    footer(t, failed, since, left, width, panelTop - 64 * s);
    if (position > 0.01f) logPanel(t, position, panelTop, left, width, origin, size);
}

}  // namespace screens
