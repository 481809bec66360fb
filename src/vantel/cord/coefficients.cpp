/*
 * Evaluates weighted sums of route features and loads their weights from JSON. table_from_json
 * reads each sub-class through slot_from_json and reports bad input as an error, whereas
 * embedded_defaults runs the same parser once on the bundled asset and treats failure as fatal. A
 * default-constructed CoefficientTable copies those defaults.
 */
#include "vantel/cord/coefficients.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vantel/assets/assets.hpp"

namespace vantel::cord {

float feature_value(FeatureName f, const RouteFeatures& x) noexcept {
    switch (f) {
        case FeatureName::One: return 1.0f;
        case FeatureName::Cs: return x.cs;
        case FeatureName::Ce: return x.ce;
        case FeatureName::Lat: return x.lat;
        case FeatureName::Coax: return x.coax;
        case FeatureName::CsCe: return x.cs * x.ce;
        case FeatureName::CsCoax: return x.cs * x.coax;
        case FeatureName::CsLat: return x.cs * x.lat;
        case FeatureName::CeLat: return x.ce * x.lat;
        case FeatureName::CoaxLat: return x.coax * x.lat;
        // Float products depend on grouping in their last bits, so the order of the factors is
        // part of the result.
        case FeatureName::CsCeLat: return (x.cs * x.ce) * x.lat;
        case FeatureName::CeCoaxLat: return (x.ce * x.coax) * x.lat;
    }
    // A value that matches no case adds nothing to the sum in evaluate.
    return 0.0f;
}

// Pairs the lists by position and stops at the shorter one; empty lists give 0. Features One and
// Cs with coefficients 2 and 0.5 and cs = 0.4 give 2 + 0.2 = 2.2.
float ParamCoeffs::evaluate(const RouteFeatures& x) const noexcept {
    const std::size_t n = std::min(features.size(), coefficients.size());
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) sum = sum + feature_value(features[i], x) * coefficients[i];
    return sum;
}

// Looks only at the feature list, so a feature whose coefficient is 0 still counts as contained.
bool ParamCoeffs::contains(FeatureName f) const noexcept {
    for (FeatureName g : features)
        if (g == f) return true;
    return false;
}

// Order matters: the same terms listed in another order compare unequal. A NaN coefficient makes a
// value unequal even to itself.
bool ParamCoeffs::operator==(const ParamCoeffs& other) const noexcept {
    if (features != other.features || coefficients.size() != other.coefficients.size()) return false;
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        if (!(coefficients[i] == other.coefficients[i])) return false;
    return true;
}

// Forwards to the const overload so the slot mapping exists once; the cast removes only the
// constness added for that call.
ParamCoeffs& SubClassCoeffs::slot(ParamSlot s) noexcept {
    return const_cast<ParamCoeffs&>(static_cast<const SubClassCoeffs*>(this)->slot(s));
}

const ParamCoeffs& SubClassCoeffs::slot(ParamSlot s) const noexcept {
    switch (s) {
        case ParamSlot::T: return t;
        case ParamSlot::P: return P;
        case ParamSlot::K1: return k1;
        case ParamSlot::K2: return k2;
        case ParamSlot::Ls: return ls;
        case ParamSlot::Le: return le;
        // Alpha leaves the switch for the final return, which also serves any value without a
        // case.
        case ParamSlot::Alpha: break;
    }
    return alpha;
}

// The first default construction anywhere may trigger the parsing of the embedded asset.
CoefficientTable::CoefficientTable() : entries_(embedded_defaults().entries_) {}

const SubClassCoeffs* CoefficientTable::find(SubClass c) const noexcept {
    auto it = entries_.find(c);
    return it == entries_.end() ? nullptr : &it->second;
}

// For callers that count on the entry being there; find returns null for an absent sub-class
// instead.
const SubClassCoeffs& CoefficientTable::operator[](SubClass c) const {
    const SubClassCoeffs* e = find(c);
    VANTEL_ASSERT(e != nullptr, "coefficient table must contain every sub-class");
    return *e;
}

