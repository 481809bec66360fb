/*
 * Addresses single numbers in the settings, shadow-tuning and cord-tuning records and lays them
 * out as grids of small slider wells. Helper templates narrow a record step by step to a reference
 * to one number, and `Cell` visits its address variant to choose the chain for reading, writing,
 * shipped values and ranges. The `Matrix` builders and `coefficient_bars` only collect cells; the
 * numbers are read when `draw_matrix` calls `get` with the current models. Writes go through
 * `edit()` on the owning file, so every check that can refuse a write has to come before it. Grids
 * that depend on the live records are snapshots and must be built again once those records change
 * shape.
 */
#include "vantel/prefs/matrix.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/config/config.hpp"
#include "vantel/cord/tuning_notation.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/spawner_chrome.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::prefs {

namespace darkening {

// The enum value is the index, so the names must stay in the order of `Axis`, and a new enumerator
// needs a name here or the read runs past the array.
std::string_view label(Axis axis) noexcept {
    constexpr std::string_view names[] = {"start px", "full px", "max px"};
    return names[static_cast<int>(axis)];
}

// Indexed by the value of an enum declared with the fonts, so reordering `WeightBucket` there
// would silently swap these names.
std::string_view label(fonts::WeightBucket weight) noexcept {
    constexpr std::string_view names[] = {"Extra light", "Light", "Regular", "Medium"};
    return names[static_cast<int>(weight)];
}

}  // namespace darkening

