#include "vantel_dsp/sample/slot_table.hpp"

#include "vantel_dsp/sample/slot_run.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/avx_choice.hpp"

namespace vantel_dsp::sample::slot_table {

namespace {

// Whether runs take the AVX kernel (the Linear mono one).
AvxChoice g_avx;

std::uint8_t clamp_note(int n) noexcept { return static_cast<std::uint8_t>(std::clamp(n, 0, kKeys - 1)); }

[[noreturn]] void no_map() { vantel_core::fatal("a bank always holds a map"); }

}  // namespace

std::uint16_t fade_frames(float ms, float sample_rate) noexcept {
    const double n = std::round(static_cast<double>(ms) / 1000.0 * static_cast<double>(sample_rate));
    if (!(n >= 1.0)) return 1;
    return n > 65535.0 ? std::uint16_t{65535} : static_cast<std::uint16_t>(n);
}

// ---- slots and tables ----

Slot Slot::make(std::string name, SharedSample sample) {
    Slot s;
    s.name = std::move(name);
    s.sample = std::move(sample);
    return s;
}

std::pair<float, float> Slot::gains() const noexcept {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    return {volume * std::min(1.0f, 1.0f - p), volume * std::min(1.0f, 1.0f + p)};
}

SlotTable SlotTable::from_samples(std::vector<std::pair<std::string, SharedSample>> samples) {
    SlotTable t;
    t.slots.reserve(samples.size());
    for (auto& [name, sample] : samples) t.slots.push_back(Slot::make(std::move(name), std::move(sample)));
    return t;
}

const ChokeAction& SlotTable::action(ChokeGroupId group) const {
    if (group.value >= groups.size()) vantel_core::fatal("slot names a choke group the table does not define");
    return groups[group.value].action;
}

const Slot* SlotTable::playable(std::size_t n) const noexcept {
    if (n >= slots.size() || !slots[n].playable()) return nullptr;
    return &slots[n];
}

std::string_view SlotTable::slot_name(std::size_t n) const noexcept {
    return n < slots.size() ? std::string_view(slots[n].name) : std::string_view{};
}

bool SlotTable::audibility() const noexcept {
    return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.solo; });
}

// ---- note maps ----

void NoteMap::fill_zone(std::uint8_t low, std::uint8_t high, std::uint8_t root, std::uint8_t slot) {
    const int top = std::min<int>(high, kKeys - 1);
    for (int k = low; k <= top; ++k) keys[k] = NoteEntry{slot, clamp_note(k - root + 69)};
}

NoteMap NoteMap::from_runs(std::span<const NoteRun> runs) {
    NoteMap m;
    for (const NoteRun& r : runs)
        for (int k = r.low; k <= r.high && k < kKeys; ++k) m.keys[k] = NoteEntry{r.slot, clamp_note(k + r.shift)};
    return m;
}

std::vector<NoteRun> NoteMap::runs() const {
    std::vector<NoteRun> out;
    std::optional<NoteRun> open;
    auto close = [&](int high) {
        if (!open) return;
        open->high = static_cast<std::uint8_t>(high);
        out.push_back(*open);
        open.reset();
    };
    for (int k = 0; k < kKeys; ++k) {
        const auto& e = keys[k];
        if (!e) {
            close(k - 1);
            continue;
        }
        const auto shift = static_cast<std::int16_t>(int{e->note} - k);
        if (open && open->slot == e->slot && open->shift == shift) continue;
        close(k - 1);
        open = NoteRun{static_cast<std::uint8_t>(k), 0, e->slot, shift};
    }
    close(kKeys - 1);
    return out;
}

std::vector<Zone> NoteMap::zones() const {
    std::vector<Zone> out;
    for (const NoteRun& r : runs()) out.push_back(Zone{r.low, r.high, clamp_note(69 - r.shift), r.slot});
    return out;
}

NoteMapBank NoteMapBank::single(NoteMap map) {
    NoteMapBank b;
    b.maps[0] = std::move(map);
    return b;
}

NoteMapBank NoteMapBank::from_slots(std::span<const NoteMap> maps) {
    if (maps.empty()) return single(NoteMap{});
    NoteMapBank b;
    b.maps.clear();
    b.by_slot.clear();
    for (const NoteMap& m : maps) {
        auto same = std::find(b.maps.begin(), b.maps.end(), m);
        if (same == b.maps.end()) {
            b.maps.push_back(m);
            same = b.maps.end() - 1;
        }
        b.by_slot.push_back(static_cast<MapId>(same - b.maps.begin()));
    }
    return b;
}

NoteMapBank NoteMapBank::from_recorded(std::span<const std::vector<NoteRun>> runs, std::span<const MapId> ids) {
    if (runs.empty()) return single(NoteMap{});
    NoteMapBank b;
    b.maps.clear();
    b.by_slot.clear();
    for (const auto& r : runs) b.maps.push_back(NoteMap::from_runs(r));
    for (MapId id : ids) b.by_slot.push_back(id < b.maps.size() ? id : MapId{0});
    return b;
}

const NoteMap& NoteMapBank::map(MapId id) const {
    if (maps.empty()) no_map();
    return id < maps.size() ? maps[id] : maps[0];
}

// ---- key-zone configurations ----

KeyzoneConfig KeyzoneConfig::single(std::vector<Slot> slots, NoteMap map) {
    return KeyzoneConfig{std::move(slots), NoteMapBank::single(std::move(map))};
}

KeyzoneConfig KeyzoneConfig::scattered(std::vector<std::pair<std::string, SharedSample>> samples) {
    KeyzoneConfig c;
    if (samples.empty()) return c;
    // Slot numbers in a note map are 8-bit.
    if (samples.size() > 256) samples.resize(256);
    const int n = static_cast<int>(samples.size());
    const int w = n <= 48 ? 48 / n : 0;
    NoteMap map;
    for (int i = 0; i < n; ++i) {
        const int low = 36 + i * w;
        const int high = i == n - 1 ? 83 : 35 + (i + 1) * w;
        if (low <= high) {
            const int root = low + (high - low) / 2;
            map.fill_zone(static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high),
                          static_cast<std::uint8_t>(root), static_cast<std::uint8_t>(i));
        }
        c.slots.push_back(Slot::make(std::move(samples[i].first), std::move(samples[i].second)));
    }
    c.bank = NoteMapBank::single(std::move(map));
    return c;
}

std::optional<KeyzoneConfig::Resolved> KeyzoneConfig::resolve(MapId m, double pitch) const {
    const double x = pitch * 12.0 + 69.0;
    const double rounded = std::round(x);
    if (!(rounded >= 0.0 && rounded < kKeys)) return std::nullopt;
    const auto key = static_cast<std::size_t>(rounded);
    const auto& entry = bank.map(m).keys[key];
    if (!entry || entry->slot >= slots.size()) return std::nullopt;
    const Slot& s = slots[entry->slot];
    if (!s.sample) return std::nullopt;
    return Resolved{&s.sample, entry->slot, (static_cast<double>(entry->note) + (x - rounded) - 69.0) / 12.0};
}

std::vector<Zone> KeyzoneConfig::zones_of(MapId m) const { return bank.map(m).zones(); }

std::string_view KeyzoneConfig::slot_name(std::uint8_t n) const noexcept {
    return n < slots.size() ? std::string_view(slots[n].name) : std::string_view{};
}

std::string_view name(SlotAddressing a) noexcept { return a == SlotAddressing::Flat ? "Flat" : "Keyzone"; }

const std::vector<Slot>& SlotConfig::slots() const {
    if (const auto* f = std::get_if<Flat>(&v)) return f->table->slots;
    return std::get<Keyzone>(v).config->slots;
}

// ---- voices ----

std::string_view label(InterpMode m) noexcept {
    switch (m) {
        case InterpMode::Nearest: return "Near";
        case InterpMode::Linear: return "Lin";
        case InterpMode::Hermite: return "Herm";
        case InterpMode::Sinc: break;
    }
    return "Sinc";
}

