#pragma once
// The drawn route of a cord: two joined cubic Bezier segments shaped by the route model.
#include <array>

#include "vantel/cord/port.hpp"
#include "vantel/cord/sub_class.hpp"

namespace vantel::cord {

struct RouteTuning;

struct RouteShape {
    // Points 0..3 are the first segment, 3..6 the second; 0 is the first argument's position,
    // 6 the second's.
    std::array<Point, 7> points{};
    SubClass sub_class = SubClass::RightTilt;
    bool mirrored = false;
    bool swapped = false;
};

// Pure; allocates nothing. Runs for every cord on every frame.
RouteShape route_target(const CordPort& start, const CordPort& end, const RouteTuning& tuning);

// How far `a` still is from `b`: the largest distance between interior points 1 to 5 (a distance
// that is not a number is passed over), at least 0.
float route_distance(const RouteShape& a, const RouteShape& b) noexcept;

}  // namespace vantel::cord
