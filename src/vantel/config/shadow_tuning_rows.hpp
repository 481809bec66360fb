#pragma once
// The shadow tuning on the preferences' Shadows tab: one row per field of the record, in file
// order. Every setter and reset marks the shadow-tuning file dirty.
#include <array>
#include <cstdint>

#include "vantel/config/setting.hpp"
#include "vantel/elevation/tuning_notation.hpp"  // every user of Saved<ShadowTuning> must see its codecs
#include "vantel/files/saved.hpp"

namespace vantel::config {

class ShadowTuningField final : public setting::Field {
public:
    enum class Row : std::uint8_t {
        Intensity,
        Quality,
        Adapt,
        BudgetShare,
        MinScreenPx,
        DarkScale,
        Finish,
        TrimScaling,
        Rim,
        TintSaturation,
        TintLean,
        Levels,
    };
    explicit constexpr ShadowTuningField(Row row) : row_(row) {}
    static const std::array<ShadowTuningField, 12>& rows();
    Row row() const { return row_; }

    std::string_view label() const override;
    std::optional<std::string_view> help() const override;
    setting::Control control() const override;
    bool is_default(const setting::Models& m) const override;
    void reset(setting::ModelsMut& m) const override;

private:
    Row row_;
};

}  // namespace vantel::config