namespace {

// The frames a kernel reads beside the frame at or below its position: `back` before it and
// `ahead` after it.
struct Reach {
    std::int64_t back;
    std::int64_t ahead;
};

constexpr Reach reach(InterpMode m) noexcept {
    switch (m) {
        case InterpMode::Nearest: return {0, 0};
        case InterpMode::Linear: return {0, 1};
        case InterpMode::Hermite: return {1, 2};
        case InterpMode::Sinc: break;
    }
    return {7, 8};
}

// The windowed sinc's sixteen tap weights at fraction `t`, frames i - 7 to i + 8: they depend on
// the fraction alone, so the channels of one frame share them.
struct SincTaps {
    std::array<float, 16> s;
    std::array<float, 16> w;
};

inline SincTaps sinc_taps(float t) noexcept {
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    SincTaps taps;
    for (int k = -7; k <= 8; ++k) {
        const float u = t - static_cast<float>(k);
        taps.s[k + 7] = std::fabs(u) < 0.000001f ? 1.0f : std::sin(kPi * u) / (kPi * u);
        taps.w[k + 7] = 0.5f * (1.0f - std::cos((static_cast<float>(k) - t + 8.0f) * 0.0625f * kTwoPi));
    }
    return taps;
}

// Kernel `M` over frames i - back .. i + ahead as `frame` reads them, at fraction `t`; the sinc
// takes its weights from `taps`.
template <InterpMode M, class Frame>
[[gnu::always_inline]] inline float kernel(const Frame& frame, std::int64_t i, float t, const SincTaps* taps) noexcept {
    if constexpr (M == InterpMode::Nearest) {
        return frame(i);
    } else if constexpr (M == InterpMode::Linear) {
        const float a = frame(i);
        const float b = frame(i + 1);
        return a + (b - a) * t;
    } else if constexpr (M == InterpMode::Hermite) {
        const float xm1 = frame(i == 0 ? 0 : i - 1);
        const float x0 = frame(i);
        const float x1 = frame(i + 1);
        const float x2 = frame(i + 2);
        const float c1 = 0.5f * (x1 - xm1);
        const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
        return ((c3 * t + c2) * t + c1) * t + x0;
    } else {
        float sum = 0.0f;
        for (int k = -7; k <= 8; ++k) sum += taps->s[k + 7] * frame(i + k) * taps->w[k + 7];
        return sum;
    }
}

// The kernels by mode, so that a run of frames pays for the choice of kernel once.
template <InterpMode M>
inline float interpolate_as(std::span<const float> samples, std::uint8_t channels, std::uint64_t n, double x,
                            std::uint8_t ch) noexcept {
    if (n == 0 || channels == 0) return 0.0f;
    const std::uint64_t last = n - 1;
    auto frame = [&](std::int64_t i) {
        const std::uint64_t at = i < 0 ? 0 : std::min(static_cast<std::uint64_t>(i), last);
        return samples[at * channels + ch];
    };
    // Before the start (or at no number) the first frame is read as it is: a fraction outside
    // [0, 1) would extrapolate the curve far beyond the samples' own range.
    const double i0 = x > 0.0 ? std::floor(x) : 0.0;
    const auto t = x > 0.0 ? static_cast<float>(x - i0) : 0.0f;
    // Past the end every index reads the last frame; the cut keeps the conversion defined.
    const auto i = i0 < static_cast<double>(n) ? static_cast<std::int64_t>(i0) : static_cast<std::int64_t>(n);
    if constexpr (M == InterpMode::Sinc) {
        const SincTaps taps = sinc_taps(t);
        return kernel<M>(frame, i, t, &taps);
    } else {
        return kernel<M>(frame, i, t, nullptr);
    }
}

// Calls `body` with the kernel of `mode` as a compile-time value.
template <class Body>
inline decltype(auto) with_mode(InterpMode mode, Body&& body) {
    switch (mode) {
        case InterpMode::Nearest: return body(std::integral_constant<InterpMode, InterpMode::Nearest>{});
        case InterpMode::Linear: return body(std::integral_constant<InterpMode, InterpMode::Linear>{});
        case InterpMode::Hermite: return body(std::integral_constant<InterpMode, InterpMode::Hermite>{});
        case InterpMode::Sinc: break;
    }
    return body(std::integral_constant<InterpMode, InterpMode::Sinc>{});
}

}  // namespace

float interpolate(InterpMode mode, std::span<const float> samples, std::uint8_t channels, std::uint64_t n, double x,
                  std::uint8_t ch) noexcept {
    return with_mode(mode, [&](auto m) { return interpolate_as<m.value>(samples, channels, n, x, ch); });
}

void SlotVoice::start(std::uint64_t s, std::pair<float, float> g, double from) noexcept {
    pending.reset();
    slot = s;
    gains = g;
    position = from;
    ++serial;
    active = true;
    direction = 1;
    fade_left = 0;
}

void SlotVoice::choke_cut() noexcept {
    active = false;
    fade_left = 0;
}

void SlotVoice::choke_fade(std::uint16_t frames) noexcept {
    if (fade_left >= 1 && fade_left <= frames) return;
    fade_left = frames;
    fade_len = frames;
}

namespace {

// `std::fmod(past, len)` for a distance `past` run beyond a forward loop's end, the loop `len`
// long: a step shorter than the loop (nearly every one) lands less than `len` past it, where the
// remainder is `past` itself, exactly, and the library's division is not needed.
inline double wrapped(double past, double len) noexcept {
    return past >= 0.0 && past < len ? past : std::fmod(past, len);
}

// Brings a position that ran past an end of a ping-pong loop back inside it, bouncing as often
// as it takes: a step longer than the loop (a high rate over a short loop) runs past both ends.
void fold_ping_pong(double& position, std::int8_t& direction, double start, double end) noexcept {
    const double len = end - start;
    // The distance travelled along the loop's forward-then-back cycle.
    const double travelled = direction > 0 ? position - start : 2.0 * len - (position - start);
    double phase = std::fmod(travelled, 2.0 * len);
    if (phase < 0.0) phase += 2.0 * len;
    if (phase < len) {
        position = start + phase;
        direction = 1;
    } else {
        position = start + (2.0 * len - phase);
        direction = -1;
    }
}

using run_detail::Reading;
using run_detail::reading_of;

// One frame of `render` under the kernel `M`, for an active voice of a sample that is neither
// empty nor without channels.
template <InterpMode M>
[[gnu::always_inline]] inline std::pair<float, float> render_as(SlotVoice& v, const SampleData& s, const Reading& r,
                                                                double rate) noexcept {
    const data::SampleLoop* loop = r.loop;
    double p = v.position;
    std::uint64_t n = s.frames;
    if (loop != nullptr) {
        const double end = static_cast<double>(loop->end);
        const double lower = loop->end < 8 ? 0.0 : end - 8.0;
        if (v.position >= lower && v.position < end + 8.0) {
            p = static_cast<double>(loop->window) + (v.position - (end - 16.0));
            n = loop->window + data::kWindowFrames;
        }
    }
    // Never past the values the sample holds, whatever its loops claim.
    n = std::min<std::uint64_t>(n, r.held);
    const float left = interpolate_as<M>(s.samples, s.channels, n, p, 0);
    const float right = s.channels >= 2 ? interpolate_as<M>(s.samples, s.channels, n, p, 1) : left;
    std::pair<float, float> out{left * v.gains.first, right * v.gains.second};

    if (v.fade_left > 0) {
        const float f = static_cast<float>(v.fade_left) / static_cast<float>(v.fade_len);
        out.first *= f;
        out.second *= f;
        if (--v.fade_left == 0) v.active = false;
    }

    v.position += rate * static_cast<double>(v.direction);

    auto take_pending = [&]() {
        std::optional<SlotVoice::Pending> next = std::move(v.pending);
        v.pending.reset();
        if (next) {
            v.slot = next->slot;
            v.gains = next->gains;
            v.position = next->start;
        }
        return next.has_value();
    };

    if (loop == nullptr) {
        v.direction = 1;
        if (v.position >= static_cast<double>(s.frames)) {
            if (take_pending())
                ++v.serial;
            else
                v.active = false;
        }
        return out;
    }
    const double start = static_cast<double>(loop->start);
    const double end = static_cast<double>(loop->end);
    switch (loop->mode) {
        case data::LoopMode::Forward:
            v.direction = 1;
            if (v.position >= end) {
                if (!take_pending()) v.position = start + wrapped(v.position - end, end - start);
                ++v.serial;
            }
            break;
        case data::LoopMode::PingPong:
            if (v.direction > 0 && v.position >= end) {
                if (take_pending()) {
                    ++v.serial;
                    v.direction = 1;
                } else {
                    fold_ping_pong(v.position, v.direction, start, end);
                }
            } else if (v.direction < 0 && v.position <= start) {
                fold_ping_pong(v.position, v.direction, start, end);
            }
            break;
        case data::LoopMode::None: data::walked_none_loop();
    }
    return out;
}

// One rate for every frame of a run, read as an array of it would be: the frames step the same
// value either way, so the same bits, without an array to fill and read.
struct OneRate {
    double rate;
    double operator[](std::size_t) const noexcept { return rate; }
    OneRate operator+(std::size_t) const noexcept { return *this; }
};

// Where a voice's frames are plain for kernel `M`: a frame at a position in [low, high) reads
// only frames the values hold (no index is clamped) and no loop window, and a frame whose step
// stays below `end` going forwards, or above `start` going backwards, neither ends, loops nor
// turns. Every other frame takes `render_as`.
struct Plain {
    double low;
    double high;
    double end;
    double start;
    // No rate of the run has its sign bit set, as its caller knows.
    bool unsigned_rates = false;
};

// The lowest position of a plain frame of kernel `M`: above 0 even where the kernel reads nothing
// before its frame, since at 0 the frame logic takes no fraction, and a plain frame always takes one.
template <InterpMode M>
constexpr double plain_low() noexcept {
    return reach(M).back == 0 ? std::numeric_limits<double>::denorm_min() : static_cast<double>(reach(M).back);
}

template <InterpMode M>
[[gnu::always_inline]] inline Plain plain_of(const SampleData& s, const Reading& r) noexcept {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Plain p{plain_low<M>(), run_detail::plain_high(s, r, static_cast<std::uint64_t>(reach(M).ahead)), kInf, kInf};
    const data::SampleLoop* loop = r.loop;
    if (loop == nullptr) {
        p.end = static_cast<double>(s.frames);
        return p;
    }
    p.end = static_cast<double>(loop->end);
    // Only a ping-pong loop runs backwards; in the others a backward step takes the frame logic,
    // which sets the direction forward again.
    if (loop->mode == data::LoopMode::PingPong) p.start = static_cast<double>(loop->start);
    return p;
}

// The steps of plain frames: each frame's position must lie in [low, high) and its step stay
// inside the loop's ends, so a step may land only in (lower, upper). A step that lands outside
// leaves its frame to the frame logic, though that frame may still be plain.
struct PlainSteps {
    double lower;
    double upper;
};

// The double just below a positive finite `x`, as `std::nextafter` toward minus infinity gives
// it: one less in its bits.
constexpr double just_below(double x) noexcept { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1); }