namespace cells {

namespace {

using elevation::tokens::LayerRole;
using elevation::tokens::Level;
using elevation::tokens::ShadowLayer;
using elevation::tokens::Stack;

// Templated on the family so that one body serves const and mutable records: `auto&` keeps the
// constness of the argument. The last enumerator breaks out to the final return, which gives every
// path a value while the switch still names each case.
template <class Family>
auto& profile_of(Family& family, fonts::WeightBucket weight) {
    switch (weight) {
        case fonts::WeightBucket::ExtraLight: return family.extra_light;
        case fonts::WeightBucket::Light: return family.light;
        case fonts::WeightBucket::Regular: return family.regular;
        case fonts::WeightBucket::Medium: break;
    }
    return family.medium;
}

template <class Profile>
auto& axis_of(Profile& p, darkening::Axis axis) {
    switch (axis) {
        case darkening::Axis::StartPx: return p.start_px;
        case darkening::Axis::FullPx: return p.full_px;
        case darkening::Axis::MaxPx: break;
    }
    return p.max_px;
}

// Narrows in three steps, family, then weight, then axis. `Cell::get` passes the const settings,
// `Cell::set` the editable ones and `Cell::shipped` a default-constructed config, so all three
// agree on which number a cell means.
template <class Config>
auto& darkening_number(Config& embolden, const Darkening& c) {
    auto& family = c.family == fonts::Family::Mono ? embolden.mono : embolden.display;
    return axis_of(profile_of(family, c.weight), c.axis);
}

template <class Finishes>
auto& finish_number(Finishes& f, const Finish& c) {
    auto& pair = c.trim == Trim::Hairline ? f.hairline : c.trim == Trim::LitEdge ? f.lit_edge : f.tint_lightness;
    return c.cast == theme::Cast::Dark ? pair.dark : pair.light;
}

template <class Rims>
auto& rim_number(Rims& r, Edge edge) {
    return edge == Edge::Top ? r.top : edge == Edge::Side ? r.side : r.bottom;
}

// The level picks the stack, `layer_of` then picks the layer and `slot_of` the number; layer cells
// go through the three in that order.
template <class Stacks>
auto& stack_of(Stacks& levels, Level level) {
    switch (level) {
        case Level::RaisedTile: return levels.raised_tile;
        case Level::Panel: return levels.panel;
        case Level::Popover: return levels.popover;
        case Level::Modal: break;
    }
    return levels.modal;
}

template <class StackT>
auto& layer_of(StackT& stack, LayerRole role) {
    switch (role) {
        case LayerRole::Flat: return stack.flat;
        case LayerRole::Contact: return stack.contact;
        case LayerRole::Mid: return stack.mid;
        case LayerRole::Ambient: break;
    }
    // Ambient is the one optional layer, so it is the only role that can be absent.
    // `Matrix::layers` leaves its row out when the level has none, which keeps drawn cells from
    // reaching this assertion.
    VANTEL_ASSERT(stack.ambient.has_value(), "a cell stands for a layer its level has");
    return *stack.ambient;
}

template <class LayerT>
auto& slot_of(LayerT& layer, LayerSlot slot) {
    switch (slot) {
        case LayerSlot::Dy: return layer.dy;
        case LayerSlot::Sigma: return layer.std_dev;
        case LayerSlot::Spread: return layer.spread;
        case LayerSlot::Alpha: break;
    }
    return layer.alpha;
}

// Takes only a role: the shipped numbers of a layer come from one default `Stack`, whatever level
// the cell names. The static is built once and outlives the call, so the returned reference stays
// valid.
const ShadowLayer& shipped_layer(LayerRole role) {
    static const Stack shipped{};
    if (role == LayerRole::Ambient) VANTEL_ASSERT(shipped.ambient.has_value(), "the shipped table has every layer");
    return layer_of(shipped, role);
}

const cord::ParamCoeffs& shipped_slot(const Coefficient& c) {
    return cord::embedded_defaults()[c.sub_class].slot(c.slot);
}

// The live coefficient of a cell, or none where the live slot lacks the shipped feature there.
template <class Table>
auto* coefficient_of(Table& table, const Coefficient& c) {
    auto& live = table[c.sub_class].slot(c.slot);
    const cord::ParamCoeffs& shipped = shipped_slot(c);
    const std::size_t i = c.index;
    // Features and coefficients are separate lists that a live table may hold at other lengths, so
    // the index is checked against each before use. With shipped features A, B and live features
    // A, C, index 0 stands and index 1 gives null, because writing there would change the
    // coefficient of C.
    const bool stands = i < shipped.features.size() && i < live.features.size() && i < live.coefficients.size() &&
                        live.features[i] == shipped.features[i];
    return stands ? &live.coefficients[i] : nullptr;
}

// Sets only the limits and the decimals; the other fields of `Scale` keep their defaults.
Scale ranged(float lower, float upper, std::uint8_t decimals) {
    Scale s;
    s.min = lower;
    s.max = upper;
    s.decimals = decimals;
    return s;
}

}  // namespace

std::string_view label(Trim trim) noexcept {
    constexpr std::string_view names[] = {"hairline", "lit edge", "tint L"};
    return names[static_cast<int>(trim)];
}

std::string_view label(Edge edge) noexcept {
    constexpr std::string_view names[] = {"top", "side", "bottom"};
    return names[static_cast<int>(edge)];
}

std::string_view label(LayerSlot slot) noexcept {
    constexpr std::string_view names[] = {"dy", "sigma", "spread", "alpha"};
    return names[static_cast<int>(slot)];
}

std::string_view label(LayerRole role) noexcept {
    constexpr std::string_view names[] = {"flat", "contact", "mid", "ambient"};
    return names[static_cast<int>(role)];
}

// Only a coefficient looks at the models, so the other kinds answer true without touching any
// record pointer.
bool Cell::stands(const Models& m) const {
    if (const auto* c = std::get_if<Coefficient>(&address_))
        return coefficient_of(m.cord_tuning->coefficients, *c) != nullptr;
    return true;
}

// Only the record that owns the number is dereferenced, so the other pointers in `m` may be null.
// A coefficient that does not stand gives none, while a missing ambient layer trips the assertion
// in `layer_of`.
std::optional<float> Cell::get(const Models& m) const {
    return std::visit(
        [&](const auto& c) -> std::optional<float> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Darkening>) {
                return darkening_number(m.settings->look.stem_darkening, c);
            } else if constexpr (std::is_same_v<T, Finish>) {
                return finish_number(m.shadow_tuning->finish, c);
            } else if constexpr (std::is_same_v<T, Rim>) {
                return rim_number(m.shadow_tuning->rim, c.edge);
            } else if constexpr (std::is_same_v<T, Layer>) {
                return slot_of(layer_of(stack_of(m.shadow_tuning->levels, c.level), c.role), c.slot);
            } else {
                const float* v = coefficient_of(m.cord_tuning->coefficients, c);
                return v ? std::optional<float>(*v) : std::nullopt;
            }
        },
        address_);
}

