// The table behind `Setting::field`: one field list per section kind, by code.
#include <array>
#include <span>

#include "vantel/config/cord_tuning_rows.hpp"
#include "vantel/config/fields.hpp"
#include "vantel/config/setting.hpp"
#include "vantel/config/shadow_tuning_rows.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::config::setting {

namespace {

// The rows of one section kind, as a span over its field list.
struct Section {
    // A plain function pointer, so field lists of different types fit one table. The index is not
    // checked here.
    const Field& (*row)(std::uint8_t index);
    std::size_t count;
};

template <class Rows>
Section section_of() {
    // The lambda captures nothing, which lets it convert to the function pointer. It returns a
    // reference, so `rows()` must hand out storage that outlives the call.
    return Section{[](std::uint8_t i) -> const Field& { return Rows::rows()[i]; }, Rows::rows().size()};
}

struct RouteTuningRows {
    static std::span<const RouteTuningField, 1> rows() {
        // The single row is a static, so the span and the references taken from it stay valid.
        static const RouteTuningField one[1]{};
        return one;
    }
};
struct ThresholdRows {
    static const std::array<ThresholdsField, 7>& rows() { return ThresholdsField::rows(); }
};

struct ShadowTuningRows {
    static const std::array<ShadowTuningField, 12>& rows() { return ShadowTuningField::rows(); }
};

// Indexed by the `SectionKind` code, so the order must follow that enum. An entry left out at the
// end would still compile, as a null `row` with a count of 0.
const std::array<Section, kSectionKinds>& table() {
    static const std::array<Section, kSectionKinds> t{
        section_of<GeneralField>(),        section_of<PointerField>(),       section_of<LookField>(),
        section_of<CanvasField>(),         section_of<PanelCornersField>(),  section_of<PanelBorderField>(),
        section_of<SelectorScaleField>(),  section_of<CordsField>(),         section_of<SpawningField>(),
        section_of<FloatingSpawnsField>(), section_of<SidebarSpawnsField>(), section_of<PreviewStyleField>(),
        section_of<CardStyleField>(),      section_of<TrackerField>(),       section_of<EngineField>(),
        section_of<DebugField>(),          section_of<RouteTuningRows>(),    section_of<ThresholdRows>(),
        section_of<ShadowTuningRows>(),
    };
    return t;
}

}  // namespace

// Also the range check for the section code, made before the table is touched.
std::size_t Setting::rows_in(SectionKind section) {
    auto code = static_cast<std::size_t>(section);
    VANTEL_ASSERT(code < kSectionKinds, "a setting names one of the 19 section kinds");
    return table()[code].count;
}

// Calls `rows_in` first, so a bad section stops there. A section with 12 rows then accepts indices
// 0 to 11.
const Field& Setting::field() const {
    const std::size_t count = rows_in(section);
    VANTEL_ASSERT(index < count, "a setting's field byte names a row of its section");
    return table()[static_cast<std::size_t>(section)].row(index);
}

}  // namespace vantel::config::setting
