#pragma once
// The settings rows of the nine sections and their nested records, one field list per section
// kind of `setting::Setting` (codes 0 to 15). Each list's rows stand in the order of its keys.
#include <cstdint>
#include <span>

#include "vantel/config/setting.hpp"

namespace vantel::config {

namespace detail {
struct RowSpec;
}

// One row described by its table entry; the field lists below differ only in their tables.
class RowField : public setting::Field {
public:
    explicit constexpr RowField(const detail::RowSpec* spec) : spec_(spec) {}
    std::string_view label() const override;
    std::optional<std::string_view> help() const override;
    setting::Control control() const override;
    bool is_default(const setting::Models& m) const override;
    void reset(setting::ModelsMut& m) const override;
    bool is_inert(const setting::Models& m) const override;
    bool awaits_launch(const Config& current, const Config& started) const override;

private:
    const detail::RowSpec* spec_;
};

#define VANTEL_FIELD_LIST(Name)              \
    class Name final : public RowField {     \
    public:                                  \
        using RowField::RowField;            \
        static std::span<const Name> rows(); \
    };
VANTEL_FIELD_LIST(GeneralField)
VANTEL_FIELD_LIST(PointerField)
VANTEL_FIELD_LIST(LookField)
VANTEL_FIELD_LIST(CanvasField)
VANTEL_FIELD_LIST(PanelCornersField)
VANTEL_FIELD_LIST(PanelBorderField)
VANTEL_FIELD_LIST(SelectorScaleField)
VANTEL_FIELD_LIST(CordsField)
VANTEL_FIELD_LIST(SpawningField)
VANTEL_FIELD_LIST(FloatingSpawnsField)
VANTEL_FIELD_LIST(SidebarSpawnsField)
VANTEL_FIELD_LIST(PreviewStyleField)
VANTEL_FIELD_LIST(CardStyleField)
VANTEL_FIELD_LIST(TrackerField)
VANTEL_FIELD_LIST(EngineField)
VANTEL_FIELD_LIST(DebugField)
#undef VANTEL_FIELD_LIST

}  // namespace vantel::config