bool Cell::set(ModelsMut& m, float value) const {
    return std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Darkening>) {
                darkening_number(m.settings->edit().look.stem_darkening, c) = value;
            } else if constexpr (std::is_same_v<T, Finish>) {
                finish_number(m.shadow_tuning->edit().finish, c) = value;
            } else if constexpr (std::is_same_v<T, Rim>) {
                rim_number(m.shadow_tuning->edit().rim, c.edge) = value;
            } else if constexpr (std::is_same_v<T, Layer>) {
                // Checked before the file is marked: a missing layer writes nothing.
                (void)layer_of(stack_of(m.shadow_tuning->value().levels, c.level), c.role);
                slot_of(layer_of(stack_of(m.shadow_tuning->edit().levels, c.level), c.role), c.slot) = value;
            } else {
                // Looked up through `value()` first, so a cell that does not stand returns false
                // before `edit()` marks the file. The second lookup is needed for a pointer into
                // the editable table.
                if (!coefficient_of(m.cord_tuning->value().coefficients, c)) return false;
                *coefficient_of(m.cord_tuning->edit().coefficients, c) = value;
            }
            return true;
        },
        address_);
}

float Cell::shipped() const {
    // The explicit `float` return type copies the number out. The helpers return references, and
    // in several branches these point into a local default record that ends with the branch.
    return std::visit(
        [&](const auto& c) -> float {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Darkening>) {
                const fonts::EmboldenConfig shipped{};
                return darkening_number(shipped, c);
            } else if constexpr (std::is_same_v<T, Finish>) {
                const elevation::tuning::Finish shipped{};
                return finish_number(shipped, c);
            } else if constexpr (std::is_same_v<T, Rim>) {
                const elevation::tokens::Rim shipped{};
                return rim_number(shipped, c.edge);
            } else if constexpr (std::is_same_v<T, Layer>) {
                return slot_of(shipped_layer(c.role), c.slot);
            } else {
                const cord::ParamCoeffs& shipped = shipped_slot(c);
                // The builders make cells only at shipped positions; any other has no value to
                // go back to but none.
                return c.index < shipped.coefficients.size() ? shipped.coefficients[c.index] : 0.0f;
            }
        },
        address_);
}

// A cell that does not stand counts as not shipped. Exact float comparison is enough here, since
// `reset` writes the very value that `shipped` returns.
bool Cell::is_shipped(const Models& m) const {
    const std::optional<float> v = get(m);
    return v && *v == shipped();
}

Scale Cell::scale() const {
    return std::visit(
        [&](const auto& c) -> Scale {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Darkening>) {
                // The maximum is a share from 0 to 1 with two decimals; the two pixel sizes run
                // from 4 to 48 with none.
                return c.axis == darkening::Axis::MaxPx ? ranged(0.0f, 1.0f, 2) : ranged(4.0f, 48.0f, 0);
            } else if constexpr (std::is_same_v<T, Finish>) {
                const float upper = c.trim == Trim::Hairline ? 0.5f : c.trim == Trim::LitEdge ? 1.0f : 0.4f;
                return ranged(0.0f, upper, 3);
            } else if constexpr (std::is_same_v<T, Rim>) {
                return ranged(0.0f, 1.0f, 2);
            } else if constexpr (std::is_same_v<T, Layer>) {
                // The range is derived from the shipped number and not from the live one, so the
                // limits stay put while a drag changes the value.
                const float shipped = slot_of(shipped_layer(c.role), c.slot);
                switch (c.slot) {
                    case LayerSlot::Dy:
                    // Twice the shipped value, but at least 8, so that a small or zero default
                    // still leaves room: shipped 3 gives 0 to 8, shipped 6 gives 0 to 12.
                    case LayerSlot::Sigma: return ranged(0.0f, std::max(2.0f * shipped, 8.0f), 2);
                    case LayerSlot::Spread: {
                        // The negative side is twice as long as the positive one. A shipped spread
                        // of -10 gives -20 to 10, and a shipped 0 gives -16 to 8.
                        const float m = std::max(std::fabs(shipped), 8.0f);
                        return ranged(-2.0f * m, m, 2);
                    }
                    case LayerSlot::Alpha: break;
                }
                return ranged(0.0f, 0.5f, 3);
            } else {
                // Symmetric about zero and wide enough to hold the shipped value: 0.2 gives -0.5
                // to 0.5, and -1.5 gives -1.5 to 1.5. The floor of 0.5 keeps a zero coefficient
                // from getting an empty range.
                const float m = std::max(std::fabs(shipped()), 0.5f);
                return ranged(-m, m, 4);
            }
        },
        address_);
}

