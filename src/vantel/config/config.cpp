/*
 * Holds the checks that refuse a settings value, and the codec readers that apply them to saved
 * text. A reader notes where the value starts, takes a number or a name, and passes it to the
 * type's own `make` or `from_saved` function; a refusal is reported at the noted place with that
 * function's message.
 */
#include "vantel/config/config.hpp"

#include <fmt/format.h>

#include "vantel/graphics/outline.hpp"

namespace vantel::config {

// Tested at full width before narrowing, so 256 is refused instead of turning into 0.
vantel_core::Result<NonZeroU8> NonZeroU8::make(std::uint32_t n) {
    if (n == 0 || n > 255)
        return vantel_core::err(fmt::format("invalid value: integer `{}`, expected a nonzero u8", n));
    return NonZeroU8{static_cast<std::uint8_t>(n)};
}

graphics::outline::Outline PanelCorners::outline() const {
    return graphics::outline::Outline::of(graphics::Corners::all(radius), graphics::outline::Profile::make(smoothing));
}

vantel_core::Result<BadgeTextSize> BadgeTextSize::make(std::uint32_t points) {
    if (points < kMin || points > kMax)
        return vantel_core::err(fmt::format("a badge's value is {} to {} pt, not {}", kMin, kMax, points));
    return BadgeTextSize(static_cast<std::uint8_t>(points));
}

}  // namespace vantel::config

namespace vantel_core::notation {

namespace {

// A number of the key's own width, then the key's own check, refused at the number's place.
template <class T, class Make>
void read_checked(Reader& r, T& v, std::uint64_t max, Make&& make) {
    // Blanks are skipped before the offset is taken, so the error points at the number itself.
    // `max` limits the number first, which makes the narrowing casts in the callers' lambdas
    // lossless.
    r.skip_space();
    const std::size_t at = r.offset();
    const std::uint64_t n = r.read_uint(max);
    auto made = make(n);
    // The next line takes the value without another test, so this relies on `fail_at` not
    // returning.
    if (!made) r.fail_at(at, made.error().message);
    v = std::move(made).value();
}

// A bare name turned into the value by the type's own reader.
template <class T, class FromSaved>
void read_named(Reader& r, T& v, FromSaved&& from_saved) {
    r.skip_space();
    const std::size_t at = r.offset();
    // The name is read bare, without quotes, and `from_saved` alone decides which names are known.
    auto made = from_saved(r.ident("a variant name"));
    if (!made) r.fail_at(at, made.error().message);
    v = std::move(made).value();
}

}  // namespace

void Codec<vantel::config::NonZeroU8>::read(Reader& r, vantel::config::NonZeroU8& v) {
    read_checked(r, v, 255,
                 [](std::uint64_t n) { return vantel::config::NonZeroU8::make(static_cast<std::uint32_t>(n)); });
}

void Codec<vantel::config::BadgeTextSize>::read(Reader& r, vantel::config::BadgeTextSize& v) {
    read_checked(r, v, 255,
                 [](std::uint64_t n) { return vantel::config::BadgeTextSize::make(static_cast<std::uint32_t>(n)); });
}

void Codec<vantel::engine::count::WorkerCount>::read(Reader& r, vantel::engine::count::WorkerCount& v) {
    read_checked(r, v, 255, [](std::uint64_t n) { return vantel::engine::count::WorkerCount::from_saved(n); });
}

void Codec<vantel::engine::BufferFrames>::read(Reader& r, vantel::engine::BufferFrames& v) {
    // Read at 32 bits, since a size such as 1024 does not fit the byte that the other checked
    // numbers use.
    read_checked(r, v, 0xffffffffu, [](std::uint64_t n) { return vantel::engine::buffer_frames_from_saved(n); });
}

void Codec<vantel::engine::sync::SyncMode>::read(Reader& r, vantel::engine::sync::SyncMode& v) {
    read_named(r, v, [](std::string_view id) { return vantel::engine::sync::sync_mode_from_saved(id); });
}

void Codec<vantel::engine::Oversampling>::read(Reader& r, vantel::engine::Oversampling& v) {
    read_named(r, v, [](std::string_view id) { return vantel::engine::oversampling_from_saved(id); });
}

}  // namespace vantel_core::notation
