#pragma once
// The tables of numbers the preferences dock edits as matrices: the stem darkening of the two
// font families (settings file), the finish, rim and layers of the shadows (shadow-tuning file)
// and the route model's coefficients (cord-tuning file). A `Cell` names one number in one of
// those records and knows how to read, write, range and reset it; a `Matrix` is a grid of
// labelled rows and columns of cells; `draw_matrix` draws one as small slider wells.
//
// A coefficient cell is addressed by a position in the shipped feature list of its slot; it
// stands only while the live slot holds that same feature there. A cord-tuning file whose slot
// lists differ leaves such cells out of the grid, and the sub-class reads as changed, so its
// reset shows.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/config/setting.hpp"
#include "vantel/cord/sub_class.hpp"
#include "vantel/elevation/tokens.hpp"
#include "vantel/fonts/faces.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/theme/by_cast.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::spawner_chrome {
class Labels;
}

namespace vantel::prefs::darkening {

enum class Axis : std::uint8_t { StartPx, FullPx, MaxPx };
inline constexpr std::array<Axis, 3> kAxes{Axis::StartPx, Axis::FullPx, Axis::MaxPx};
inline constexpr std::array<fonts::WeightBucket, 4> kWeights{fonts::WeightBucket::ExtraLight,
                                                             fonts::WeightBucket::Light, fonts::WeightBucket::Regular,
                                                             fonts::WeightBucket::Medium};

// "start px", "full px", "max px"; "Extra light" ... "Medium".
std::string_view label(Axis axis) noexcept;
std::string_view label(fonts::WeightBucket weight) noexcept;

// One number of the stem-darkening table.
struct Cell {
    fonts::Family family = fonts::Family::Display;
    Axis axis = Axis::StartPx;
    fonts::WeightBucket weight = fonts::WeightBucket::Regular;
    bool operator==(const Cell&) const = default;
};

}  // namespace vantel::prefs::darkening

namespace vantel::prefs::cells {

enum class Trim : std::uint8_t { Hairline, LitEdge, TintLightness };
enum class Edge : std::uint8_t { Top, Side, Bottom };
// The four numbers of a shadow layer: dy, sigma (std_dev), spread, alpha.
enum class LayerSlot : std::uint8_t { Dy, Sigma, Spread, Alpha };

inline constexpr std::array<Trim, 3> kTrims{Trim::Hairline, Trim::LitEdge, Trim::TintLightness};
inline constexpr std::array<Edge, 3> kEdges{Edge::Top, Edge::Side, Edge::Bottom};
inline constexpr std::array<LayerSlot, 4> kLayerSlots{LayerSlot::Dy, LayerSlot::Sigma, LayerSlot::Spread,
                                                      LayerSlot::Alpha};

std::string_view label(Trim trim) noexcept;
std::string_view label(Edge edge) noexcept;
std::string_view label(LayerSlot slot) noexcept;
std::string_view label(elevation::tokens::LayerRole role) noexcept;

using Darkening = darkening::Cell;
struct Finish {
    Trim trim = Trim::Hairline;
    theme::Cast cast = theme::Cast::Dark;
    bool operator==(const Finish&) const = default;
};
struct Rim {
    Edge edge = Edge::Top;
    bool operator==(const Rim&) const = default;
};
struct Layer {
    elevation::tokens::Level level = elevation::tokens::Level::Panel;
    elevation::tokens::LayerRole role = elevation::tokens::LayerRole::Flat;
    LayerSlot slot = LayerSlot::Dy;
    bool operator==(const Layer&) const = default;
};
struct Coefficient {
    cord::SubClass sub_class = cord::SubClass::RightTilt;
    cord::ParamSlot slot = cord::ParamSlot::T;
    std::uint32_t index = 0;  // in the slot's shipped feature list
    bool operator==(const Coefficient&) const = default;
};

using Models = config::setting::Models;
using ModelsMut = config::setting::ModelsMut;
using Scale = config::setting::Scale;

// One number of one of the three edited records; equal cells name the same number.
class Cell {
public:
    using Address = std::variant<Darkening, Finish, Rim, Layer, Coefficient>;