template <InterpMode M>
[[gnu::always_inline]] inline PlainSteps steps_of(const Plain& b, bool forward) noexcept {
    // A step landing at `low` (the kernel's own, known before any run) or above is more than the
    // double below it.
    static_assert(plain_low<M>() > 0.0 && plain_low<M>() <= std::numeric_limits<double>::max());
    constexpr double below_low = just_below(plain_low<M>());
    if (forward) return PlainSteps{below_low, std::min(b.high, b.end)};
    return PlainSteps{std::max(b.start, below_low), b.high};
}

#if defined(__SSE2__)
// Linear mono plain frames at the positions `a` to `d` (all in [0, 2^31), where the 32-bit
// truncation is the floor), one a lane: each lane takes the operations of the frame at a time, in
// its order, so the same bits. The frames' indices are truncated one by one straight into integer
// registers (below 2^31 the 64-bit truncation is the 32-bit one); the fractions take them two to a
// register.
[[gnu::always_inline]] inline __m128 linear_mono(const float* values, double a, double b, double c, double d) noexcept {
    const __m128d low = _mm_set_pd(b, a);
    const __m128d high = _mm_set_pd(d, c);
    const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(low, _mm_cvtepi32_pd(_mm_cvttpd_epi32(low)))),
                                   _mm_cvtpd_ps(_mm_sub_pd(high, _mm_cvtepi32_pd(_mm_cvttpd_epi32(high)))));
    // Frames j and j + 1 of two positions side by side: x0 y0 x1 y1. The first position of a pair
    // is read from the low lane of its packed pair, the second from its own register, so neither
    // is copied first.
    const auto frame_pair = [values](__m128d pair, double second) {
        const auto j0 = static_cast<std::int64_t>(_mm_cvtsd_f64(pair));
        const auto j1 = static_cast<std::int64_t>(second);
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(values + j0)),
                            reinterpret_cast<const __m64*>(values + j1));
    };
    const __m128 xy_low = frame_pair(low, b);
    const __m128 xy_high = frame_pair(high, d);
    const __m128 x = _mm_shuffle_ps(xy_low, xy_high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps(xy_low, xy_high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, x), t), x);
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// `linear_mono` with the four fractions taken in one register of four doubles: each lane the same
// truncation, subtraction and rounding to float as before, so the same bits.
[[gnu::always_inline, gnu::target("avx")]] inline __m128 linear_mono_wide(const float* values, double a, double b,
                                                                          double c, double d) noexcept {
    const __m256d at = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_set_pd(b, a)), _mm_set_pd(d, c), 1);
    const __m128 t = _mm256_cvtpd_ps(_mm256_sub_pd(at, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(at))));
    const auto frame_pair = [values](double first, double second) {
        const auto j0 = static_cast<std::int64_t>(first);
        const auto j1 = static_cast<std::int64_t>(second);
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(values + j0)),
                            reinterpret_cast<const __m64*>(values + j1));
    };
    const __m128 xy_low = frame_pair(a, b);
    const __m128 xy_high = frame_pair(c, d);
    const __m128 x = _mm_shuffle_ps(xy_low, xy_high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps(xy_low, xy_high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, x), t), x);
}

// The fractions of four positions as `linear_mono_wide` takes them.
[[gnu::always_inline, gnu::target("avx")]] inline __m128 fractions_of_four(double a, double b, double c,
                                                                           double d) noexcept {
    const __m256d four = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_set_pd(b, a)), _mm_set_pd(d, c), 1);
    return _mm256_cvtpd_ps(_mm256_sub_pd(four, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(four))));
}

// `linear_mono_wide` of eight positions, `at[0]` to `at[7]`, the frames in one register of eight
// floats: each lane the same operations as one frame at a time, so the same bits.
// The eight frames interpolated from their pairs laid out as positions 0, 1 | 4, 5 (`xy_low`) and
// 2, 3 | 6, 7 (`xy_high`), at the fractions `t`: the in-lane shuffles put the eight in order.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 interpolate_eight(__m256 xy_low, __m256 xy_high,
                                                                           __m256 t) noexcept {
    const __m256 x = _mm256_shuffle_ps(xy_low, xy_high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 y = _mm256_shuffle_ps(xy_low, xy_high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(y, x), t), x);
}

[[gnu::always_inline, gnu::target("avx")]] inline __m256 linear_mono_eight(const float* values,
                                                                           const double (&at)[8]) noexcept {
    const __m256 t = _mm256_insertf128_ps(_mm256_castps128_ps256(fractions_of_four(at[0], at[1], at[2], at[3])),
                                          fractions_of_four(at[4], at[5], at[6], at[7]), 1);
    const auto frame_pair = [values](double first, double second) {
        const auto j0 = static_cast<std::int64_t>(first);
        const auto j1 = static_cast<std::int64_t>(second);
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(values + j0)),
                            reinterpret_cast<const __m64*>(values + j1));
    };
    // Positions 0, 1 | 4, 5 and 2, 3 | 6, 7, so that the in-lane shuffles put the eight in order.
    const __m256 xy_low =
        _mm256_insertf128_ps(_mm256_castps128_ps256(frame_pair(at[0], at[1])), frame_pair(at[4], at[5]), 1);
    const __m256 xy_high =
        _mm256_insertf128_ps(_mm256_castps128_ps256(frame_pair(at[2], at[3])), frame_pair(at[6], at[7]), 1);
    return interpolate_eight(xy_low, xy_high, t);
}

// Eight frames of a group (`linear_mono_eight`'s order) times the voice's two gains, stored as
// eight rows of a stereo pair from `out` on.
[[gnu::always_inline, gnu::target("avx")]] inline void store_eight(__m256 v8, __m256 gains8, float* out,
                                                                   std::size_t stride) noexcept {
    const std::size_t two_rows = 2 * stride;
    // Frames 0, 1 | 4, 5 and 2, 3 | 6, 7, each twice (left, right).
    const __m256 first = _mm256_mul_ps(_mm256_unpacklo_ps(v8, v8), gains8);
    const __m256 second = _mm256_mul_ps(_mm256_unpackhi_ps(v8, v8), gains8);
    const __m128 first_high = _mm256_extractf128_ps(first, 1);
    const __m128 second_high = _mm256_extractf128_ps(second, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm256_castps256_ps128(first));
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + stride), _mm256_castps256_ps128(first));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + two_rows), _mm256_castps256_ps128(second));
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + two_rows + stride), _mm256_castps256_ps128(second));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * two_rows), first_high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + 2 * two_rows + stride), first_high);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 3 * two_rows), second_high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3 * two_rows + stride), second_high);
}
#endif

// Two frames `stride` apart at `out`, times the gains (left, right, left, right).
[[gnu::always_inline]] inline void store_two(__m128 v, __m128 gains, float* out, std::size_t stride) noexcept {
    const __m128 lr = _mm_mul_ps(v, gains);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), lr);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + stride), lr);
}

using run_detail::LinearMonoRun;

// Linear mono plain frames from frame `i` at position `p` (`out` is frame i's), four then two at a
// time, for as long as the last step of each group stays `inside` (the steps move one way only,
// so the steps before it do too). The positions step in order, one rounding each, and every lane
// takes the frame's own operations: the same bits as one frame at a time. Out of line, with only
// what the frames read, so the loop keeps its pointers, stride and bound in registers.
// The groups of two after the groups of four.
template <class Rates, class Step, class Inside>
[[gnu::always_inline]] inline LinearMonoRun linear_mono_twos(const float* values, __m128 gains, Rates rates,
                                                             std::size_t i, std::size_t frames, float* out,
                                                             std::size_t stride, double p, Step step,
                                                             Inside inside) noexcept {
    for (; i + 2 <= frames; i += 2, out += 2 * stride) {
        const double first = step(p, rates[i]);
        const double second = step(first, rates[i + 1]);
        if (!inside(second)) break;
        const __m128 v2 = linear_mono(values, p, first, p, first);
        store_two(_mm_unpacklo_ps(v2, v2), gains, out, stride);
        p = second;
    }
    return LinearMonoRun{i, p};
}

