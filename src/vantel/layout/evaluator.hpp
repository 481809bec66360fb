#pragma once
// Turns a kind's static panel declaration, with the module's current layout parameters, into a
// PanelDescriptor. A pure function of its inputs; a declaration it cannot honour is a fatal
// fault of that declaration.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel/layout/builder.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace vantel::layout::evaluator {

using vantel_core::ids::ModuleId;
using vantel_core::param::HasParamDispatch;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::layout_ctx::UiConcepts;
using vantel_panel_decl::decl::PanelDecl;
using vantel_panel_decl::orient::PortFlow;

using LayoutValues = std::vector<std::pair<LayoutParamId, ParamValue>>;
using ShapingValues = std::vector<std::pair<ParamId, ParamValue>>;

// A settings record made only of (id, value) pairs: what the resize preview lays out against.
class Shaped : public HasParamDispatch {
public:
    explicit Shaped(ShapingValues values) : values_(std::move(values)) {}
    std::optional<ParamValue> get_param(ParamId id) const override;

private:
    ShapingValues values_;
};

// Everything one evaluation reads.
struct EvalInput {
    const PanelDecl* decl = nullptr;
    const HasParamDispatch* state = nullptr;
    LayoutValues layout_params;
    PortFlow port_flow = PortFlow::Forward;
    std::optional<widget_spec::WidgetSpec> backdrop{};
    widgets::menu::PanelMenuFn menu_fn{};  // empty: none
    UiConcepts concepts{};
    ModuleId module{};
    std::uint64_t connected_inputs = 0;
    // Named in the refusals of a declaration that cannot be evaluated.
    std::string_view kind_name{};
};

descriptor::PanelDescriptor dispatch_evaluate(const EvalInput& in);

// The steps, each adding to the builder.
using Ctx = vantel_panel_decl::decl::LayoutCtx;
void apply_slot(builder::PanelBuilder& b, const vantel_panel_decl::decl::SlotDecl& slot, const Ctx& ctx);
void apply_slot_repeat(builder::PanelBuilder& b, const vantel_panel_decl::decl::SlotRepeat& repeat, const Ctx& ctx,
                       std::string_view kind_name);
void apply_port(builder::PanelBuilder& b, const vantel_dsp::layout_ctx::TeleportMap* teleports, ModuleId module,
                const vantel_panel_decl::decl::PortDeclData& port);
void apply_port_repeat(builder::PanelBuilder& b, const vantel_panel_decl::decl::PortRepeat& repeat, const Ctx& ctx,
                       std::string_view kind_name);
void apply_belt(builder::PanelBuilder& b, const PanelDecl& decl, const Ctx& ctx, std::string_view kind_name);
void install_belt_slot(builder::PanelBuilder& b, const vantel_panel_decl::decl::BeltSlot& slot);
void apply_backdrop(builder::PanelBuilder& b, widget_spec::WidgetSpec spec);
void apply_resize(builder::PanelBuilder& b, const vantel_panel_decl::decl::ResizeDecl& resize, const EvalInput& in,
                  const Ctx& ctx);

// The cell count of a declaration; a computed count whose routine is missing is refused with
// the kind's name instead of being called.
std::uint16_t resolve_panel_cells(const vantel_panel_decl::decl::Cells& cells, const Ctx& ctx,
                                  std::string_view kind_name, std::string_view what);

// The most rows among a song's patterns, starting from `start`.
std::uint16_t resolve_tracker_visible_rows(std::span<const std::uint16_t> pattern_rows, std::uint16_t start);

// The menu of a declaration's static entries after the kind's own rows (with a separator
// between them), or of the kind's rows alone.
std::shared_ptr<const widgets::menu::PanelMenuBuilder> apply_static_menu(
    std::span<const vantel_panel_decl::decl::MenuDecl> entries, widgets::menu::PanelMenuFn menu_fn);
std::shared_ptr<const widgets::menu::PanelMenuBuilder> apply_dynamic_menu(widgets::menu::PanelMenuFn menu_fn);

}  // namespace vantel::layout::evaluator
