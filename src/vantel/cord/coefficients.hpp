#pragma once
// The route model's weights: per sub-class, seven shape parameters each a linear model over
// feature terms. The defaults are compiled in (assets/cord/coefficients.json).
#include <map>
#include <string_view>
#include <vector>

#include "vantel/cord/sub_class.hpp"
#include "vantel_core/result.hpp"

namespace vantel::cord {

// The base features of a route (see route.cpp): cs, ce, lat, coax.
struct RouteFeatures {
    float cs = 0.0f;
    float ce = 0.0f;
    float lat = 0.0f;
    float coax = 0.0f;
};

float feature_value(FeatureName f, const RouteFeatures& x) noexcept;

struct ParamCoeffs {
    std::vector<FeatureName> features;
    std::vector<float> coefficients;

    // Sum of term x weight over the shorter of the two lists, added in list order in f32.
    float evaluate(const RouteFeatures& x) const noexcept;

    template <class V>
    void fields(V& v) {
        v.required("features", features);
        v.required("coefficients", coefficients);
    }
    bool contains(FeatureName f) const noexcept;
    bool operator==(const ParamCoeffs& other) const noexcept;
};

struct SubClassCoeffs {
    ParamCoeffs t, P, k1, k2, ls, le, alpha;

    template <class V>
    void fields(V& v) {
        v.required("t", t);
        v.required("P", P);
        v.required("k1", k1);
        v.required("k2", k2);
        v.required("ls", ls);
        v.required("le", le);
        v.required("alpha", alpha);
    }

    ParamCoeffs& slot(ParamSlot s) noexcept;
    const ParamCoeffs& slot(ParamSlot s) const noexcept;
    bool operator==(const SubClassCoeffs&) const = default;
};

class CoefficientTable {
public:
    // A deep copy of the embedded defaults.
    CoefficientTable();
    static CoefficientTable empty() { return CoefficientTable(Empty{}); }

    // Fatal when the sub-class has no entry: the route geometry relies on a complete table.
    const SubClassCoeffs& operator[](SubClass c) const;
    SubClassCoeffs& operator[](SubClass c);
    const SubClassCoeffs* find(SubClass c) const noexcept;
    void set(SubClass c, SubClassCoeffs coeffs) { entries_[c] = std::move(coeffs); }
    bool contains(SubClass c) const noexcept { return entries_.count(c) != 0; }
    std::size_t size() const noexcept { return entries_.size(); }
    const std::map<SubClass, SubClassCoeffs>& entries() const noexcept { return entries_; }
    bool operator==(const CoefficientTable&) const = default;

private:
    struct Empty {};
    explicit CoefficientTable(Empty) {}
    std::map<SubClass, SubClassCoeffs> entries_;
};

// The process-wide defaults, parsed once from the embedded text on first use.
const CoefficientTable& embedded_defaults();

// Reads a table from its JSON form (the embedded text's shape). Every slot and both lists are
// required, unknown keys are skipped, a sub-class named twice keeps its later entry.
vantel_core::Result<CoefficientTable> table_from_json(std::string_view text);

}  // namespace vantel::cord
