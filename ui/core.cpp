#include "ui/core.h"

#include "ui/core_internal.h"
#include "ui/palette.h"

#include <algorithm>
#include <cmath>

namespace ui {

Context ctx;
ItemLog itemLog;
std::unordered_map<Id, WidgetState>& widgetStates = ctx.widgetStates;
std::vector<int> layerStack;

namespace {

constexpr uint64_t fnvPrime = 0x100000001B3ull;
constexpr uint64_t fnvBasis = 0xCBF29CE484222325ull;
constexpr uint64_t topScope = 0x9E3779B97F4A7C15ull;

uint64_t parentId() {
    return ctx.idStack.empty() ? topScope : ctx.idStack.back();
}

uint64_t fnvBytes(uint64_t h, std::string_view bytes) {
    for (unsigned char b : bytes) h = (h ^ b) * fnvPrime;
    return h;
}

}  // namespace

float integerScale() {
    float s = std::floor(ctx.scale);
    return s > 1.0f ? s : 1.0f;
}

Id idOf(std::string_view label) {
    const Id id = fnvBytes(parentId() ^ fnvBasis, label);
    if (itemLog.on) noteLabel(id, label);
    return id;
}

Id idOf(std::string_view label, int index) {
    uint64_t start = parentId() + uint64_t(int64_t(index)) * 0x9E3779B1ull + 1;
    const Id id = fnvBytes(start ^ fnvBasis, label);
    if (itemLog.on) noteLabel(id, label);
    return id;
}

void noteLabel(Id id, std::string_view label) {
    auto it = itemLog.labels.find(id);
    if (it != itemLog.labels.end())
        it->second.assign(label);
    else if (itemLog.labels.size() < ItemLog::kMaxItems)
        itemLog.labels.emplace(id, std::string(label));
}

void pushId(std::string_view label) {
    ctx.idStack.push_back(idOf(label));
}
void pushId(int index) {
    ctx.idStack.push_back(idOf("#", index));
}

void popId() {
    if (ctx.idStack.empty()) {
        ctx.idPoppedEmpty = true;
        return;
    }
    ctx.idStack.pop_back();
}

std::string_view visibleLabel(std::string_view label) {
    std::size_t at = label.find("##");
    return at == std::string_view::npos ? label : label.substr(0, at);
}

WidgetState& widgetState(Id id) {
    auto [it, inserted] = ctx.widgetStates.try_emplace(id);
    WidgetState& st = it->second;
    if (!inserted) {
        st.fresh = st.lastFrame + 1 < ctx.frame;
        if (st.fresh) {
            uint64_t last = st.lastFrame;
            st = WidgetState{};
            st.lastFrame = last;
        }
    }
    st.lastFrame = ctx.frame;
    return st;
}

void collectWidgetStates() {
    if (ctx.frame % 120 != 0) return;
    std::erase_if(ctx.widgetStates,
                  [](const auto& entry) { return entry.second.lastFrame + 600 < ctx.frame; });
}

void pushLayer(int n, bool raise) {
    layerStack.push_back(ctx.layer);
    ctx.layer = n;
    if (raise && n > ctx.maxLayer) ctx.maxLayer = n;
}

void popLayer() {
    if (layerStack.empty()) {
        ctx.layerPoppedEmpty = true;
        return;
    }
    ctx.layer = layerStack.back();
    layerStack.pop_back();
}

void beginDisabled() {
    ++ctx.disabledDepth;
}

void endDisabled() {
    if (ctx.disabledDepth > 0)
        --ctx.disabledDepth;
    else
        ctx.disabledPoppedEmpty = true;
}

bool canInteract() {
    return ctx.disabledDepth == 0 && ctx.layer >= ctx.topLayer;
}

void requestFrame() {
    ctx.animating = true;
}

void requestWakeAt(double t) {
    if (ctx.wakeAt == 0 || t < ctx.wakeAt) ctx.wakeAt = t;
}

// Within this of the target a smoothing lands. Far from zero one float step
// is wider than 0.002 (at a scroll offset of 75620 one ulp is 0.0078) and the
// exponential step can round back onto the value it left: there the
// tolerance grows with the target so the value lands instead of asking for
// frames forever.
static float landing(float target) {
    return std::max(0.002f, std::fabs(target) * 1e-6f);
}

void smoothTo(float& v, float target, float rate) {
    // Most values rest at their target; the checks below would keep them so.
    if (v == target) return;
    // A value that went non-finite (a NaN input upstream) starts over at the target.
    if (ctx.motion <= 0 || !std::isfinite(v) || std::fabs(v - target) < landing(target)) {
        v = target;
        return;
    }
    v = (v - target) * std::exp(-rate * ctx.dt) + target;
    if (std::fabs(v - target) < landing(target)) {
        v = target;
    } else {
        ctx.animating = true;
    }
}

int springSubSteps(float dt) {
    // dt arrives as a float: 0.1f is a hair above 0.1, and a plain ceil of
    // dt * 240 would add a 25th step of a few nanoseconds.
    double n = std::ceil(double(dt) * 240.0 - 1e-3);
    if (!(n > 0)) return 0;
    return n < maxSpringSubSteps ? int(n) : maxSpringSubSteps;
}

bool springTo(Spring& s, float target, float stiffness, float dampingRatio) {
    s.target = target;
    if (ctx.motion <= 0 || !s.initialised || !std::isfinite(s.x) || !std::isfinite(s.v)) {
        s.x = target;
        s.v = 0;
        s.initialised = true;
        return false;
    }
    if (s.x == target && s.v == 0) return false;  // at rest on its target: stepping changes nothing
    float c = 2.0f * dampingRatio * std::sqrt(stiffness);
    int n = springSubSteps(ctx.dt);
    constexpr float step = 1.0f / 240.0f;
    for (int i = 0; i < n; ++i) {
        float h = i + 1 < n ? step : ctx.dt - float(n - 1) * step;
        s.v += ((target - s.x) * stiffness - c * s.v) * h;
        s.x += s.v * h;
    }
    if (std::fabs(target - s.x) < 0.0005f && std::fabs(s.v) < 0.005f) {
        s.x = target;
        s.v = 0;
        return false;
    }
    ctx.animating = true;
    return true;
}

uint32_t alphaByte(float f) {
    f = f > 0 ? (f < 1 ? f : 1.0f) : 0.0f;
    return uint32_t(f * 255.0f + 0.5f);
}

void focusRing(float focus, Vec2 pos, Vec2 size, float radius) {
    if (!(focus > 0.01f) || !(size.x > 0) || !(size.y > 0)) return;
    gfx::strokeRect(withAlphaByte(palette.accent, alphaByte(0.85f * focus)), pos, size,
                    2 * ctx.scale, corners(radius));
}

void resetContext() {
    ctx = Context{};
    layerStack.clear();
}

}  // namespace ui
