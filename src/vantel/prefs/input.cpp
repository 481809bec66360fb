// The dock's pointer input: press, drag, release and moves, all against the last frame's parts.
#include <cmath>
#include <string>

#include "vantel/config/config.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::prefs {

namespace {

using config::setting::Control;
using config::setting::Direction;
using config::setting::Pick;
using window_helper_shim::CursorIcon;

// The control by value: a field answers a fresh one each time it is asked.
template <class C>
C control_of(const Control& control, const char* broken) {
    // get_if points into the caller's control, often a temporary that dies at the end of the
    // calling statement, so the copy is what lets the result be kept in a local.
    const C* c = std::get_if<C>(&control);
    if (!c) vantel_core::fatal(broken);
    return *c;
}

// The test runs at compile time for each alternative of the variant: a part type with a member
// called setting answers it, and one without answers nullopt. A new part type that has such a
// member is picked up with no change here.
std::optional<Setting> setting_of(const Part& part) {
    return std::visit(
        [](const auto& p) -> std::optional<Setting> {
            if constexpr (requires { p.setting; })
                return p.setting;
            else
                return std::nullopt;
        },
        part.v);
}

}  // namespace

// Looks up the position last stored by press, dragged or pointer_moved, not a live one. The result
// is null when the pointer is off the dock or over no part.
const Part* Preferences::under_pointer() const { return pointer_over ? drawn.part_at(pointer.x, pointer.y) : nullptr; }

// Most parts only become held here and act in released. Bars and cells act at once, so pressing
// partway along a bar moves its value there before any drag.
void Preferences::press(float x, float y, keymap::chord::Mods mods, config::setting::ModelsMut& models, float scale) {
    // The dock gets the press first. If it takes it, pointer and held stay as they were.
    if (dock.press(x, y, scale)) return;
    pointer_over = true;
    pointer = {x, y};
    const Part* under = drawn.part_at(x, y);
    // Held is a copy, so it doesn't depend on drawn staying the same until the release. A press on
    // empty space clears whatever was held before.
    held = under ? std::optional<Part>(*under) : std::nullopt;
    // The binding views' captures are disarmed here once the views come with their parts.
    if (!held) return;
    if (const auto* bar = std::get_if<Part::Bar>(&held->v)) {
        if (mods.alt) {
            // The setting is copied out first because bar points into held, which the next line
            // empties. With held empty, later drags don't slide the bar away from its reset value,
            // and the release finds nothing to do.
            const Setting setting = bar->setting;
            held.reset();
            setting.field().reset(models);
            return;
        }
        slide(*held, x, models);
    }
    if (std::holds_alternative<Part::Cell>(held->v)) slide(*held, x, models);
}

void Preferences::dragged(float x, float y, float window_width, config::setting::ModelsMut& models, float scale) {
    if (dock.dragged(x, window_width, scale)) return;
    // Set even when a drag has left the dock, unlike in pointer_moved, which tests the dock's
    // rectangle.
    pointer_over = true;
    pointer = {x, y};
    if (held && (std::holds_alternative<Part::Bar>(held->v) || std::holds_alternative<Part::Cell>(held->v)))
        slide(*held, x, models);
}

void Preferences::slide(const Part& part, float x, config::setting::ModelsMut& models) const {
    // Looked up anew on each call, so a held part that has moved is measured where it is now, and
    // one no longer drawn slides nothing.
    const auto at = drawn.rect_of(part);
    if (const auto* cell = std::get_if<Part::Cell>(&part.v)) {
        if (at && at->w > 0.0f) (void)cell->cell.slide(models, std::clamp((x - at->x) / at->w, 0.0f, 1.0f));
        return;
    }
    const auto* bar = std::get_if<Part::Bar>(&part.v);
    if (!bar) vantel_core::fatal("only a bar and a cell slide");
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones, before the division.
    if (!at || !(at->w > 0.0f)) return;
    const auto scale =
        control_of<config::setting::Scale>(bar->setting.field().control(), "a bar is drawn for a bar's setting");
    const float v = scale.at((x - at->x) / at->w);
    // Drags that land on the value already set write nothing to the models.
    if (v != scale.get(read_only(models))) scale.set(models, v);
}

