// Toolkit internals shared by the toolkit's files and its tests only.
#pragma once

namespace ui {

// A frame step longer than this (10 s) is cut, so a wild dt cannot hang a spring.
inline constexpr int maxSpringSubSteps = 2400;

// Number of sub-steps of at most 1/240 s that one spring update takes for dt.
int springSubSteps(float dt);

// The state-store collection of endFrame: every 120 frames, drops entries
// unseen for more than 600 frames.
void collectWidgetStates();

// Back to the start values: context, state store, layer stack.
void resetContext();

}  // namespace ui
