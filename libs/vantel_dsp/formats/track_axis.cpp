/*
 * Converts the track axis to and from its text name; parsing ignores ASCII case and reports any
 * other text as an error.
 */
#include "vantel_dsp/formats/extract.hpp"

namespace vantel_dsp::formats::extract {

namespace {
bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z only, so the result does not depend on the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

vantel_core::Result<TrackAxis> parse_track_axis(std::string_view text) {
    if (ascii_iequal(text, "instrument")) return TrackAxis::Instrument;
    if (ascii_iequal(text, "channel")) return TrackAxis::Channel;
    return vantel_core::err(std::string(track_axis_parse_error));
}

// Both names are ones that parse_track_axis reads back.
std::string_view to_text(TrackAxis axis) noexcept { return axis == TrackAxis::Channel ? "channel" : "instrument"; }

}  // namespace vantel_dsp::formats::extract