template <class Rates, class Step, class Inside>
[[gnu::noinline]] LinearMonoRun linear_mono_run(const float* values, __m128 gains, Rates rates, std::size_t i,
                                                std::size_t frames, float* out, std::size_t stride, double p, Step step,
                                                Inside inside) noexcept {
    const std::size_t two_rows = 2 * stride;
    for (; i + 4 <= frames; i += 4, out += 2 * two_rows) {
        const double second = step(p, rates[i]);
        const double third = step(second, rates[i + 1]);
        const double fourth = step(third, rates[i + 2]);
        const double next = step(fourth, rates[i + 3]);
        if (!inside(next)) break;
        const __m128 v4 = linear_mono(values, p, second, third, fourth);
        store_two(_mm_unpacklo_ps(v4, v4), gains, out, stride);
        store_two(_mm_unpackhi_ps(v4, v4), gains, out + two_rows, stride);
        p = next;
    }
    return linear_mono_twos(values, gains, rates, i, frames, out, stride, p, step, inside);
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
// The same frames in the three-operand encoding, the fractions of a group of four in one register:
// the same operations on the same lanes, so the same bits, without the register copies the
// two-operand forms need to keep a value an operation overwrites. Groups of eight come first, their
// interpolation and gains in registers of eight floats: one operation for two groups of four.
template <class Rates, class Step, class Inside>
[[gnu::noinline, gnu::target("avx")]] LinearMonoRun linear_mono_run_avx(const float* values, __m128 gains, Rates rates,
                                                                        std::size_t i, std::size_t frames, float* out,
                                                                        std::size_t stride, double p, Step step,
                                                                        Inside inside) noexcept {
    const std::size_t two_rows = 2 * stride;
    // The steps of a group of eight and the test of its last, as a group of four's.
    const __m256 gains8 = _mm256_insertf128_ps(_mm256_castps128_ps256(gains), gains, 1);
    for (; i + 8 <= frames; i += 8, out += 4 * two_rows) {
        // Unrolled, so that the positions stay in registers: as a loop they went through memory,
        // a store and a load each, which cost a third of the group's instructions.
        double at[8];
        at[0] = p;
#pragma GCC unroll 8
        for (std::size_t j = 1; j < 8; ++j) at[j] = step(at[j - 1], rates[i + j - 1]);
        const double next = step(at[7], rates[i + 7]);
        if (!inside(next)) break;
        const __m256 v8 = linear_mono_eight(values, at);
        store_eight(v8, gains8, out, stride);
        p = next;
    }
    for (; i + 4 <= frames; i += 4, out += 2 * two_rows) {
        const double second = step(p, rates[i]);
        const double third = step(second, rates[i + 1]);
        const double fourth = step(third, rates[i + 2]);
        const double next = step(fourth, rates[i + 3]);
        if (!inside(next)) break;
        const __m128 v4 = linear_mono_wide(values, p, second, third, fourth);
        store_two(_mm_unpacklo_ps(v4, v4), gains, out, stride);
        store_two(_mm_unpackhi_ps(v4, v4), gains, out + two_rows, stride);
        p = next;
    }
    return linear_mono_twos(values, gains, rates, i, frames, out, stride, p, step, inside);
}
#endif
#endif

#if defined(__SSE2__)
// The Linear mono groups of a run from frame `i` at `p`, in the encoding the processor takes.
template <class Rates, class Step, class Inside>
[[gnu::always_inline]] inline LinearMonoRun linear_mono_groups(const float* values, __m128 gains, Rates rates,
                                                               std::size_t i, std::size_t frames, float* out,
                                                               std::size_t stride, double p, Step step,
                                                               Inside inside) noexcept {
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (g_avx.taken()) return linear_mono_run_avx(values, gains, rates, i, frames, out, stride, p, step, inside);
#endif
    return linear_mono_run(values, gains, rates, i, frames, out, stride, p, step, inside);
}

// A frame's gains as the groups multiply two frames by them: left, right, left, right.
[[gnu::always_inline]] inline __m128 gains_of(float left, float right) noexcept {
    return _mm_setr_ps(left, right, left, right);
}
#endif

// A forward step: times a direction of 1 a rate is itself.
struct Forward {
    double operator()(double at, double rate) const noexcept { return at + rate; }
};
// Whether a forward step stays below the bound it moves towards (a NaN never does).
struct Below {
    double upper;
    bool operator()(double at) const noexcept { return at < upper; }
};

// The left and right values (before the gains) of a frame at `at_position`, above 0 and with every
// frame its kernel reads inside `values`, as the frame logic takes them: the truncation is the
// floor there and no index is clamped.
template <InterpMode M, std::size_t C>
[[gnu::always_inline]] inline std::pair<float, float> plain_frame(const float* values, std::size_t channels,
                                                                  double at_position) noexcept {
    const auto at = static_cast<std::int64_t>(at_position);
    const auto i0 = static_cast<double>(at);
    const auto t = static_cast<float>(at_position - i0);
    auto frame_of = [&](std::size_t ch) {
        return [=](std::int64_t j) { return values[static_cast<std::size_t>(j) * channels + ch]; };
    };
    float left;
    float right;
    if constexpr (M == InterpMode::Sinc) {
        const SincTaps taps = sinc_taps(t);
        left = kernel<M>(frame_of(0), at, t, &taps);
        right = C == 1 ? left : kernel<M>(frame_of(1), at, t, &taps);
    } else {
        left = kernel<M>(frame_of(0), at, t, nullptr);
        right = C == 1 ? left : kernel<M>(frame_of(1), at, t, nullptr);
    }
    return {left, right};
}

// Where plain frames are written: the sample's values and channel count, the output (frames
// `stride` apart) and the gains.
struct PlainOut {
    const float* values;
    std::size_t channels;
    float* out;
    std::size_t stride;
    float left_gain;
    float right_gain;
};

// Frame `f` of the run at position `at`.
template <InterpMode M, std::size_t C, bool Write>
[[gnu::always_inline]] inline void emit_plain(const PlainOut& o, std::size_t f, double at) noexcept {
    if constexpr (Write) {
        const auto [left, right] = plain_frame<M, C>(o.values, o.channels, at);
        o.out[f * o.stride] = left * o.left_gain;
        o.out[f * o.stride + 1] = right * o.right_gain;
    } else {
        (void)o;
        (void)f;
        (void)at;
    }
}

// Plain frames one at a time from frame `i` at `p`, for as long as each step lands inside `steps`.
template <InterpMode M, std::size_t C, bool Write, class Rates, class Step>
[[gnu::always_inline]] inline void plain_one_by_one(const PlainOut& o, Rates rates, std::size_t frames,
                                                    PlainSteps steps, Step step, std::size_t& i, double& p) noexcept {
    for (; i < frames; ++i) {
        const double next = step(p, rates[i]);
        if (!(next > steps.lower && next < steps.upper)) break;
        emit_plain<M, C, Write>(o, i, p);
        p = next;
    }
}

// Frames two at a time while no rate is negative: the positions then move one way only (a step of
// a rate of 0 or more never goes back, rounding included), so where the second step stays inside
// the bound it moves towards, the first does too, and the bound behind holds for both (the run
// starts inside it). Only that bound is tested (`inside`), once a pair; a NaN or an infinite rate
// fails it and leaves its frames to the test of every frame.
template <InterpMode M, std::size_t C, bool Write, class Rates, class Step, class Inside>
[[gnu::always_inline]] inline void plain_pairs(const PlainOut& o, const Plain& b, Rates rates, std::size_t frames,
                                               Step step, Inside inside, std::size_t& i, double& p) noexcept {
    // The sign bits of all rates at once (a -0 or a NaN with its sign set counts as below zero:
    // those runs take the test of every frame).
    if (!b.unsigned_rates) {
        std::uint64_t signs = 0;
        for (std::size_t j = 0; j < frames; ++j) signs |= std::bit_cast<std::uint64_t>(rates[j]);
        if ((signs >> 63) != 0) return;
    }
#if defined(__SSE2__)
    if constexpr (Write && M == InterpMode::Linear && C == 1) {
        // Every position rendered here lies below `high`.
        if (b.high <= 2147483648.0) {
            const LinearMonoRun run = linear_mono_groups(o.values, gains_of(o.left_gain, o.right_gain), rates, i,
                                                         frames, o.out + i * o.stride, o.stride, p, step, inside);
            i = run.frame;
            p = run.position;
            return;
        }
    }
#endif
    for (; i + 2 <= frames; i += 2) {
        const double first = step(p, rates[i]);
        const double second = step(first, rates[i + 1]);
        if (!inside(second)) break;
        emit_plain<M, C, Write>(o, i, p);
        emit_plain<M, C, Write>(o, i + 1, first);
        p = second;
    }
}

// The plain frames of a run from its first, as `render_as` would render them (the same
// operations in the same order), of a sample of `C` channels (0: more than two): answers how
// many. Without `Write` the frames only move the playhead. The parts take what they read as
// arguments: as lambdas capturing the run's locals, their captures were built in memory on every
// run.
template <InterpMode M, std::size_t C, bool Write, class Rates>
std::size_t render_plain(SlotVoice& v, const SampleData& s, const Plain& b, Rates rates, std::size_t frames, float* out,
                         std::size_t stride) noexcept {
    double p = v.position;
    if (!(p >= b.low && p < b.high)) return 0;
    const PlainSteps steps = steps_of<M>(b, v.direction > 0);
    const PlainOut o{s.samples.data(), C != 0 ? C : s.channels, out, stride, v.gains.first, v.gains.second};
    std::size_t i = 0;
    // The step is the rate times the direction added; times 1 a rate is itself and adding its
    // negation is subtracting it, so the two directions take no multiply. A step that leaves the
    // bounds (a NaN among them) is never kept.
    if (v.direction > 0) {
        plain_pairs<M, C, Write>(o, b, rates, frames, Forward{}, Below{steps.upper}, i, p);
        plain_one_by_one<M, C, Write>(o, rates, frames, steps, Forward{}, i, p);
    } else if (v.direction < 0) {
        const auto back = [](double at, double rate) { return at - rate; };
        plain_pairs<M, C, Write>(
            o, b, rates, frames, back, [lower = steps.lower](double at) { return at > lower; }, i, p);
        plain_one_by_one<M, C, Write>(o, rates, frames, steps, back, i, p);
    } else {
        plain_one_by_one<M, C, Write>(
            o, rates, frames, steps, [](double at, double rate) { return at + rate * 0.0; }, i, p);
    }
    v.position = p;
    return i;
}

// Where a voice's frames read its loop's window: positions in [low, top) as the frame logic tests
// them, each read at `base + (position - seam)` of the values. A frame there is plain while that
// reading lies in [first, last) (no index clamped) and its step neither reaches the loop's end
// going forwards nor its start going back (a ping-pong loop's; `start` is infinite otherwise):
// it neither wraps, turns nor takes a queued slot. Short loops spend most of their frames here.
// A forward loop's wrap with no slot queued is one more such frame (`wraps`): it only moves the
// position back by the frame logic's own arithmetic and counts a pass.
struct WindowPlain {
    double low;
    double top;
    double seam;
    double base;
    double first;
    double last;
    double end;
    double start;
    double loop_start;
    bool wraps;
};

template <InterpMode M>
WindowPlain window_of(const data::SampleLoop& loop, const Plain& plain, std::uint64_t held) noexcept {
    const double end = static_cast<double>(loop.end);
    const std::uint64_t n = std::min<std::uint64_t>(loop.window + data::kWindowFrames, held);
    constexpr auto ahead = static_cast<std::uint64_t>(reach(M).ahead);
    return WindowPlain{loop.end < 8 ? 0.0 : end - 8.0,
                       end + 8.0,
                       end - 16.0,
                       static_cast<double>(loop.window),
                       plain.low,
                       n > ahead ? static_cast<double>(n - ahead) : 0.0,
                       end,
                       plain.start,
                       static_cast<double>(loop.start),
                       loop.mode == data::LoopMode::Forward};
}

#if defined(__SSE2__)
// Linear mono frames of a loop's window going forwards from frame `i` at `p` (`out` is frame i's),
// four at a time, for as long as every frame of a group reads the window and none steps to the
// loop's end. With no rate below zero (a NaN fails the test) the positions move up only, and their
// readings with them, so the first frame at or above the window's low bound and reading at or above
// its first frame, the last reading below its last frame and the last step short of the end hold
// for every frame of the group (the end lies below the window's top). The positions step in order
// and each frame takes its own reading and kernel: the same bits as one frame at a time.
template <class Rates>
[[gnu::always_inline]] inline LinearMonoRun linear_mono_window(const float* values, __m128 gains, const WindowPlain& w,
                                                               Rates rates, std::size_t i, std::size_t frames,
                                                               float* out, std::size_t stride, double p) noexcept {
    const std::size_t two_rows = 2 * stride;
    for (; i + 4 <= frames; i += 4, out += 2 * two_rows) {
        // Most runs reach the end within a few frames: a group whose first rate four times over
        // passes it is not stepped (a guess only; the steps' own test follows).
        if (!(p >= w.low && p + 4.0 * rates[i] < w.end)) break;
        if (!(rates[i] >= 0.0 && rates[i + 1] >= 0.0 && rates[i + 2] >= 0.0 && rates[i + 3] >= 0.0)) break;
        const double second = p + rates[i];
        const double third = second + rates[i + 1];
        const double fourth = third + rates[i + 2];
        const double next = fourth + rates[i + 3];
        if (!(next < w.end)) break;
        const double first_at = w.base + (p - w.seam);
        const double last_at = w.base + (fourth - w.seam);
        if (!(first_at >= w.first && last_at < w.last)) break;
        const __m128 v4 = linear_mono(values, first_at, w.base + (second - w.seam), w.base + (third - w.seam), last_at);
        store_two(_mm_unpacklo_ps(v4, v4), gains, out, stride);
        store_two(_mm_unpackhi_ps(v4, v4), gains, out + two_rows, stride);
        p = next;
    }
    return LinearMonoRun{i, p};
}
#endif

// The frames of a run about its loop's end, from its first, as `render_as` renders them (the
// readings, the step and the wrap in its operations and order): those inside the window, the
// plain frame `render_plain` left because its step lands there (only as the first: the plain
// frames after a wrap are `render_plain`'s again), and the wraps. Answers how many.
template <InterpMode M, std::size_t C, bool Write, class Rates>
std::size_t render_window(SlotVoice& v, const SampleData& s, const Plain& b, const WindowPlain& w, Rates rates,
                          std::size_t frames, float* out, std::size_t stride) noexcept {
    const float* values = s.samples.data();
    const std::size_t channels = C != 0 ? C : s.channels;
    const float left_gain = v.gains.first;
    const float right_gain = v.gains.second;
    double p = v.position;
    std::size_t i = 0;
    const auto emit = [&](double at) {
        if constexpr (Write) {
            const auto [left, right] = plain_frame<M, C>(values, channels, at);
            out[i * stride] = left * left_gain;
            out[i * stride + 1] = right * right_gain;
        } else {
            (void)at;
        }
    };
    // The reading of the frame at `p`, or a NaN where the frame is not one of these.
    const auto reading = [&]() {
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        if (p >= w.low && p < w.top) {
            const double at = w.base + (p - w.seam);
            return at >= w.first && at < w.last ? at : kNone;
        }
        return i == 0 && p >= b.low && p < b.high ? p : kNone;
    };
    // As in `render_plain`: times a direction of 1 a rate is itself, and adding its negation is
    // subtracting it. A NaN step is never inside.
    if (v.direction > 0) {
        const bool wraps = w.wraps && !v.pending;
#if defined(__SSE2__)
        // Every reading of the groups lies in [first, last), above 0, and below 2^31 here.
        constexpr bool kGroups = Write && M == InterpMode::Linear && C == 1;
        const bool groups = kGroups && w.last <= 2147483648.0;
        const __m128 gains = _mm_setr_ps(left_gain, right_gain, left_gain, right_gain);
#else
        constexpr bool groups = false;
#endif
        // Groups are tried where the window's frames may start: at the first frame, after it (the
        // plain frame `render_plain` left, whose step lands in the window) and after a wrap. Where
        // a group stops short, the frames up to the wrap are the frame-by-frame loop's.
        bool try_groups = groups;
        for (; i < frames; ++i) {
#if defined(__SSE2__)
            if constexpr (kGroups) {
                if (try_groups) {
                    const LinearMonoRun run =
                        linear_mono_window(values, gains, w, rates, i, frames, out + i * stride, stride, p);
                    i = run.frame;
                    p = run.position;
                    try_groups = false;
                    if (i == frames) break;
                }
            }
#endif
            const double at = reading();
            if (at != at) break;
            const double next = p + rates[i];
            if (next < w.end) {
                emit(at);
                p = next;
                try_groups = groups && i == 0;
            } else if (wraps && next >= w.end) {
                emit(at);
                p = w.loop_start + wrapped(next - w.end, w.end - w.loop_start);
                ++v.serial;
                try_groups = groups;
            } else {
                break;
            }
        }
    } else if (v.direction < 0) {
        for (; i < frames; ++i) {
            const double at = reading();
            if (at != at) break;
            const double next = p - rates[i];
            if (!(next > w.start)) break;
            emit(at);
            p = next;
        }
    }
    v.position = p;
    return i;
}

// Out of line: inlined, it would keep the kernels' run out of `render_run` for every voice.
template <InterpMode M, class Rates>
[[gnu::noinline]] std::size_t render_window_as(SlotVoice& v, const SampleData& s, const Plain& b, const WindowPlain& w,
                                               Rates rates, std::size_t frames, float* out, std::size_t stride,
                                               bool write) noexcept {
    if (!write) return render_window<M, 1, false, Rates>(v, s, b, w, rates, frames, out, stride);
    switch (s.channels) {
        case 1: return render_window<M, 1, true, Rates>(v, s, b, w, rates, frames, out, stride);
        case 2: return render_window<M, 2, true, Rates>(v, s, b, w, rates, frames, out, stride);
        default: return render_window<M, 0, true, Rates>(v, s, b, w, rates, frames, out, stride);
    }
}

// `render_plain` with the sample's channel count and the write flag as constants.
template <InterpMode M, class Rates>
std::size_t render_plain_as(SlotVoice& v, const SampleData& s, const Plain& b, Rates rates, std::size_t frames,
                            float* out, std::size_t stride, bool write) noexcept {
    if (!write) return render_plain<M, 1, false, Rates>(v, s, b, rates, frames, out, stride);
    switch (s.channels) {
        case 1: return render_plain<M, 1, true, Rates>(v, s, b, rates, frames, out, stride);
        case 2: return render_plain<M, 2, true, Rates>(v, s, b, rates, frames, out, stride);
        default: return render_plain<M, 0, true, Rates>(v, s, b, rates, frames, out, stride);
    }
}

}  // namespace

