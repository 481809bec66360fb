// A panel's widgets found by key, its titles' names and the opening of its controls.
#include <utility>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/widgets/random.hpp"

namespace vantel::layout::module_panel {

namespace {

namespace w = vantel::widgets;

const w::BeltSlotKey* belt_key(const w::WidgetKey& key) { return std::get_if<w::BeltSlotKey>(&key.v); }

}  // namespace

// A belt key is an index into belt_widgets, and one past the end gives null. Body keys are
// searched in order and the first match wins. The pointer goes into the panel's own vectors, so it
// must not be kept across a rebuild, which clears them.
const w::widget::Widget* ModulePanel::widget(const w::WidgetKey& key) const {
    if (const auto* b = belt_key(key)) return b->index < belt_widgets.size() ? &belt_widgets[b->index] : nullptr;
    for (const auto& x : widgets)
        if (x.key == key) return &x;
    return nullptr;
}

// Shares the const lookup; dropping const is sound because this overload is called on a non-const
// panel.
w::widget::Widget* ModulePanel::widget_mut(const w::WidgetKey& key) {
    return const_cast<w::widget::Widget*>(std::as_const(*this).widget(key));
}

// A belt slot's centre is worked out from its rectangle in layout_cache, not read from the widget:
// a slot at x 10 with width 20 has its centre at x 20.
std::optional<graphics::Point> ModulePanel::widget_centre(const w::WidgetKey& key) const {
    if (const auto* b = belt_key(key)) {
        if (b->index >= layout_cache.belt_slots.size()) return std::nullopt;
        const graphics::Rect& r = layout_cache.belt_slots[b->index].rect;
        return graphics::Point{r.x + r.w / 2.0f, r.y + r.h / 2.0f};
    }
    const auto* x = widget(key);
    if (!x) return std::nullopt;
    return x->centre;
}

// Null both for an unknown key and for a widget that is neither an arrangement matrix nor a title.
w::text_edit::TextEntry* ModulePanel::text_entry(const w::WidgetKey& key) {
    auto* x = widget_mut(key);
    if (!x) return nullptr;
    if (auto* m = x->kind.get_if<w::arrangement_matrix::ArrangementMatrixWidget>()) return m;
    return x->kind.get_if<w::title::Title>();
}

const w::arrangement_matrix::ArrangementMatrixWidget* ModulePanel::arrangement_matrix() const {
    for (const std::vector<w::widget::Widget>* list : {&widgets, &belt_widgets})
        for (const w::widget::Widget& x : *list)
            if (const auto* m = x.kind.get_if<w::arrangement_matrix::ArrangementMatrixWidget>()) return m;
    return nullptr;
}

w::arrangement_matrix::ArrangementMatrixWidget* ModulePanel::arrangement_matrix_mut() {
    return const_cast<w::arrangement_matrix::ArrangementMatrixWidget*>(std::as_const(*this).arrangement_matrix());
}

// Borrows the matrix view held in this panel's view state, or passes null when there is none.
w::text_edit::PanelView ModulePanel::text_view() {
    return w::text_edit::PanelView{view.matrix ? &*view.matrix : nullptr};
}

// Belt titles take precedence over body titles; unbound or empty ones are passed over, so the
// result is never an empty string.
std::optional<std::string> ModulePanel::typed_name() const {
    for (const std::vector<w::widget::Widget>* list : {&belt_widgets, &widgets})
        for (const w::widget::Widget& x : *list)
            if (const auto* t = x.kind.get_if<w::title::Title>(); t && t->binding() && !t->text().empty())
                return t->text();
    return std::nullopt;
}

std::vector<engine::ModuleWrite> ModulePanel::open(std::uint8_t mode, const engine::ui_param_store::Settings& settings,
                                                   w::random::Random& rng) {
    std::vector<engine::ModuleWrite> out;
    for (const auto& x : widgets) {
        // Mode 1 leaves out the widgets whose keep is 1; in other modes keep has no effect.
        if (mode == 1 && x.keep == 1) continue;
        // A display can answer several writes, any other widget at most one, so the two go through
        // different calls.
        if (const auto* display = x.kind.get_if<w::display::DisplayKind>()) {
            for (auto& write : display->open(mode, settings, rng)) out.push_back(std::move(write));
            continue;
        }
        if (auto write = x.kind.open(mode, settings, view.swings, rng)) out.push_back(std::move(*write));
    }
    return out;
}

// Gives nothing unless the panel's display view is a sampler. The name is set before the sender is
// handed out.
std::optional<vantel::tasks::ProgressSender> ModulePanel::start_loading(std::string name) {
    auto* sampler = view.display ? std::get_if<w::sampler::SamplerView>(&view.display->v) : nullptr;
    if (!sampler) return std::nullopt;
    sampler->set_loading(std::move(name));
    return sampler->progress_tx();
}

// Goes through widget(), so belt keys work here too, and keep is not consulted, unlike in open.
std::optional<engine::ModuleWrite> ModulePanel::open_widget(const w::WidgetKey& key, std::uint8_t mode,
                                                            const engine::ui_param_store::Settings& settings,
                                                            w::random::Random& rng) {
    const auto* x = widget(key);
    if (!x) return std::nullopt;
    return x->kind.open(mode, settings, view.swings, rng);
}

}  // namespace vantel::layout::module_panel
