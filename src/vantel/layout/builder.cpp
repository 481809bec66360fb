/*
 * Fills a panel descriptor step by step and checks it once at the end. Widgets and ports are
 * numbered by two separate counters in call order, so reordering the steps changes the numbers.
 * Misuse ends in a fatal error rather than a half-built panel.
 */
#include "vantel/layout/builder.hpp"

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel::layout::builder {

// Takes the belt and an index instead of a pointer to the slot, because a later push can
// reallocate the belt. The slot must exist and hold a title.
void TitleHandle::editable(std::vector<descriptor::BeltSlot>& belt, std::size_t index,
                           vantel_core::param::LayoutParamId param, std::string fallback) {
    if (index >= belt.size())
        vantel_core::fatal(fmt::format("index out of bounds: the len is {} but the index is {}", belt.size(), index));
    auto* t = belt[index].widget.get_if<widget_spec::TitleSpec>();
    if (t == nullptr) vantel_core::fatal("internal error: entered unreachable code: TitleHandle slot is not a title");
    t->editable = widget_spec::TitleBinding{param, std::move(fallback)};
}

TitleHandle PanelBuilder::title(std::string text) {
    d.belt.push_back(descriptor::BeltSlot{widget_spec::TitleSpec{std::move(text), std::nullopt}});
    return TitleHandle{d.belt.size() - 1};
}

void PanelBuilder::set_backdrop(widget_spec::WidgetSpec spec) {
    if (d.backdrop) vantel_core::fatal("PanelBuilder::backdrop already set");
    // The backdrop draws its number from the same counter as the other widgets.
    d.backdrop = descriptor::WidgetDecl{std::move(spec), std::nullopt, next_widget(), 0, 255};
    d.backdrop_archetype = true;
}

void PanelBuilder::push_port(descriptor::PortDecl port) {
    // Overwrites whatever handle the caller had put in the port.
    port.handle = next_handle_++;
    d.ports.push_back(std::move(port));
}

PanelDescriptor PanelBuilder::finish() && {
    if (d.main_cells == 0 || d.cross_cells == 0)
        vantel_core::fatal("PanelBuilder::finish before main_cells/cross_cells were set");
    // Both fields are publicly reachable through d, so they can disagree even though set_backdrop
    // sets them together.
    if (d.backdrop_archetype != d.backdrop.has_value())
        vantel_core::fatal(
            fmt::format("Backdrop archetype requires a backdrop widget; standard archetype forbids one "
                        "(archetype: {}, backdrop: {})",
                        d.backdrop_archetype, d.backdrop.has_value()));
    return std::move(d);
}

}  // namespace vantel::layout::builder