std::optional<std::pair<float, float>> SlotVoice::render(const SampleData& s, double rate, InterpMode mode) noexcept {
    if (!active) return std::nullopt;
    if (s.frames == 0 || s.channels == 0) {
        active = false;
        return std::nullopt;
    }
    const Reading r = reading_of(s, gate);
    return with_mode(mode, [&](auto m) { return render_as<m.value>(*this, s, r, rate); });
}

namespace {

// A run of an active voice of a sample with frames and channels under the kernel `M`. Its own
// function for each kernel, every value an argument: under one dispatching lambda all four
// kernels' runs shared its captures, which every run then built in memory and read back. The loop
// in force is found here, so that the arguments travel in registers.
template <InterpMode M, class Rates>
std::size_t run_as(SlotVoice& v, const SampleData& s, Rates rates, std::size_t frames, float* out, std::size_t stride,
                   bool write, bool unsigned_rates) noexcept {
    // The gate does not move while the voice renders: the loop in force holds for the run.
    const Reading r = reading_of(s, v.gate);
    const std::uint64_t playing = v.slot;
    // Plain frames run in a tight loop; the frame logic takes the frames at the events (the
    // window, a loop end, a turn, the end, a fade) and any frame the bounds do not clear.
    Plain plain = plain_of<M>(s, r);
    plain.unsigned_rates = unsigned_rates;
    // The window's bounds only where a run leaves its plain frames: most runs end among them.
    // Filled where first needed (`window_known`), not on every run.
    WindowPlain window;
    bool window_known = false;
    std::size_t i = 0;
    while (i < frames) {
        if (v.fade_left == 0) {
            i += render_plain_as<M>(v, s, plain, rates + i, frames - i, out + i * stride, stride, write);
            if (i == frames) break;
            if (r.loop != nullptr) {
                if (!window_known) {
                    window = window_of<M>(*r.loop, plain, r.held);
                    window_known = true;
                }
                const std::size_t edge =
                    render_window_as<M>(v, s, plain, window, rates + i, frames - i, out + i * stride, stride, write);
                i += edge;
                if (i == frames) break;
                // Where a wrap left the voice among plain frames, those are `render_plain`'s.
                if (edge != 0) continue;
            }
        }
        const auto frame = render_as<M>(v, s, r, rates[i]);
        if (write) {
            out[i * stride] = frame.first;
            out[i * stride + 1] = frame.second;
        }
        ++i;
        if (!v.active || v.slot != playing) return i;
    }
    return frames;
}

// `SlotVoice::render_run` over rates read from `rates` (an array, or one rate for all).
template <class Rates>
std::size_t run_of(SlotVoice& v, const SampleData& s, Rates rates, std::size_t frames, InterpMode mode, float* out,
                   std::size_t stride, bool write, bool unsigned_rates) noexcept {
    if (frames == 0 || !v.active) return 0;
    if (s.frames == 0 || s.channels == 0) {
        v.active = false;
        return 0;
    }
    switch (mode) {
        case InterpMode::Nearest:
            return run_as<InterpMode::Nearest>(v, s, rates, frames, out, stride, write, unsigned_rates);
        case InterpMode::Linear:
            return run_as<InterpMode::Linear>(v, s, rates, frames, out, stride, write, unsigned_rates);
        case InterpMode::Hermite:
            return run_as<InterpMode::Hermite>(v, s, rates, frames, out, stride, write, unsigned_rates);
        case InterpMode::Sinc: break;
    }
    return run_as<InterpMode::Sinc>(v, s, rates, frames, out, stride, write, unsigned_rates);
}

}  // namespace