    Cell(Darkening c) : address_(c) {}
    Cell(Finish c) : address_(c) {}
    Cell(Rim c) : address_(c) {}
    Cell(Layer c) : address_(c) {}
    Cell(Coefficient c) : address_(c) {}

    const Address& address() const noexcept { return address_; }

    // Whether the number exists in the current records: false only for a coefficient whose live
    // slot does not hold the shipped feature at the cell's index.
    bool stands(const Models& m) const;
    // The current value; none where the cell does not stand. An ambient layer cell of a level
    // without an ambient layer is a broken invariant.
    std::optional<float> get(const Models& m) const;
    // Writes the value and marks the owning file dirty; false, and nothing written, where the
    // cell does not stand.
    bool set(ModelsMut& m, float value) const;
    float shipped() const;
    bool reset(ModelsMut& m) const { return set(m, shipped()); }
    // The current value equals the shipped one exactly.
    bool is_shipped(const Models& m) const;
    Scale scale() const;
    // A drag at `fraction` of the well: the scale's value there, written only when it differs
    // from the current value. Answers whether it wrote.
    bool slide(ModelsMut& m, float fraction) const;

    bool operator==(const Cell&) const = default;

private:
    Address address_;
};

// The features any slot of the sub-class uses in the shipped table, each once, in order of
// first use (slots t, P, k1, k2, ls, le, alpha).
std::vector<cord::FeatureName> features(cord::SubClass sub_class);
// Puts the sub-class's whole record back to the shipped one; marks the cord-tuning file dirty.
void reset_sub_class(cord::SubClass sub_class, ModelsMut& m);
bool sub_class_is_shipped(cord::SubClass sub_class, const Models& m);

}  // namespace vantel::prefs::cells

namespace vantel::prefs::editors {

struct MatrixRow {
    std::string label;
    std::vector<std::optional<cells::Cell>> cells;  // one per column; none is an empty place
};

struct Matrix {
    std::vector<std::string> columns;
    std::vector<MatrixRow> rows;

    static Matrix darkening(fonts::Family family);
    static Matrix finish();
    static Matrix rim();
    // The ambient row only while the level's current stack has that layer.
    static Matrix layers(elevation::tokens::Level level, const cells::Models& m);
    // A column per feature of the sub-class; a slot's row holds a cell where the slot uses the
    // feature and the cell stands in the current table.
    static Matrix coefficients(cord::SubClass sub_class, const cells::Models& m);

    // Logical units: a 24-unit header and 30 a row.
    float height() const { return 24.0f + 30.0f * static_cast<float>(rows.size()); }
};

// The coefficients row shows the whole matrix from this row width (logical units) up, and the
// slot chips over one bar per feature below it.
inline constexpr float kWideCoefficients = 480.0f;
inline bool coefficients_wide(float row_width) { return row_width >= kWideCoefficients; }

struct Bar {
    cord::FeatureName feature = cord::FeatureName::One;
    cells::Cell cell;
};
// One bar per feature of the slot's shipped model, in order, leaving out cells that do not
// stand in the current table.
std::vector<Bar> coefficient_bars(cord::SubClass sub_class, cord::ParamSlot slot, const cells::Models& m);

// Receives each drawn cell with its visible rectangle (window pixels).
using CellSink = std::function<void(const cells::Cell&, const graphics::Rect&)>;

// Draws the matrix at the row's left edge and width, its header at `top` (pixels), every alpha
// times `fade`; each well that shows inside `clip` goes to `sink` with its visible part.
void draw_matrix(surface::ScaledGraphics& g, fonts::Fonts& fonts, widgets::spawner_chrome::Labels& labels,
                 const theme::Theme& theme, float fade, const cells::Models& m, const Matrix& matrix,
                 const graphics::Rect& row, float top, const graphics::Rect& clip, const CellSink& sink, float s);

}  // namespace vantel::prefs::editors

namespace vantel::prefs::controls {

// The left x (pixels from the left edge) of `count` cells of `cell_width` logical units packed
// against `right` (logical) with 4 units between neighbours.
std::vector<float> matrix_cells(float right, std::size_t count, float cell_width, float s);

}  // namespace vantel::prefs::controls