bool Cell::slide(ModelsMut& m, float fraction) const {
    // `get` wants the read-only view, so one is made from the current values. Each pointer is
    // tested because a caller may hold only some of the files; the one that owns this cell must be
    // present.
    const Models now{m.settings ? &m.settings->value() : nullptr, m.cord_tuning ? &m.cord_tuning->value() : nullptr,
                     m.shadow_tuning ? &m.shadow_tuning->value() : nullptr, nullptr, nullptr};
    const std::optional<float> current = get(now);
    if (!current) return false;
    const float value = scale().at(fraction);
    // A drag held at one spot yields the same value again and again; stopping here keeps it from
    // marking the file each time.
    if (value == *current) return false;
    return set(m, value);
}

// Slots are walked in order and a feature is added only at its first sight, so slots using A, B
// and then B, C give A, B, C. This order becomes the column order of `Matrix::coefficients`.
std::vector<cord::FeatureName> features(cord::SubClass sub_class) {
    std::vector<cord::FeatureName> out;
    const cord::SubClassCoeffs& shipped = cord::embedded_defaults()[sub_class];
    for (cord::ParamSlot slot : cord::kParamSlots)
        for (cord::FeatureName f : shipped.slot(slot).features)
            if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    return out;
}

// Replaces the feature lists along with the numbers. Resetting cells one by one cannot do that,
// since `Cell::reset` writes nothing where the live list differs.
void reset_sub_class(cord::SubClass sub_class, ModelsMut& m) {
    m.cord_tuning->edit().coefficients.set(sub_class, cord::embedded_defaults()[sub_class]);
}

bool sub_class_is_shipped(cord::SubClass sub_class, const Models& m) {
    return m.cord_tuning->coefficients[sub_class] == cord::embedded_defaults()[sub_class];
}

}  // namespace cells