std::size_t SlotVoice::render_run(const SampleData& s, const double* rates, std::size_t frames, InterpMode mode,
                                  float* out, std::size_t stride, bool write, bool unsigned_rates) noexcept {
    return run_of(*this, s, rates, frames, mode, out, stride, write, unsigned_rates);
}

// Called, not inlined at `render_run_at`'s callers: inline, its frame and saved registers were set
// up on every run, which the common run takes whole without them.
std::size_t run_detail::run_at(SlotVoice& v, const SampleData& s, double rate, std::size_t frames, InterpMode mode,
                               float* out, std::size_t stride, bool write, bool unsigned_rate) noexcept {
    return run_of(v, s, OneRate{rate}, frames, mode, out, stride, write, unsigned_rate);
}

#if defined(VANTEL_AVX_AT_RUN_TIME)
namespace {

// Frames j and j + 1 of the positions whose indices are lanes A and B of `index`, side by side:
// x0 y0 x1 y1. The indices are read as unsigned (they lie below 2^31), so that none is widened by
// its sign on the way to its address.
template <int A, int B>
[[gnu::always_inline, gnu::target("avx")]] inline __m128 frame_pair_at(const float* values, __m128i index) noexcept {
    const auto j0 = static_cast<std::uint32_t>(_mm_extract_epi32(index, A));
    const auto j1 = static_cast<std::uint32_t>(_mm_extract_epi32(index, B));
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(values + j0)),
                        reinterpret_cast<const __m64*>(values + j1));
}

// The groups of eight of a forward run at one rate from `p`, their positions found at once rather
// than each from the one before: a run's positions step one after another, each add waiting on the
// last, so that the steps, not the frames, had set the pace of the common run. Inside one binade
// [2^e, 2^(e+1)) every double is a multiple of its unit u = 2^(e-52), so p + rate rounds to p + d
// for one d, the rate rounded to a multiple of u, whatever multiple of u p is: the same for every
// step, unless the rate lies halfway between two multiples (then the rounding to even depends on p)
// or a step leaves the binade. Where neither happens, the positions p + k * d are exact (multiples of
// u inside the binade), and so the very values the steps one by one give; the groups stop at the
// first group whose next position is not below both the run's bound and the binade's top, where the
// steps one by one go on. The frames of each group are `linear_mono_eight`'s of those positions.
struct Strided {
    double d;
    double eight;  // 8d, a group's move
    double bound;  // the run's bound or the binade's top, whichever is lower
    // The group's positions, 0 to 3 and 4 to 7.
    __m256d low;
    __m256d high_four;
};

// The groups' start at `p`, or false where they are refused (the steps one by one take the run).
[[gnu::always_inline, gnu::target("avx")]] inline bool strided_start(double p, double rate, std::size_t frames,
                                                                     double high, Strided& s) noexcept {
    const std::uint64_t exponent = std::bit_cast<std::uint64_t>(p) >> 52;
    // Positive and normal, and its unit normal too (positions below 2^-970 take the steps).
    if (frames < 8 || exponent <= 52 || exponent >= 0x7FE) return false;
    const double top = std::bit_cast<double>((exponent + 1) << 52);
    const double unit = std::bit_cast<double>((exponent - 52) << 52);
    // Exact: both in the binade (or the step left it, and the bound below refuses every group).
    const double d = (p + rate) - p;
    // The rate less its rounding is exact (the two lie within a factor of two, or d is 0).
    const double off = rate - d;
    if (!(d >= 0.0) || !(rate >= 0.0) || std::fabs(off) == 0.5 * unit) return false;
    s.d = d;
    s.bound = std::min(high, top);
    // Exact wherever a group is taken: there p + 8d lies below the top, so 8d is below 2^e.
    s.eight = 8.0 * d;
    // The group's positions, moved on by 8d a group: exact as the positions are.
    const __m256d step = _mm256_set1_pd(d);
    s.low = _mm256_add_pd(_mm256_set1_pd(p), _mm256_mul_pd(step, _mm256_setr_pd(0.0, 1.0, 2.0, 3.0)));
    s.high_four = _mm256_add_pd(_mm256_set1_pd(p), _mm256_mul_pd(step, _mm256_setr_pd(4.0, 5.0, 6.0, 7.0)));
    return true;
}

// A group's eight rows of the output, their addresses in the address forms: from `at` by a row's
// bytes times 1, 2 and 4, by three rows' times 1 and 2, and by five and seven rows', so that no row
// takes an instruction of its own to find (rows 4 to 7 had been found from an address four rows on,
// worked out on every group). Held opaque to the optimiser at each group, which would otherwise
// keep all seven multiples of the stride in registers, worked out (and their registers saved) on
// every run for a run's eight or so groups; the next group lies eight rows on, one address form
// again.
struct GroupRows {
    char* at;
    std::size_t row;
    std::size_t three;
    std::size_t five;
    std::size_t seven;

    // The multiples worked out from the row's bytes held opaque, one instruction each: seen through,
    // each had been made from the stride in two.
    GroupRows(float* out, std::size_t stride) noexcept
        : at(reinterpret_cast<char*>(out)),
          row(opaque(stride * sizeof(float))),
          three(3 * row),
          five(5 * row),
          seven(three + 4 * row) {}
    [[gnu::always_inline]] static std::size_t opaque(std::size_t x) noexcept {
        asm("" : "+r"(x));
        return x;
    }
    [[gnu::always_inline]] void hold() noexcept { asm("" : "+r"(at), "+r"(row), "+r"(three), "+r"(five), "+r"(seven)); }
    [[gnu::always_inline]] void advance() noexcept { at += 8 * row; }
    float* out() const noexcept { return reinterpret_cast<float*>(at); }
};

