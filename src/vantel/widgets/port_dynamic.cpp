/*
 * Moves ports along a panel's outline by treating the outline as one closed line. animate turns
 * the present place and the target into perimeter parameters and picks a direction; tick then
 * eases progress towards 1, and place_at turns the parameter back into a point and normal.
 * MotionStore keeps animating_ equal to the number of moving entries, which lets tick return at
 * once when nothing runs, so code that changes a state has to adjust the count as well.
 * compute_free_intervals stands apart and finds the uncovered stretches of a range.
 */
#include "vantel/widgets/port_dynamic.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "vantel_core/fatal.hpp"

namespace vantel::widgets::port_dynamic {

namespace {

// Below this squared distance a new target counts as the one already held.
constexpr float kSameTarget = 0.1f;
// The motion's time constant, in milliseconds.
constexpr float kTimeConstantMs = 250.0f;
// Easing only approaches 1, so a motion ends here, after about 6.9 time constants or 1.7 seconds.
constexpr float kDone = 0.999f;

// Brings v into [0, period), so wrap(-30, 300) is 270. A zero or NaN period gives 0, which keeps a
// panel without size from producing NaN.
float wrap(float v, float period) {
    if (!(period > 0.0f)) return 0.0f;
    float r = std::fmod(v, period);
    if (r < 0.0f) r += period;
    // fmod of a value just below a multiple can round up to the period itself.
    return r >= period ? 0.0f : r;
}

float squared(Point a, Point b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The place and normal at perimeter parameter s.
void place_at(PortMotion& m, float s, float w, float h) {
    // The inverse of perimeter_param for s in [0, 2w + 2h). On a 100 x 50 panel 120 is (100, 20),
    // 170 is (80, 50) and 270 is (0, 30). A value exactly at a corner belongs to the next edge
    // clockwise.
    if (s < w) {
        m.position = {s, 0.0f};
        m.normal = {0.0f, -1.0f};
    } else if (s < w + h) {
        m.position = {w, s - w};
        m.normal = {1.0f, 0.0f};
    } else if (s < 2.0f * w + h) {
        m.position = {2.0f * w + h - s, h};
        m.normal = {0.0f, 1.0f};
    } else {
        m.position = {0.0f, 2.0f * w + 2.0f * h - s};
        m.normal = {-1.0f, 0.0f};
    }
}

// Advances one running motion; true while it still runs.
bool step(PortMotion& m, float k, float w, float h) {
    // The remaining distance shrinks by the factor k, so the result depends on the total time and
    // not on how it is cut into ticks. With k = 0.368 progress goes 0, 0.632, 0.865.
    m.progress = std::min(1.0f, m.progress + (1.0f - m.progress) * (1.0f - k));
    if (m.progress >= kDone) {
        // The stored target and edge are taken over exactly, because at a corner the parameter
        // alone would give the next edge's normal.
        m.position = m.target;
        m.normal = edge_normal(m.edge);
        m.state = PortMotion::State::Rest;
        return false;
    }
    const float p = 2.0f * (w + h);
    const float d = wrap(m.end_param - m.start_param, p);
    // Signed distance to travel. With p = 300, going from 280 to 20 clockwise is +40 and passes
    // the top-left corner; from 20 to 280 counterclockwise it is -40.
    const float way = m.state == PortMotion::State::Clockwise ? d : -(p - d);
    place_at(m, wrap(m.start_param + way * m.progress, p), w, h);
    return true;
}

}  // namespace

void compute_free_intervals(float lo, float hi, std::span<const Interval> blocked, std::vector<Interval>& scratch,
                            std::vector<Interval>& out) {
    out.clear();
    if (!(lo < hi)) return;
    // blocked must not view scratch or out, as both are emptied before it is read.
    scratch.clear();
    for (const Interval& b : blocked) {
        const float start = std::max(b[0], lo), end = std::min(b[1], hi);
        // A pair holding NaN fails this comparison too, so the sort below never sees one.
        if (end > start) scratch.push_back({start, end});
    }
    if (scratch.empty()) {
        out.push_back({lo, hi});
        return;
    }
    // Pairs of equal start merge to the same stretch whatever their order, so no stable sort
    // (and its buffer) is needed.
    std::sort(scratch.begin(), scratch.end(), [](const Interval& a, const Interval& b) { return a[0] < b[0]; });
    std::size_t merged = 0;
    for (std::size_t i = 1; i < scratch.size(); ++i) {
        // Touching stretches merge as well, so no empty gap arises. Over 0 to 100, the pairs
        // 10-30, 20-40 and 90-120 become 10-40 and 90-100, leaving 0-10 and 40-90 free.
        if (scratch[i][0] <= scratch[merged][1])
            scratch[merged][1] = std::max(scratch[merged][1], scratch[i][1]);
        else
            scratch[++merged] = scratch[i];
    }
    float at = lo;
    for (std::size_t i = 0; i <= merged; ++i) {
        if (at < scratch[i][0]) out.push_back({at, scratch[i][0]});
        at = scratch[i][1];
    }
    if (at < hi) out.push_back({at, hi});
}

std::vector<Interval> compute_free_intervals(float lo, float hi, std::vector<Interval> blocked) {
    std::vector<Interval> scratch, out;
    compute_free_intervals(lo, hi, blocked, scratch, out);
    return out;
}

float perimeter_param(float x, float y, float w, float h) {
    VANTEL_ASSERT(w >= 0.0f && h >= 0.0f, "min > max, or either was NaN");
    const float cx = std::clamp(x, 0.0f, w);
    const float cy = std::clamp(y, 0.0f, h);
    const float top = std::fabs(y);
    const float right = std::fabs(w - x);
    const float bottom = std::fabs(h - y);
    const float left = std::fabs(x);
    int best = 0;
    float nearest = top;
    // Strict comparisons in this order settle ties at the corners. The distances use the unclamped
    // point; the clamped one only keeps the result on the chosen edge.
    if (right < nearest) best = 1, nearest = right;
    if (bottom < nearest) best = 2, nearest = bottom;
    if (left < nearest) best = 3;
    switch (best) {
        case 0: return cx;
        case 1: return w + cy;
        case 2: return w + h + (w - cx);
        default: return 2.0f * w + h + (h - cy);
    }
}

Point edge_normal(Edge e) noexcept {
    switch (e) {
        case Edge::Head: return {-1.0f, 0.0f};
        case Edge::Tail: return {1.0f, 0.0f};
        case Edge::LeadSide: return {0.0f, -1.0f};
        case Edge::TrailSide: return {0.0f, 1.0f};
    }
    return {0.0f, 0.0f};
}

PortMotion PortMotion::resting(Point at, Edge edge) noexcept {
    PortMotion m;
    m.position = at;
    m.normal = edge_normal(edge);
    m.target = at;
    m.progress = 1.0f;
    m.edge = edge;
    m.state = State::Rest;
    return m;
}

const PortMotion* MotionStore::get(const PortHandle& handle) const {
    // The pointer refers into the map: it survives later insertions but not the removal of its
    // entry by retain or clear.
    const auto it = motions_.find(handle);
    return it == motions_.end() ? nullptr : &it->second;
}

void MotionStore::bump() noexcept {
    static std::atomic<std::uint64_t> next{0};
    // Relaxed order is enough, since only distinct numbers are needed. Adding 1 keeps 0 for a
    // store that has never changed.
    revision_ = next.fetch_add(1, std::memory_order_relaxed) + 1;
}

void MotionStore::insert(const PortHandle& handle, const PortMotion& motion) {
    bump();
    auto [it, fresh] = motions_.try_emplace(handle, motion);
    if (!fresh) {
        // The replaced motion must leave the count before it is overwritten.
        if (it->second.moving()) --animating_;
        it->second = motion;
    }
    if (motion.moving()) ++animating_;
}

void MotionStore::animate(const PortHandle& handle, const PortMotion& resting, Edge edge, float tx, float ty, float w,
                          float h) {
    auto [it, fresh] = motions_.try_emplace(handle, resting);
    if (fresh && resting.moving()) ++animating_;
    PortMotion& m = it->second;
    const Point target{tx, ty};
    // A moving port is compared by its target, a resting one by its position. Repeating the same
    // request each frame therefore does not restart the easing.
    if (m.moving() && squared(m.target, target) < kSameTarget) return;
    if (!m.moving() && squared(m.position, target) < kSameTarget) {
        if (fresh) bump();
        return;
    }
    bump();
    const float p = 2.0f * (w + h);
    const float s0 = perimeter_param(m.position.x, m.position.y, w, h);
    const float s1 = perimeter_param(tx, ty, w, h);
    const float d = wrap(s1 - s0, p);
    // Must come before state is set below, or a redirected motion would be counted twice.
    if (!m.moving()) ++animating_;
    m.target = target;
    m.start_param = s0;
    m.end_param = s1;
    m.progress = 0.0f;
    m.edge = edge;
    // Equal distances both ways go clockwise.
    m.state = d <= p - d ? PortMotion::State::Clockwise : PortMotion::State::CounterClockwise;
}

void MotionStore::tick(float dt, float w, float h) {
    if (animating_ == 0) return;
    bump();
    const float k = std::exp(-1000.0f * dt / kTimeConstantMs);
    std::uint64_t running = 0;
    for (auto& [handle, m] : motions_)
        if (m.moving() && step(m, k, w, h)) ++running;
    animating_ = running;
}

void MotionStore::settle(float w, float h) {
    // Each tick is one time constant, so a motion from the start ends on the seventh; the limit
    // only bounds the loop.
    for (int i = 0; i < 64 && animating_ > 0; ++i) tick(0.25f, w, h);
}

void MotionStore::retain(const std::unordered_set<PortHandle>& keep) {
    const std::size_t had = motions_.size();
    std::erase_if(motions_, [&](const auto& entry) {
        if (keep.contains(entry.first)) return false;
        // The count is corrected while the entry still exists; the revision changes only if
        // something was removed.
        if (entry.second.moving()) --animating_;
        return true;
    });
    if (motions_.size() != had) bump();
}

void MotionStore::clear() {
    bump();
    motions_.clear();
    animating_ = 0;
}

}  // namespace vantel::widgets::port_dynamic
