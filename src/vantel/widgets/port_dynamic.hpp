#pragma once
// Ports sliding along their panel's outline: when a port is sent to a new place on the edge it
// glides there the shorter way round, around corners if need be, easing out over about a quarter
// of a second. Coordinates are panel-local canvas units.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vantel/cord/port.hpp"
#include "vantel/cord/port_handle.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::widgets::port_dynamic {

using graphics::Point;
using port_handle::PortHandle;
using vantel_panel_decl::orient::Edge;

// A stretch (start, end) along one edge.
using Interval = std::array<float, 2>;

// The parts of [lo, hi] no blocked pair covers, in increasing order, into `out`; pairs whose end
// is not beyond their start block nothing, and no zero-length stretch is given. `scratch` is a
// buffer the call may reuse.
void compute_free_intervals(float lo, float hi, std::span<const Interval> blocked, std::vector<Interval>& scratch,
                            std::vector<Interval>& out);
// The same, with buffers of its own.
std::vector<Interval> compute_free_intervals(float lo, float hi, std::vector<Interval> blocked);

// Where a point lies along the outline of a w x h rectangle, clockwise from its top-left corner:
// the top edge 0..w, the right edge w..w+h, the bottom edge (right to left) w+h..2w+h, the left
// edge (bottom to top) 2w+h..2w+2h. The nearest edge takes the point; on a tie top beats right
// beats bottom beats left. A negative size is fatal.
float perimeter_param(float x, float y, float w, float h);

// The outward normal of an edge, panel-local with y downwards.
Point edge_normal(Edge e) noexcept;

struct PortMotion {
    enum class State : std::uint8_t { CounterClockwise = 0, Clockwise = 1, Rest = 2 };

    Point position{};
    Point normal{};
    Point target{};
    float start_param = 0.0f;
    float end_param = 0.0f;
    float progress = 0.0f;
    Edge edge = Edge::Head;
    State state = State::Rest;

    // A port resting at `at` on `edge`, its target where it is.
    static PortMotion resting(Point at, Edge edge) noexcept;
    bool moving() const noexcept { return state != State::Rest; }
    // Where a cord meets the port and the way it leaves.
    operator cord::CordPort() const noexcept { return {position, normal}; }
};

class MotionStore {
public:
    const PortMotion* get(const PortHandle& handle) const;
    // Sets or replaces a port's motion.
    void insert(const PortHandle& handle, const PortMotion& motion);
    // Sends a port towards (tx, ty) on `edge` of a w x h panel. A port the store has not seen
    // starts from `resting`. A running motion already aimed there, or a resting port already
    // there (both within sqrt(0.1)), is left alone; otherwise the motion turns from where the
    // port is now.
    void animate(const PortHandle& handle, const PortMotion& resting, Edge edge, float tx, float ty, float w, float h);
    // Advances every running motion by dt seconds on a w x h panel.
    void tick(float dt, float w, float h);
    // Runs the motions to their ends: quarter-second ticks, at most 64 of them.
    void settle(float w, float h);
    // Keeps only the motions of the given ports.
    void retain(const std::unordered_set<PortHandle>& keep);
    // Drops every motion.
    void clear();

    // The ports these motions stand in for were drawn anew, so a port without a motion may rest
    // elsewhere now.
    void ports_rebuilt() noexcept { bump(); }

    std::uint64_t animating() const noexcept { return animating_; }
    std::size_t size() const noexcept { return motions_.size(); }
    // Changes with every change of a motion or of the ports under them. Drawn from one count for
    // every store, so a panel made anew never repeats what an earlier panel's store showed.
    std::uint64_t revision() const noexcept { return revision_; }

private:
    void bump() noexcept;

    std::unordered_map<PortHandle, PortMotion> motions_;
    std::uint64_t animating_ = 0;
    std::uint64_t revision_ = 0;
};

}  // namespace vantel::widgets::port_dynamic
