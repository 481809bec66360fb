#pragma once
// How the cord tuning stands in the record notation: feature and sub-class names as quoted
// written names, the table as a map in sub-class order.
#include <cmath>

#include "vantel/cord/tuning.hpp"
#include "vantel_core/notation/notation.hpp"

template <>
struct vantel_core::notation::Codec<vantel::cord::FeatureName> {
    static void write(Writer& w, const vantel::cord::FeatureName& f) { w.write_str(vantel::cord::written_name(f)); }
    static void read(Reader& r, vantel::cord::FeatureName& f) {
        auto parsed = vantel::cord::parse_feature_name(r.read_string());
        if (!parsed) r.fail(parsed.error().message);
        f = *parsed;
    }
};

template <>
struct vantel_core::notation::Codec<vantel::cord::CoefficientTable> {
    static void write(Writer& w, const vantel::cord::CoefficientTable& t) {
        w.begin_map();
        for (const auto& [sub, coeffs] : t.entries()) {
            w.key();
            w.write_str(vantel::cord::written_name(sub));
            w.map_value();
            write_value(w, coeffs);
        }
        w.end_map();
    }
    static void read(Reader& r, vantel::cord::CoefficientTable& t) {
        t = vantel::cord::CoefficientTable::empty();
        r.open('{', "to open a map");
        for (bool first = true; r.next_member('}', first); first = false) {
            const std::size_t at = r.offset();
            auto sub = vantel::cord::parse_sub_class(r.read_string());
            if (!sub) r.fail_at(at, sub.error().message);
            r.expect(':', "after a map key");
            vantel::cord::SubClassCoeffs coeffs;
            read_value(r, coeffs);
            for (vantel::cord::ParamSlot s : vantel::cord::kParamSlots)
                for (float c : coeffs.slot(s).coefficients)
                    if (!std::isfinite(c)) r.fail("a coefficient is not a finite number");
            t.set(*sub, std::move(coeffs));  // a sub-class given twice keeps the later entry
        }
        r.close('}');
        // Every route needs its sub-class: a file that lacks some takes them from the defaults.
        for (vantel::cord::SubClass c : vantel::cord::kSubClasses)
            if (!t.contains(c)) t.set(c, vantel::cord::embedded_defaults()[c]);
    }
};

namespace vantel::cord::detail {
// Read through the plain field list, then checked.
struct ThresholdsFields : Thresholds {
    static constexpr const char* record_name = "Thresholds";
};
}  // namespace vantel::cord::detail

template <>
struct vantel_core::notation::Codec<vantel::cord::Thresholds> {
    static void write(Writer& w, const vantel::cord::Thresholds& t) {
        write_value(w, static_cast<const vantel::cord::detail::ThresholdsFields&>(t));
    }
    static void read(Reader& r, vantel::cord::Thresholds& t) {
        const std::size_t at = r.offset();
        vantel::cord::detail::ThresholdsFields f;
        read_value(r, f);
        for (float v : {f.k_min, f.ed1_0_tilt_cs, f.ed0_1_back_to_back, f.ed0_m1_high_coax, f.ed0_m1_tilted_cs,
                        f.anim_ms, f.transition_ms})
            if (!std::isfinite(v)) r.fail_at(at, "a threshold is not a finite number");
        t = f;
    }
};