// Acts only if the pointer is still over the part that was pressed, so sliding off before letting
// go cancels the click. Changes that can be made here go straight into the models or the view's
// own state; whatever needs the caller, such as text entry or a picker, is returned as an Outcome.
std::optional<Outcome> Preferences::released(config::setting::ModelsMut& models) {
    dock.held = false;
    if (!held) return std::nullopt;
    const Part part = std::move(*held);
    // A moved-from optional still counts as full, so it must be emptied by hand. Doing it before
    // the checks below means every later return leaves nothing held.
    held.reset();
    const Part* under = under_pointer();
    // Compared by value, since held was copied from drawn at the press.
    if (!under || !(*under == part)) return std::nullopt;
    const config::setting::Models now = read_only(models);
    // The part was just found under the pointer, so it must have a rectangle; a miss means drawn
    // disagrees with itself. Called only by the outcomes that carry a rectangle.
    auto rect = [&] {
        const auto r = drawn.rect_of(part);
        if (!r) vantel_core::fatal("released over where it was drawn");
        return *r;
    };
    using O = std::optional<Outcome>;
    // The last lambda takes every alternative without one of its own, bars and cells included. A
    // new part type therefore compiles without a handler and does nothing on release.
    return std::visit(
        vantel_core::Overload{
            [&](const Part::Tab& t) -> O {
                // Clicking the tab already open keeps its scroll position. A real switch zeroes
                // value, velocity and target together, so no part of the old page's scroll carries
                // over.
                if (t.tab != tab) {
                    tab = t.tab;
                    page_scroll.value = page_scroll.velocity = page_scroll.target = 0.0f;
                }
                return std::nullopt;
            },
            [&](const Part::Fold& f) -> O {
                toggle_fold(f.section);
                return std::nullopt;
            },
            [&](const Part::ResetSection& r) -> O {
                // The mouse section is reset through the mousemap as a whole rather than row by
                // row, and is left alone when there is no mousemap.
                if (r.section.kind == Section::Kind::Mouse) {
                    if (models.mousemap) models.mousemap->edit().reset_all();
                    return std::nullopt;
                }
                const std::vector<Row> rows = r.section.rows();
                reset(rows, models);
                return std::nullopt;
            },
            [&](const Part::Reset& r) -> O {
                r.setting.field().reset(models);
                return std::nullopt;
            },
            [&](const Part::Toggle& t) -> O {
                const auto toggle = control_of<config::setting::Toggle>(t.setting.field().control(),
                                                                        "a toggle is drawn for a toggle's setting");
                toggle.set(models, !toggle.get(now));
                return std::nullopt;
            },
            [&](const Part::Step& st) -> O {
                const auto stepper = control_of<config::setting::Stepper>(st.setting.field().control(),
                                                                          "a stepper is drawn for a stepper's setting");
                const std::uint32_t value = stepper.get(now);
                const std::uint32_t next = stepper.stepped(value, st.up ? Direction::Up : Direction::Down);
                // When stepped gives back the same value, the models are not written.
                if (next != value) stepper.set(models, next);
                return std::nullopt;
            },
            [&](const Part::Number& n) -> O {
                const auto stepper = control_of<config::setting::Stepper>(n.setting.field().control(),
                                                                          "a stepper is drawn for a stepper's setting");
                // Nothing changes yet: the current value goes out as the starting text, 12 as
                // "12", along with the setting it belongs to.
                return Outcome{Outcome::Type{std::to_string(stepper.get(now)), Typing{Typing::Value{n.setting}}}};
            },
            [&](const Part::Chip& c) -> O {
                const auto radio = control_of<config::setting::Radio>(c.setting.field().control(),
                                                                      "a chip is drawn for a radio's setting");
                const Pick pick{static_cast<std::size_t>(c.value)};
                // Clicking the chip already chosen writes nothing.
                if (!(radio.chosen(now) == pick)) radio.choose(models, pick);
                return std::nullopt;
            },
            [&](const Part::Forget& f) -> O { return Outcome{Outcome::Forget{f.record}}; },
            [&](const Part::CollectionIcon& c) -> O {
                return Outcome{Outcome::CollectionIcons{c.name, rect()}};
            },
            [&](const Part::CollectionName& c) -> O {
                // The name serves twice, as the starting text and as the key for which collection
                // is being renamed.
                return Outcome{Outcome::Type{c.name, Typing{Typing::Rename{c.name}}}};
            },
            [&](const Part::RemoveCollection& c) -> O { return Outcome{Outcome::RemoveCollection{c.name}}; },
            [&](const Part::NewCollection&) -> O {
                return Outcome{Outcome::Type{std::string{}, Typing{Typing::NewCollection{}}}};
            },
            [&](const Part::ThemePicker&) -> O { return Outcome{Outcome::ThemePicker{rect()}}; },
            [&](const Part::Unhide& u) -> O {
                if (u.theme && models.settings) {
                    auto& hidden = models.settings->edit().look.hidden_themes;
                    // The picker's toggle would hide a theme shown again elsewhere meanwhile.
                    if (hidden.contains(*u.theme)) (void)titlebar::theme_picker::toggle_hidden(hidden, *u.theme, false);
                }
                return std::nullopt;
            },
            [&](const Part::Family& f) -> O {
                // This choice, like the level and slot below, is kept in the preferences object
                // and leaves the models untouched.
                darkening_family = f.family;
                return std::nullopt;
            },
            [&](const Part::Level& l) -> O {
                shadow_level = l.level;
                return std::nullopt;
            },
            [&](const Part::SubClassMenu&) -> O {
                return Outcome{Outcome::SubClassMenu{rect(), sub_class}};
            },
            [&](const Part::Eyedropper&) -> O { return Outcome{Outcome::Eyedropper{}}; },
            [&](const Part::Slot& sl) -> O {
                parameter_slot = sl.slot;
                return std::nullopt;
            },
            [&](const Part::ResetTab&) -> O {
                // The keymap is reset through its editor; every other tab through the rows it
                // lists.
                if (tab == Tab::Keymap) {
                    if (models.keymap) key_view.editor().reset_all(*models.keymap);
                } else {
                    const std::vector<Row> all = tab_rows(tab);
                    reset(all, models);
                }
                return std::nullopt;
            },
            [&](const Part::Keys& k) -> O {
                if (!models.keymap) return std::nullopt;
                switch (key_view.release(k.part, *models.keymap)) {
                    case keys::KeymapView::Released::Done: return std::nullopt;
                    case keys::KeymapView::Released::TypeFilter:
                        return Outcome{Outcome::Type{key_view.editor().query(), Typing{Typing::Filter{}}}};
                    case keys::KeymapView::Released::OpenSpawnBinder: return Outcome{Outcome::SpawnBinder{rect()}};
                }
                // Reached only if release returns something outside the three cases above.
                return std::nullopt;
            },
            [&](const Part::Mouse& m) -> O {
                if (models.mousemap) mouse_view.edit(m.edit, *models.mousemap);
                return std::nullopt;
            },
            [&](const Part::ResetCell& r) -> O {
                (void)r.cell.reset(models);
                return std::nullopt;
            },
            [&](const Part::ResetSubClass& r) -> O {
                cells::reset_sub_class(r.sub_class, models);
                return std::nullopt;
            },
            // A cell acts while held.
            [](const auto&) -> O { return std::nullopt; },
        },
        part.v);
}