namespace editors {

using cells::Cell;
using elevation::tokens::LayerRole;

// Headers and cells both follow `kAxes`, which is what keeps a cell under its own column name.
Matrix Matrix::darkening(fonts::Family family) {
    Matrix out;
    for (darkening::Axis a : darkening::kAxes) out.columns.emplace_back(darkening::label(a));
    for (fonts::WeightBucket w : darkening::kWeights) {
        MatrixRow row{std::string(darkening::label(w)), {}};
        for (darkening::Axis a : darkening::kAxes) row.cells.emplace_back(cells::Darkening{family, a, w});
        out.rows.push_back(std::move(row));
    }
    return out;
}

// The cells of each row are written out in the order of the header, light before dark; change one
// and the other must follow.
Matrix Matrix::finish() {
    Matrix out{{"light", "dark"}, {}};
    for (cells::Trim t : cells::kTrims)
        out.rows.push_back({std::string(cells::label(t)),
                            {Cell(cells::Finish{t, theme::Cast::Light}), Cell(cells::Finish{t, theme::Cast::Dark})}});
    return out;
}

Matrix Matrix::rim() {
    Matrix out;
    MatrixRow row{"rim", {}};
    for (cells::Edge e : cells::kEdges) {
        out.columns.emplace_back(cells::label(e));
        row.cells.emplace_back(cells::Rim{e});
    }
    out.rows.push_back(std::move(row));
    return out;
}

Matrix Matrix::layers(elevation::tokens::Level level, const cells::Models& m) {
    Matrix out;
    for (cells::LayerSlot slot : cells::kLayerSlots) out.columns.emplace_back(cells::label(slot));
    // Asks the live stack, not the shipped one, because `Cell::get` on an ambient cell asserts
    // that the layer is there.
    const bool ambient = [&] {
        for (const auto& [role, layer] : m.shadow_tuning->levels.of(level).stacked())
            if (role == LayerRole::Ambient) return true;
        return false;
    }();
    for (LayerRole role : elevation::tokens::kLayerRoles) {
        if (role == LayerRole::Ambient && !ambient) continue;
        MatrixRow row{std::string(cells::label(role)), {}};
        for (cells::LayerSlot slot : cells::kLayerSlots) row.cells.emplace_back(cells::Layer{level, role, slot});
        out.rows.push_back(std::move(row));
    }
    return out;
}

Matrix Matrix::coefficients(cord::SubClass sub_class, const cells::Models& m) {
    Matrix out;
    const std::vector<cord::FeatureName> columns = cells::features(sub_class);
    for (cord::FeatureName f : columns) out.columns.emplace_back(cord::written_name(f));
    const cord::SubClassCoeffs& shipped = cord::embedded_defaults()[sub_class];
    for (cord::ParamSlot slot : cord::kParamSlots) {
        // Starts with an empty place in every column, and the loop below fills only those the slot
        // uses, so a row is as long as the header even when few features apply.
        MatrixRow row{std::string(cord::slot_name(slot)), std::vector<std::optional<Cell>>(columns.size())};
        const std::vector<cord::FeatureName>& used = shipped.slot(slot).features;
        for (std::size_t i = 0; i < used.size(); ++i) {
            // Always found: the columns were gathered from the same shipped slots, so the result
            // needs no check against the end. The place in the row is the column, while the cell
            // keeps `i`, its position in the slot's own list. With columns A, B, C and a slot
            // using B, C, `i` 0 lands in column 1.
            const auto at = std::find(columns.begin(), columns.end(), used[i]);
            const Cell cell(cells::Coefficient{sub_class, slot, static_cast<std::uint32_t>(i)});
            if (cell.stands(m)) row.cells[static_cast<std::size_t>(at - columns.begin())] = cell;
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// A skipped cell does not shift the later ones: if index 1 of three does not stand, the bars carry
// indices 0 and 2.
std::vector<Bar> coefficient_bars(cord::SubClass sub_class, cord::ParamSlot slot, const cells::Models& m) {
    std::vector<Bar> out;
    const std::vector<cord::FeatureName>& used = cord::embedded_defaults()[sub_class].slot(slot).features;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const Cell cell(cells::Coefficient{sub_class, slot, static_cast<std::uint32_t>(i)});
        if (cell.stands(m)) out.push_back({used[i], cell});
    }
    return out;
}

namespace {

using graphics::Rect;
using widgets::spawner_chrome::Face;

std::optional<Rect> shown_part(const Rect& r, const Rect& clip) {
    const float left = std::max(r.x, clip.x), top = std::max(r.y, clip.y);
    const float right = std::min(r.right(), clip.right()), bottom = std::min(r.bottom(), clip.bottom());
    // Rectangles that only touch share no area and give none. Written as a negated test so that a
    // NaN edge also ends here.
    if (!(right > left && bottom > top)) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace

void draw_matrix(surface::ScaledGraphics& g, fonts::Fonts& fonts, widgets::spawner_chrome::Labels& labels,
                 const theme::Theme& theme, float fade, const cells::Models& m, const Matrix& matrix,
                 const graphics::Rect& row, float top, const graphics::Rect& clip, const CellSink& sink, float s) {
    namespace chrome = widgets::spawner_chrome;
    const theme::Colors& c = theme.current;
    // `row`, `top` and `clip` are in pixels, while text widths and the layout constants are
    // logical units, so the width is brought back to logical before the sums below.
    const float width = row.w / s;
    const std::size_t n = matrix.columns.size();

    // All row labels are measured first, so that every row starts its cells at the same x.
    float widest = 0.0f;
    for (const MatrixRow& r : matrix.rows)
        widest = std::max(widest, labels.set_in(Face::Label, fonts, r.label, s)->width());
    const float label_width = std::ceil(widest);
    // Takes off 16 units at either side, the label column with a gap of 12, and 4 between
    // neighbours. A width of 400 with labels of 60 and four columns leaves 284, or 71 a cell. The
    // test for zero columns avoids both the division and the unsigned wrap of `n - 1`.
    const float cell_width =
        n == 0 ? 0.0f
               : std::floor((width - 32.0f - (label_width + 12.0f) - 4.0f * static_cast<float>(n - 1)) /
                            static_cast<float>(n));
    // The offsets come back already in pixels, so only `row.x` is added to them. Cells are packed
    // to the right, which leaves the units lost to rounding down beside the labels.
    const std::vector<float> lefts = controls::matrix_cells(width - 16.0f, n, cell_width, s);

    for (std::size_t i = 0; i < n; ++i) {
        const chrome::Block header = labels.set_in(Face::Label, fonts, matrix.columns[i], s);
        chrome::draw_on_baseline(g, fade, *header, row.x + lefts[i] + cell_width * s / 2.0f, top + 15.9f * s, 1,
                                 c.muted, s);
    }
    // Held to half the shorter side, so a cell narrower than 8 units gets a smaller radius instead
    // of overlapping corners.
    const float radius = std::min(4.0f * s, std::min(cell_width * s, 24.0f * s) / 2.0f);
    for (std::size_t r = 0; r < matrix.rows.size(); ++r) {
        const MatrixRow& line = matrix.rows[r];
        // Must agree with `Matrix::height`, a 24-unit header and 30 a row: the third row starts 84
        // units below `top`.
        const float row_top = top + (24.0f + 30.0f * static_cast<float>(r)) * s;
        chrome::draw_on_baseline(g, fade, *labels.set_in(Face::Label, fonts, line.label, s), row.x + 16.0f * s,
                                 row_top + 18.9f * s, 0, c.foreground, s);
        for (std::size_t i = 0; i < n && i < line.cells.size(); ++i) {
            if (!line.cells[i]) continue;
            const Cell& cell = *line.cells[i];
            const std::optional<float> value = cell.get(m);
            if (!value) continue;
            const Rect well{row.x + lefts[i], row_top + 3.0f * s, cell_width * s, 24.0f * s};
            // In a narrow row the labels can use up all the space: a width of 100 with labels of
            // 60 and four columns gives cells of -4 units, which are neither drawn nor reported.
            if (well.w <= 0.0f) continue;
            const cells::Scale scale = cell.scale();
            g.draw_raw_rounded_rect(well.x, well.y, well.right(), well.bottom(), graphics::Corners::all(radius),
                                    c.surface_mid.times_alpha(fade));
            // The fill runs between the scale's origin and the value, whichever is further left.
            // With the origin at 0.5, a value at 0.25 fills the stretch from 0.25 to 0.5, and a
            // value on the origin fills nothing.
            const float origin = scale.origin(), at = scale.fraction(*value);
            const float a = std::min(origin, at), b = std::max(origin, at);
            if (b > a) {
                // The fill is a plain rectangle, so it is clipped to the well's rounded outline;
                // otherwise its corners would stick out at the ends.
                g.clipped_rounded(well.x, well.y, well.right(), well.bottom(), graphics::Corners::all(radius),
                                  [&](surface::ScaledGraphics& clipped) {
                                      clipped.draw_raw_rect(well.x + a * well.w, well.y, well.x + b * well.w,
                                                            well.bottom(), c.surface_high.times_alpha(fade));
                                  });
            }
            const chrome::Block shown = labels.set_in(Face::Value, fonts, scale.shown(*value), s);
            chrome::draw_on_baseline(g, fade, *shown, well.x + well.w / 2.0f, well.y + 15.9f * s, 1, c.foreground, s);
            // Comes last, for wells that were really drawn, and passes on the intersection with
            // `clip`, so a well scrolled out of view is not reported.
            if (const auto visible = shown_part(well, clip)) sink(cell, *visible);
        }
    }
}

}  // namespace editors

namespace controls {

// Each left edge is worked out from the right end, not summed from the left, so the last cell ends
// exactly at `right`. With `right` 100, three cells of 20 and a scale of 2, the logical edges are
// 32, 56 and 80, returned as 64, 112 and 160.
std::vector<float> matrix_cells(float right, std::size_t count, float cell_width, float s) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto after = static_cast<float>(count - i);
        out[i] = (right - after * cell_width - (after - 1.0f) * 4.0f) * s;
    }
    return out;
}

}  // namespace controls

}  // namespace vantel::prefs