// `store_eight`'s stores, into the rows of `rows`.
[[gnu::always_inline, gnu::target("avx")]] inline void store_eight_rows(__m256 v8, __m256 gains8,
                                                                        const GroupRows& rows) noexcept {
    const __m256 first = _mm256_mul_ps(_mm256_unpacklo_ps(v8, v8), gains8);
    const __m256 second = _mm256_mul_ps(_mm256_unpackhi_ps(v8, v8), gains8);
    const __m128 first_high = _mm256_extractf128_ps(first, 1);
    const __m128 second_high = _mm256_extractf128_ps(second, 1);
    char* const at = rows.at;
    _mm_storel_pi(reinterpret_cast<__m64*>(at), _mm256_castps256_ps128(first));
    _mm_storeh_pi(reinterpret_cast<__m64*>(at + rows.row), _mm256_castps256_ps128(first));
    _mm_storel_pi(reinterpret_cast<__m64*>(at + 2 * rows.row), _mm256_castps256_ps128(second));
    _mm_storeh_pi(reinterpret_cast<__m64*>(at + rows.three), _mm256_castps256_ps128(second));
    _mm_storel_pi(reinterpret_cast<__m64*>(at + 4 * rows.row), first_high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(at + rows.five), first_high);
    _mm_storel_pi(reinterpret_cast<__m64*>(at + 2 * rows.three), second_high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(at + rows.seven), second_high);
}

// The fractions of a group's eight positions, whose indices (their floors below 2^31, as the
// 32-bit truncation is there and the 64-bit one each frame takes) are `low_index` and `high_index`.
[[gnu::always_inline, gnu::target("avx")]] inline __m256 strided_fractions(__m256d low, __m256d high_four,
                                                                           __m128i low_index,
                                                                           __m128i high_index) noexcept {
    return _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_sub_pd(low, _mm256_cvtepi32_pd(low_index)))),
        _mm256_cvtpd_ps(_mm256_sub_pd(high_four, _mm256_cvtepi32_pd(high_index))), 1);
}

// One group's eight frames at positions `low` and `high_four`, times the gains, into its rows.
[[gnu::always_inline, gnu::target("avx")]] inline void strided_group(const float* values, __m256d low,
                                                                     __m256d high_four, __m256 gains8,
                                                                     const GroupRows& rows) noexcept {
    const __m128i low_index = _mm256_cvttpd_epi32(low);
    const __m128i high_index = _mm256_cvttpd_epi32(high_four);
    const __m256 t = strided_fractions(low, high_four, low_index, high_index);
    // As `linear_mono_eight` lays them out: positions 0, 1 | 4, 5 and 2, 3 | 6, 7. Named first:
    // some compilers' intrinsics are macros, whose arguments a template's comma would split.
    const __m128 pairs_01 = frame_pair_at<0, 1>(values, low_index);
    const __m128 pairs_45 = frame_pair_at<0, 1>(values, high_index);
    const __m128 pairs_23 = frame_pair_at<2, 3>(values, low_index);
    const __m128 pairs_67 = frame_pair_at<2, 3>(values, high_index);
    const __m256 xy_low = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs_01), pairs_45, 1);
    const __m256 xy_high = _mm256_insertf128_ps(_mm256_castps128_ps256(pairs_23), pairs_67, 1);
    store_eight_rows(interpolate_eight(xy_low, xy_high, t), gains8, rows);
}

// The strided groups from frame `i` on, while a group's next position lies below the run's bound,
// and then the rest of the run by the steps one by one: how the AVX encoding of the groups ends a
// run.
[[gnu::always_inline, gnu::target("avx")]] inline LinearMonoRun strided_groups_from(
    const float* values, Strided& s, __m256d step_eight, __m256 gains8, double rate, std::size_t i, std::size_t frames,
    GroupRows& rows, std::size_t stride, double p, double high) noexcept {
    for (; i + 8 <= frames; i += 8, rows.advance()) {
        const double next = p + s.eight;
        if (!(next < s.bound)) break;
        rows.hold();
        strided_group(values, s.low, s.high_four, gains8, rows);
        s.low = _mm256_add_pd(s.low, step_eight);
        s.high_four = _mm256_add_pd(s.high_four, step_eight);
        p = next;
    }
    // Mostly the whole run: a block's rows, in groups of eight, inside one binade.
    if (i == frames) return LinearMonoRun{i, p};
    // The gains again from the register of eight, so that the groups keep no other copy alive.
    return linear_mono_run_avx(values, _mm256_castps256_ps128(gains8), OneRate{rate}, i, frames, rows.out(), stride, p,
                               Forward{}, Below{high});
}

// It takes the whole run, the steps included where the groups stop short or are refused, so that the
// run's caller jumps here and answers what it answers: a frame of its own around the call, its
// registers saved and the test of where the groups stopped, had cost every run some twenty
// instructions.
[[gnu::noinline, gnu::target("avx")]] LinearMonoRun linear_mono_strided_avx(const float* values, __m128 gains,
                                                                            double rate, std::size_t frames, float* out,
                                                                            std::size_t stride, double p,
                                                                            double high) noexcept {
    Strided s;
    if (!strided_start(p, rate, frames, high, s))
        return linear_mono_run_avx(values, gains, OneRate{rate}, 0, frames, out, stride, p, Forward{}, Below{high});
    const __m256d step_eight = _mm256_set1_pd(s.eight);
    const __m256 gains8 = _mm256_insertf128_ps(_mm256_castps128_ps256(gains), gains, 1);
    GroupRows rows(out, stride);
    return strided_groups_from(values, s, step_eight, gains8, rate, 0, frames, rows, stride, p, high);
}

// Whether the strided groups read their frames by permutes: where the processor has AVX2, unless a
// test chose otherwise.
bool processor_has_avx2() noexcept {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
std::atomic<bool> g_permutes{processor_has_avx2()};

// The groups of a run from `p` (their positions in `s`), as many of `groups` as have their next
// position below `below`, each rendered by `group` into the rows of `rows`: answers how many were
// taken, `p` moved on past them. Most runs are a block's rows inside one binade, far below their
// bound, so the last group's next position is asked first: p + n * 8d is exact wherever it lies
// below the binade's top (n * 8d, a multiple of the unit below 2^e, is exact too), which is where
// it is the position the steps from group to group reach, and at or above the top it rounds to
// the top or above, refused as theirs is (the bound lies at or below the top). Where it lies below
// the bound, so does every group's before it, the positions only rising: the groups then run
// without a test of each.
template <class Group>
[[gnu::always_inline, gnu::target("avx2")]] inline std::size_t bounded_groups(Strided& s, __m256d step_eight,
                                                                              std::size_t groups, double& p,
                                                                              double below, GroupRows& rows,
                                                                              Group&& group) noexcept {
    // One group and the positions moved on past it.
    const auto take = [&]() __attribute__((always_inline, target("avx2"))) {
        rows.hold();
        group(s.low, s.high_four);
        s.low = _mm256_add_pd(s.low, step_eight);
        s.high_four = _mm256_add_pd(s.high_four, step_eight);
    };
    const double last = p + static_cast<double>(groups) * s.eight;
    if (last < below) {
        // Two groups a pass, the loop's test once for both (a run's odd group taken first): a
        // block's run of 64 rows is eight groups, each of whose tests had been two of its 37
        // instructions. The passes counted down, where the rows' end had been worked out first.
        if (groups % 2 != 0) {
            take();
            rows.advance();
        }
        for (std::size_t pairs = groups / 2; pairs != 0; --pairs) {
            take();
            rows.advance();
            take();
            rows.advance();
        }
        p = last;
        return groups;
    }
    std::size_t k = 0;
    for (; k < groups; ++k, rows.advance()) {
        const double next = p + s.eight;
        if (!(next < below)) break;
        take();
        p = next;
    }
    return k;
}

// The strided groups with each group's frames read as runs of eight values from the group's first
// index, the frames' pairs picked out of them by the indices' offsets (`vpermps`): eight frames'
// two values had taken eight extractions of an index, eight loads and four shuffles. The same
// values for every lane, and the same operations on them after, as `strided_group`'s.
// Where a step is at most one frame, the eight frames lie within nine values from the first index
// (p + 7d lies below that index plus 8): two runs, from the index and from the one after. Where it
// is at most two, they lie within sixteen (p + 7d lies below the index plus 15): four runs, the
// offsets 0 to 7 from the index and from the one after, 8 to 15 from eight on and nine on, each
// lane taking the run its offset's fourth bit names. Taken while a group's first position lies
// below the plain bound less the values read past the index (8 or 16), so that the last value read
// lies inside the sample's values (the bound lies at most at their count less 1); the groups after
// take `strided_group`.
template <bool TwoFrames>
[[gnu::always_inline, gnu::target("avx2")]] inline void permuted_group(const float* values, __m256d low,
                                                                       __m256d high_four, __m256 gains8,
                                                                       const GroupRows& rows) noexcept {
    const __m128i low_index = _mm256_cvttpd_epi32(low);
    const __m128i high_index = _mm256_cvttpd_epi32(high_four);
    const __m256 t = strided_fractions(low, high_four, low_index, high_index);
    const auto first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(low_index));
    const __m256i index = _mm256_set_m128i(high_index, low_index);
    const __m256i offset = _mm256_sub_epi32(index, _mm256_broadcastd_epi32(low_index));
    __m256 x = _mm256_permutevar8x32_ps(_mm256_loadu_ps(values + first), offset);
    __m256 y = _mm256_permutevar8x32_ps(_mm256_loadu_ps(values + first + 1), offset);
    if constexpr (TwoFrames) {
        // The offset's fourth bit as the sign the blend reads: offsets 8 to 15 take the later runs.
        const __m256 later = _mm256_castsi256_ps(_mm256_slli_epi32(offset, 28));
        x = _mm256_blendv_ps(x, _mm256_permutevar8x32_ps(_mm256_loadu_ps(values + first + 8), offset), later);
        y = _mm256_blendv_ps(y, _mm256_permutevar8x32_ps(_mm256_loadu_ps(values + first + 9), offset), later);
    }
    store_eight_rows(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(y, x), t), x), gains8, rows);
}

