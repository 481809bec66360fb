// The pattern editor's grid: its layout, hit tests and drawing.
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/tracker_pattern.hpp"

namespace vantel::widgets::tracker_pattern {

void TrackerPatternWidget::draw(const display::DisplayDrawCtx&) {}

}  // namespace vantel::widgets::tracker_pattern
