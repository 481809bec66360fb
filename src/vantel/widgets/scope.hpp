#pragma once
// The Scope's panel display: the view condenses the heard samples into columns (lowest, highest,
// and whether a rising zero crossing lies in it) once a frame; the display draws the oldest of
// them as a band with a line through its middle. Fast mode stands a periodic signal still
// against a rising crossing; slow mode scrolls.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/staging.hpp"

namespace vantel::widgets::scope {

struct Column {
    float lowest = 0.0f;
    float highest = 0.0f;
    bool crossed = false;
    bool operator==(const Column&) const = default;
};

class ScopeView {
public:
    void push_samples(std::span<const float> samples, float rate, std::uint64_t lanes, staging::Clock::time_point at);
    void service(const display::ViewServiceCtx& ctx);

    const std::vector<Column>& columns() const { return columns_; }
    float sample_rate() const { return sample_rate_; }
    std::uint64_t lanes() const { return lanes_; }
    bool slow() const { return slow_; }
    const staging::AudibleSeries<float>& series() const { return series_; }

private:
    struct OpenColumn {
        std::size_t count = 0;
        float lowest = std::numeric_limits<float>::infinity();
        float highest = -std::numeric_limits<float>::infinity();
        bool crossed = false;
    };

    std::vector<Column> columns_;
    staging::AudibleSeries<float> series_;
    OpenColumn open_{};
    std::uint64_t lanes_ = 1;
    float previous_ = 0.0f;
    float sample_rate_ = 44'100.0f;
    bool slow_ = false;
};

struct ScopeDisplay {
    float width = 0.0f;
    float height = 0.0f;
    // Rebuilt on every draw; kept so that their storage is reused.
    std::vector<graphics::Point> outline{};
    std::vector<graphics::Point> centre{};

    void draw(const display::DisplayDrawCtx& ctx);
};

// The whole width in units, never negative: two columns are drawn per unit.
std::size_t whole_width(float width);
// How many points a curve of `width` canvas units may have at `scale` pixels a unit and one point
// pair per `detail` pixels; at least `floor`, and saturating for a detail of 0, below 0 or NaN.
std::size_t point_budget(float width, float scale, float detail, std::size_t floor);

}  // namespace vantel::widgets::scope