[[gnu::noinline, gnu::target("avx2")]] LinearMonoRun linear_mono_strided_avx2(const float* values, __m128 gains,
                                                                              double rate, std::size_t frames,
                                                                              float* out, std::size_t stride, double p,
                                                                              double high) noexcept {
    Strided s;
    if (!strided_start(p, rate, frames, high, s))
        return linear_mono_run_avx(values, gains, OneRate{rate}, 0, frames, out, stride, p, Forward{}, Below{high});
    const __m256d step_eight = _mm256_set1_pd(s.eight);
    const __m256 gains8 = _mm256_insertf128_ps(_mm256_castps128_ps256(gains), gains, 1);
    std::size_t i = 0;
    GroupRows rows(out, stride);
    // Below the bound less what a group reads past its first index, each group's first position
    // lies below the plain bound less that (it lies below the group's next one, and the bound is a
    // whole number below 2^31).
    if (s.d <= 1.0) {
        const auto group = [&](__m256d low, __m256d high_four) __attribute__((always_inline, target("avx2"))) {
            permuted_group<false>(values, low, high_four, gains8, rows);
        };
        i = 8 * bounded_groups(s, step_eight, frames / 8, p, std::min(s.bound, high - 8.0), rows, group);
    } else if (s.d <= 2.0) {
        const auto group = [&](__m256d low, __m256d high_four) __attribute__((always_inline, target("avx2"))) {
            permuted_group<true>(values, low, high_four, gains8, rows);
        };
        i = 8 * bounded_groups(s, step_eight, frames / 8, p, std::min(s.bound, high - 16.0), rows, group);
    }
    // Mostly the whole run: a block's rows, in groups of eight, inside one binade.
    if (i == frames) return LinearMonoRun{i, p};
    const auto group = [&](__m256d low, __m256d high_four) __attribute__((always_inline, target("avx2"))) {
        strided_group(values, low, high_four, gains8, rows);
    };
    i += 8 * bounded_groups(s, step_eight, (frames - i) / 8, p, s.bound, rows, group);
    if (i == frames) return LinearMonoRun{i, p};
    return linear_mono_run_avx(values, _mm256_castps256_ps128(gains8), OneRate{rate}, i, frames, rows.out(), stride, p,
                               Forward{}, Below{high});
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// The Linear mono run where no AVX encoding is taken, as the kernel's pointer calls it.
LinearMonoRun linear_mono_forward_groups(const float* values, __m128 gains, double rate, std::size_t frames, float* out,
                                         std::size_t stride, double position, double high) noexcept {
    return linear_mono_groups(values, gains, OneRate{rate}, 0, frames, out, stride, position, Forward{}, Below{high});
}

// The Linear mono run of the encodings taken now.
run_detail::LinearMonoKernel forward_kernel() noexcept {
    // The voice's plain frames and the kernel's agree on where a frame is plain.
    static_assert(reach(InterpMode::Linear).ahead == 1 &&
                  plain_low<InterpMode::Linear>() == std::numeric_limits<double>::denorm_min());
#if defined(VANTEL_AVX_AT_RUN_TIME)
    if (g_avx.taken())
        return {g_permutes.load(std::memory_order_relaxed) ? &linear_mono_strided_avx2 : &linear_mono_strided_avx};
#endif
    return {&linear_mono_forward_groups};
}

}  // namespace

// After the encodings' choices, which are made first in this file.
std::atomic<run_detail::LinearMonoKernel> run_detail::g_linear_mono_forward{forward_kernel()};
#endif

bool take_avx_kernels(bool wanted) noexcept {
    const bool t = g_avx.take(wanted);
#if defined(__SSE2__)
    run_detail::g_linear_mono_forward.store(forward_kernel(), std::memory_order_relaxed);
#endif
    return t;
}

bool take_avx2_frames(bool wanted) noexcept {
#if defined(VANTEL_AVX_AT_RUN_TIME)
    const bool t = wanted && processor_has_avx2();
    g_permutes.store(t, std::memory_order_relaxed);
    run_detail::g_linear_mono_forward.store(forward_kernel(), std::memory_order_relaxed);
    return t;
#else
    (void)wanted;
    return false;
#endif
}

void SlotVoice::select(std::uint64_t s, std::pair<float, float> g, const SampleData* sample,
                       SlotChange change) noexcept {
    switch (change) {
        case SlotChange::NextNote: return;
        case SlotChange::AtLoopEnd: {
            const bool loops = sample != nullptr && sample->loop.has_value();
            if (active) {
                pending = Pending{s, loops ? static_cast<double>(sample->loop->start) : 0.0, g};
            } else if (loops) {
                start(s, g, 0.0);
            }
            return;
        }
        case SlotChange::Continues:
            if (!active) return;
            slot = s;
            gains = g;
            ++serial;
            if (position >= static_cast<double>(sample != nullptr ? sample->frames : 0)) active = false;
            return;
    }
}

std::optional<float> SlotVoice::progress(std::uint64_t frames) const noexcept {
    if (!active) return std::nullopt;
    if (frames == 0) return 0.0f;
    return std::clamp(static_cast<float>(position) / static_cast<float>(frames), 0.0f, 1.0f);
}

std::optional<Playhead> SlotVoice::playhead(std::uint64_t frames) const noexcept {
    auto p = progress(frames);
    if (!p) return std::nullopt;
    return Playhead{*p, serial};
}

// ---- saved form ----

SlotDto SlotDto::from_slot(const Slot& slot, const HashOf& hash_of) {
    SlotDto d;
    d.name = slot.name;
    if (slot.sample) d.sample = hash_of(*slot.sample);
    d.volume = slot.volume;
    d.pan = slot.pan;
    d.choke = slot.choke;
    d.muted = slot.muted;
    return d;
}

Slot SlotDto::to_slot(const SampleLookup& lookup) const {
    Slot s;
    s.name = name;
    if (sample) s.sample = lookup(*sample);
    s.volume = volume;
    s.pan = pan;
    s.choke = choke;
    s.muted = muted;
    return s;
}

const std::vector<SlotDto>& SlotConfigDto::slots() const {
    if (const auto* f = std::get_if<Flat>(&v)) return f->slots;
    return std::get<Keyzone>(v).slots;
}

SlotConfigDto SlotConfig::to_dto(const HashOf& hash_of, const SlotConfigDto* kept) const {
    const std::vector<SlotDto>* kept_slots =
        kept != nullptr && kept->addressing() == addressing() ? &kept->slots() : nullptr;
    std::vector<SlotDto> dtos;
    const auto& live = slots();
    dtos.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        SlotDto d = SlotDto::from_slot(live[i], hash_of);
        if (!d.sample && kept_slots != nullptr && i < kept_slots->size()) d.sample = (*kept_slots)[i].sample;
        dtos.push_back(std::move(d));
    }
    if (const auto* f = std::get_if<Flat>(&v))
        return SlotConfigDto{SlotConfigDto::Flat{std::move(dtos), f->table->groups}};
    const KeyzoneConfig& k = *std::get<Keyzone>(v).config;
    SlotConfigDto::Keyzone out;
    out.slots = std::move(dtos);
    for (const NoteMap& m : k.bank.maps) out.maps.push_back(m.runs());
    out.by_slot = k.bank.by_slot;
    return SlotConfigDto{std::move(out)};
}

SlotConfig SlotConfigDto::restore(const SampleLookup& lookup) const {
    if (const auto* f = std::get_if<Flat>(&v)) {
        SlotTable t;
        t.slots.reserve(f->slots.size());
        for (const SlotDto& d : f->slots) {
            Slot s = d.to_slot(lookup);
            if (s.choke && s.choke->value >= f->groups.size()) s.choke.reset();
            t.slots.push_back(std::move(s));
        }
        t.groups = f->groups;
        return SlotConfig{SlotConfig::Flat{std::make_shared<const SlotTable>(std::move(t))}};
    }
    const Keyzone& k = std::get<Keyzone>(v);
    KeyzoneConfig c;
    c.slots.reserve(k.slots.size());
    for (const SlotDto& d : k.slots) c.slots.push_back(d.to_slot(lookup));
    c.bank = NoteMapBank::from_recorded(k.maps, k.by_slot);
    return SlotConfig{SlotConfig::Keyzone{std::make_shared<const KeyzoneConfig>(std::move(c))}};
}

}  // namespace vantel_dsp::sample::slot_table
