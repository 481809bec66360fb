#pragma once
// What a pointer press and a wheel adjustment do to the widgets of a panel, by kind. The window
// handler finds the widget under the pointer, tests for a double click and carries the drag
// record; these steps decide what is written and what is held, and write through `Writes`.
#include <cstdint>
#include <optional>
#include <variant>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/input/nudge.hpp"
#include "vantel/input/wheel.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/knob.hpp"
#include "vantel/widgets/range.hpp"
#include "vantel/widgets/widget_key.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::config {
struct Pointer;
}
namespace vantel::engine::ui_param_store {
class Settings;
class UiParamStore;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::widgets::random {
class Random;
}
namespace vantel::widgets::widget {
struct Widget;
}

namespace vantel::widgets::steps {

using graphics::Point;
using vantel_core::ids::ModuleId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

// The parameter router's writes as the steps use them; each answers whether the graph must be
// recomputed for the module.
class Writes {
public:
    virtual ~Writes() = default;
    virtual bool write(ModuleId module, const engine::ModuleWrite& write) = 0;
    virtual bool param(ModuleId module, ParamId param, ParamValue value) = 0;
    virtual bool write_param(ModuleId module, ParamId param, ParamValue value) = 0;
};

// What a held control carries from step to step (the drag record holds it too).
using Hand = input::nudge::Hand;
using Amount = input::nudge::Amount;

// The hand a widget is taken with at the canvas point, its centre at `centre`; none for a kind
// neither drags nor wheels adjust.
std::optional<Hand> take_hand(const widget::Widget& w, Point point, Point centre,
                              const engine::ui_param_store::Settings& settings);

// What a press asks of the window handler once the step is done.
struct PressOutcome {
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    // A value was written; `recompute` when the router wants the graph recomputed.
    struct Wrote {
        bool recompute = false;
        bool operator==(const Wrote&) const = default;
    };
    // The control is held; the handler's drag record takes the hand.
    struct Held {
        Hand hand;
        bool operator==(const Held&) const = default;
    };
    // A belt title: edit its text, open or close the panel's section, or grab the panel.
    struct EditTitle {
        bool operator==(const EditTitle&) const = default;
    };
    struct ToggleSection {
        bool operator==(const ToggleSection&) const = default;
    };
    struct GrabPanel {
        bool operator==(const GrabPanel&) const = default;
    };
    std::variant<Nothing, Wrote, Held, EditTitle, ToggleSection, GrabPanel> v{Nothing{}};
    bool operator==(const PressOutcome&) const = default;
};

// What the steps read beside the widget.
struct Context {
    ModuleId module{};
    const engine::ui_param_store::Settings& settings;
    knob::SwingMap& swings;
    random::Random& rng;
    Writes& writes;
};

// A left press on a slot widget at the canvas point; `double_click` is the handler's test on
// (module, key) for the kinds that reset on one.
PressOutcome press_widget(const widget::Widget& w, Point point, bool double_click, Context& cx);
// A left press on a belt widget; `double_click` is the handler's test on the module.
PressOutcome press_belt_slot(const widget::Widget& w, Point point, bool double_click, Context& cx);

// The control the wheel adjusted last, so that a knob's rest or a selector's drift carries from
// notch to notch.
struct WheelHold {
    ModuleId module{};
    WidgetKey key{};
    Hand hand;
    bool holds(ModuleId m, const WidgetKey& k) const { return module == m && key == k; }
};
// The held hand when the hold is on this control with the same kind of hand, else `fresh`.
Hand hand_for(const std::optional<WheelHold>& hold, ModuleId module, const WidgetKey& key, Hand fresh);

// The new value of the held widget's parameter, or none when it does not move. A hand that does
// not fit the widget is a broken invariant.
std::optional<std::pair<ParamId, ParamValue>> nudge_kind(const widget::Widget& w, Hand& hand, const Amount& amount,
                                                         const engine::ui_param_store::Settings& settings,
                                                         const config::Pointer& pointer, knob::Fine fine);

struct Nudged {
    bool wrote = false;
    bool recompute = false;
    // The parameter is one the project saves: the document has unsaved changes from now on.
    bool saved_param = false;
    bool operator==(const Nudged&) const = default;
};
// nudge_kind, then the write through `write_param`.
Nudged nudge_widget(const widget::Widget& w, Hand& hand, const Amount& amount,
                    const engine::ui_param_store::UiParamStore& store, ModuleId module, const config::Pointer& pointer,
                    knob::Fine fine, Writes& writes);

}  // namespace vantel::widgets::steps