// Answers Show on every move while the pointer is on the dock or its grip, Release once on the
// first move after leaving, then nullopt until it returns.
std::optional<CursorAnswer> Preferences::pointer_moved(float x, float y, float scale) {
    pointer_over = dock.side.has_value() && dock.rect.contains(x, y);
    pointer = {x, y};
    CursorIcon over_part = CursorIcon::Default;
    if (const Part* p = pointer_over ? drawn.part_at(x, y) : nullptr) {
        if (std::holds_alternative<Part::Number>(p->v)) over_part = CursorIcon::Text;
        if (std::holds_alternative<Part::Bar>(p->v) || std::holds_alternative<Part::Cell>(p->v))
            over_part = CursorIcon::EastWestResize;
    }
    const bool on_grip = dock.on_grip(x, y, scale);
    dock.hovered = on_grip;
    // Read before the branches below overwrite it; this is what limits Release to a single answer.
    const bool was_within = dock.within;
    // The grip wins over any part beneath it, and a held dock keeps the resize cursor even when
    // the pointer runs outside.
    if (dock.held || on_grip) {
        dock.within = true;
        return CursorAnswer{CursorAnswer::Show{CursorIcon::EastWestResize}};
    }
    if (pointer_over) {
        dock.within = true;
        return CursorAnswer{CursorAnswer::Show{over_part}};
    }
    dock.within = false;
    if (was_within) return CursorAnswer{CursorAnswer::Release{}};
    return std::nullopt;
}

// No hint is given while a part is held. Otherwise the first row containing the pointer decides
// alone: a setting without help text ends the search with nothing.
std::optional<Row> Preferences::hinted() const {
    if (!pointer_over || held) return std::nullopt;
    for (const auto& [row, r] : drawn.rows) {
        if (!r.contains(pointer.x, pointer.y)) continue;
        if (const auto* s = std::get_if<Row::Setting>(&row.v)) {
            if (s->setting.field().help()) return row;
            return std::nullopt;
        }
        if (std::holds_alternative<Row::Record>(row.v) || std::holds_alternative<Row::ShadowReport>(row.v)) return row;
        return std::nullopt;
    }
    return std::nullopt;
}

// Must be asked before released, which empties held. It makes the same over-the-same-part check,
// so it names the setting that release is about to act on, and only for resets, steps and chips.
std::optional<Setting> Preferences::released_setting() const {
    if (!held) return std::nullopt;
    const Part* under = under_pointer();
    if (!under || !(*under == *held)) return std::nullopt;
    if (std::holds_alternative<Part::Reset>(held->v) || std::holds_alternative<Part::Step>(held->v) ||
        std::holds_alternative<Part::Chip>(held->v))
        return setting_of(*held);
    return std::nullopt;
}

// Also depends on held, so it too comes before released. A chip that is already chosen is still
// reported, though released then changes nothing.
std::optional<Setting> Preferences::picked_setting() const {
    if (!held || !std::holds_alternative<Part::Chip>(held->v)) return std::nullopt;
    const Part* under = under_pointer();
    if (!under || !(*under == *held)) return std::nullopt;
    return std::get<Part::Chip>(held->v).setting;
}

void Preferences::bind_spawn(vantel_dsp::modules::ModuleDiscriminants kind) {
    const Section spawning = Section::keys(keymap::action::Category::Spawning);
    // toggle_fold flips the state, so calling it on an open section would close it.
    if (!is_open(spawning)) toggle_fold(spawning);
    key_view.editor().arm(keymap::Place{keymap::action::Action::spawn_module(kind), keymap::context::Global});
}

}  // namespace vantel::prefs