SubClassCoeffs& CoefficientTable::operator[](SubClass c) {
    return const_cast<SubClassCoeffs&>(static_cast<const CoefficientTable&>(*this)[c]);
}

namespace {

using Json = nlohmann::json;

vantel_core::Result<ParamCoeffs> slot_from_json(const Json& j, std::string_view slot) {
    if (!j.is_object()) return vantel_core::err(fmt::format("slot `{}` is not an object", slot));
    auto f = j.find("features");
    auto c = j.find("coefficients");
    if (f == j.end()) return vantel_core::err(fmt::format("missing field `features` in slot `{}`", slot));
    if (c == j.end()) return vantel_core::err(fmt::format("missing field `coefficients` in slot `{}`", slot));
    if (!f->is_array() || !c->is_array()) return vantel_core::err(fmt::format("slot `{}` must hold two lists", slot));
    ParamCoeffs out;
    for (const Json& name : *f) {
        if (!name.is_string()) return vantel_core::err("Matching variant not found");
        auto parsed = parse_feature_name(name.get_ref<const std::string&>());
        if (!parsed) return vantel_core::err(parsed.error().message);
        out.features.push_back(*parsed);
    }
    for (const Json& v : *c) {
        // Integers pass this test too, so a coefficient written as 1 is read as 1.0f.
        if (!v.is_number()) return vantel_core::err(fmt::format("a coefficient of slot `{}` is not a number", slot));
        out.coefficients.push_back(v.get<float>());
    }
    return out;
}

}  // namespace

// One unknown key or bad slot rejects the whole table. An absent sub-class is no error here;
// embedded_defaults checks for that itself.
vantel_core::Result<CoefficientTable> table_from_json(std::string_view text) {
    // The last argument turns off exceptions, so malformed text comes back as a discarded value,
    // tested on the next line.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return vantel_core::err("the text is not one JSON object");
    // Must not be a default-constructed table: that would call embedded_defaults while its static
    // may still be initialising through this very function.
    CoefficientTable table = CoefficientTable::empty();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        auto sub = parse_sub_class(it.key());
        if (!sub) return vantel_core::err(sub.error().message);
        if (!it->is_object()) return vantel_core::err(fmt::format("entry `{}` is not an object", it.key()));
        SubClassCoeffs coeffs;
        // Driven by the required slots, so a missing one is an error while additional fields in
        // the entry go unnoticed.
        for (ParamSlot s : kParamSlots) {
            auto f = it->find(std::string(slot_name(s)));
            if (f == it->end())
                return vantel_core::err(fmt::format("missing field `{}` in `{}`", slot_name(s), it.key()));
            auto slot = slot_from_json(*f, slot_name(s));
            if (!slot) return vantel_core::err(slot.error().message);
            coeffs.slot(s) = std::move(*slot);
        }
        table.set(*sub, std::move(coeffs));
    }
    return table;
}

const CoefficientTable& embedded_defaults() {
    // A function-local static gives the one-time, thread-safe initialisation.
    static const CoefficientTable table = [] {
        auto text = vantel::assets::find("cord/coefficients.json");
        VANTEL_ASSERT(text.has_value(), "embedded coefficients.json must parse into CoefficientTable: it is missing");
        auto parsed = table_from_json(*text);
        if (!parsed)
            vantel_core::fatal("embedded coefficients.json must parse into CoefficientTable: " +
                               parsed.error().message);
        // Completeness is checked once here, so operator[] finds every sub-class in a table copied
        // from the defaults.
        for (SubClass c : kSubClasses)
            if (!parsed->contains(c))
                vantel_core::fatal("embedded coefficients.json is missing entry for " + std::string(variant_name(c)));
        return std::move(*parsed);
    }();
    return table;
}

}  // namespace vantel::cord
