#pragma once
// The cord tuning on the preferences screen: one row per routing threshold and easing time
// ("Routing thresholds"), and one row for the whole coefficient table ("Coefficients").
#include <array>

#include "vantel/config/setting.hpp"
#include "vantel/cord/tuning_notation.hpp"  // every user of Saved<RouteTuning> must see its codecs
#include "vantel/files/saved.hpp"

namespace vantel::config {

class ThresholdsField final : public setting::Field {
public:
    enum class Row : std::uint8_t {
        KMin,
        Ed10TiltCs,
        Ed01BackToBack,
        Ed0m1HighCoax,
        Ed0m1TiltedCs,
        AnimMs,
        TransitionMs
    };
    explicit ThresholdsField(Row row) : row_(row) {}
    static const std::array<ThresholdsField, 7>& rows();

    std::string_view label() const override;
    std::optional<std::string_view> help() const override;
    setting::Control control() const override;
    bool is_default(const setting::Models& m) const override;
    void reset(setting::ModelsMut& m) const override;

private:
    Row row_;
};

class RouteTuningField final : public setting::Field {
public:
    std::string_view label() const override { return "Coefficients"; }
    std::optional<std::string_view> help() const override;
    setting::Control control() const override { return setting::Custom{setting::CustomEditor::CordCoefficients}; }
    bool is_default(const setting::Models& m) const override;
    void reset(setting::ModelsMut& m) const override;
};

}  // namespace vantel::config
