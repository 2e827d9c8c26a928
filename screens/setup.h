// The setup wizard's step choice and page slide as pure functions, and its
// two module values, so the rules can be checked without drawing.
//
// UI thread only. Nothing here fails.
#pragma once

#include "gfx/draw_list.h"

#include <cstdint>

namespace launcher {
class App;
}

namespace screens {

// The toolkit frame of the wizard's last frame (0: never drawn).
extern std::uint64_t wizardLastFrame;
// +1 when the last page change went to a later step, else -1.
extern int wizardSlideDirection;

// A finished step holds an automatic change away from it this long.
inline constexpr double kStepHoldSeconds = 0.9;

// One frame's step choice.
struct StepChoice {
    int shown = 0;          // the page to show
    double holdStart = -1;  // the hold's start afterwards (-1: none)
    bool taken = false;     // the shown page changed: it slides in
    bool holding = false;   // a finished step waits out its hold: draw again
};

// `wasOnScreen` false (the wizard comes back): the target at once, nothing
// slides, no hold. Otherwise a requested target is taken at once, an
// automatic one too unless the shown step is finished; then it waits until
// kStepHoldSeconds have passed since the hold began. A hold the target came
// back from keeps its start.
StepChoice chooseStep(bool wasOnScreen, int shown, int target, bool requested, bool shownFinished,
                      double holdStart, double now);

// The step the wizard moves to by itself: Folder while its warnings wait to
// be acknowledged on a fresh report of a folder that has no build, else the
// disc until it is verified, then Game once the build tools will do, else
// Build tools.
int automaticStep(const launcher::App& app, bool folderAcknowledged);
// Slide progress 0..1 of a page change at `changedAt`; 1 with motion off.
float slideProgress(double changedAt, double now, float motion);

// --- what the step pages share ---

// A report to read: the check has a result and either runs again (its last
// report stays meanwhile) or gave an object.
bool reportAtHand(const launcher::App& app);
// A task exists that has not ended.
bool taskBusy(const launcher::App& app);
// The spinner and "Checking this PC..." at y; moves y below them.
void checkingLine(float& y, gfx::Vec2 origin, gfx::Vec2 size);
// Without a report to read, draws the checking line or, for a check that
// ended without one, the check-failed notice, and returns true.
bool drawReportMissing(launcher::App& app, float& y, gfx::Vec2 origin, gfx::Vec2 size);

// The rail's spacing between step centres for the content width, never
// below 0, and a step's proximity to the highlight (0 with no spacing).
float railSpacing(float contentWidth, float scale);
float railProximity(float highlightX, float centreX, float spacing);

}  // namespace screens
