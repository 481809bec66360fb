#pragma once
// Assembles one PanelDescriptor: the evaluator sets the plain fields and adds the rest through
// the steps, which number widgets and port handles in building order.
#include <cstdint>
#include <string>

#include "vantel/layout/descriptor.hpp"

namespace vantel::layout::builder {

using descriptor::PanelDescriptor;

// The belt slot the title step has just pushed.
struct TitleHandle {
    std::size_t index = 0;
    // Binds the title at `index` to a text layout parameter, with the declared title as fallback.
    static void editable(std::vector<descriptor::BeltSlot>& belt, std::size_t index,
                         vantel_core::param::LayoutParamId param, std::string fallback);
};

class PanelBuilder {
public:
    PanelDescriptor d;

    TitleHandle title(std::string text);
    void push_belt(descriptor::BeltSlot slot) { d.belt.push_back(std::move(slot)); }
    void set_backdrop(widget_spec::WidgetSpec spec);
    // Takes the next WidgetRef.
    ids::WidgetRef next_widget() { return ids::WidgetRef{next_widget_++}; }
    void push_slot(descriptor::SlotDecl slot) { d.slots.push_back(std::move(slot)); }
    // Gives the port the next handle.
    void push_port(descriptor::PortDecl port);
    void set_menu(std::shared_ptr<const widgets::menu::PanelMenuBuilder> menu) { d.menu = std::move(menu); }
    void set_resize(module_panel::ResizeSpec spec) { d.resize = std::move(spec); }

    PanelDescriptor finish() &&;

private:
    std::uint16_t next_widget_ = 0;
    std::uint16_t next_handle_ = 0;
};

}  // namespace vantel::layout::builder
