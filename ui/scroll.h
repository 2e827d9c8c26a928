// Scroll areas, the log view and page pieces: a clipped, smoothly scrolling
// region with wheel, tail-follow and a draggable overlay scrollbar; the
// monospace task log drawn line by line with its error lines marked; the
// staggered entrance of list items; the page heading and the caption/value
// row. UI thread only; nothing fails.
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
void endScroll(Id id, float contentBottom);

// The task log: lines oldest first, only the visible ones drawn.
void logView(Id id, const std::deque<std::string>& lines, Vec2 pos, Vec2 size);

// Fade and slide-up of list item `index` from `start` (animClock seconds);
// distance in design units. Pair with endAppear.
void beginAppear(int index, double start, float distance);
void endAppear();

// Eyebrow (may be empty), title and body (may be empty); returns the y below.
float pageHeading(std::string_view eyebrow, uint32_t eyebrowColour, std::string_view title,
                  Vec2 pos, Vec2 size, std::string_view body);
// Caption on the left, wrapped value beside it; value colour 0 means `text`.
// Returns the row's height.
float labelValueRow(std::string_view caption, std::string_view value, uint32_t valueColour,
                    Vec2 pos, Vec2 size);

}  // namespace ui
