// Scroll areas and the log view: a clipped, smoothly scrolling region with
// wheel, tail-follow and a draggable overlay scrollbar; the monospace task
// log drawn line by line with its error lines marked. The page pieces are in
// ui/page.h. UI thread only; nothing fails.
//
// A scroll area: beginScroll, draw the content at growing y (unscrolled local
// coordinates), endScroll with the y where the content ended. Between the two
// the draw list has the area's clip and the scroll offset; the pair nests
// like the draw-list stacks.
#pragma once

#include "ui/core.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui {

struct ScrollState {
    float shown = 0;          // offset drawn in this frame, pixels from the top
    float target = 0;         // offset `shown` glides to
    float content = 0;        // content height measured by the last endScroll
    gfx::Box view;            // the area's rectangle in this frame (local coordinates)
    float visibility = 0;     // scrollbar opacity factor 0..1
    double lastScroll = -10;  // `now` of the last wheel scroll or thumb drag
    bool dragging = false;
    float dragStartY = 0;
    float dragStartTarget = 0;
    bool atBottom = true;  // following the tail
    uint64_t lastFrame = 0;
};

// One state per area id ever used; an area not drawn in the previous frame
// starts again from these values.
extern std::unordered_map<Id, ScrollState> scrollStates;

ScrollState& scrollState(Id id);
// Returns the offset shown in this frame.
float beginScroll(Id id, bool followTail, Vec2 pos, Vec2 size);
// For an area whose place outlives its absences: when it was not drawn in
// the previous frame, it starts at `offset` of a content `content` high
// (both as it was last drawn) instead of at the top. Before beginScroll.
void resumeScroll(Id id, float offset, float content);
void endScroll(Id id, float contentBottom);

// The task log: lines oldest first, only the visible ones drawn.
void logView(Id id, const std::deque<std::string>& lines, Vec2 pos, Vec2 size);

}  // namespace ui
