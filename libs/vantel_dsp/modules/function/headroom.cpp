#include "vantel_dsp/modules/function/headroom.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vantel_dsp/avx_choice.hpp"
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
#include <immintrin.h>
#endif
#include "vantel_dsp/module/column_fill.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::headroom {

namespace {
// Whether a standing room's columns take the AVX encoding.
AvxChoice g_avx;
}  // namespace

bool take_avx_kernels(bool wanted) noexcept { return g_avx.take(wanted); }

namespace {

using module::io::PortBuf;
using module::io::VoiceMask;

using Reach = module::io::InputReach;

constexpr float kZero = 0.0f;

// One input's value at a row and lane, +0 past its live lanes as for an absent one.
struct Reader {
    const float* samples = nullptr;
    std::size_t stride = 0;
    std::size_t live = 0;
    Reach reach = Reach::Absent;

    float at(std::size_t row, std::size_t lane) const noexcept {
        if (reach == Reach::Absent) return 0.0f;
        const std::size_t l = reach == Reach::Broadcast ? 0 : lane;
        return l < live ? samples[row * stride + l] : 0.0f;
    }
    // Where lanes `from` to `to` - 1 of a row are read as a run, when they are all live: the
    // first lane's value at row 0, the step from row to row and from lane to lane.
    struct Run {
        const float* first;
        std::size_t row_step, lane_step;
    };
    std::optional<Run> run(std::size_t from, std::size_t to) const noexcept {
        switch (reach) {
            case Reach::Absent: return Run{&kZero, 0, 0};
            case Reach::Broadcast: return live != 0 ? Run{samples, stride, 0} : Run{&kZero, 0, 0};
            case Reach::Direct: break;
        }
        if (to > live) return std::nullopt;
        return Run{samples + from, stride, 1};
    }
};

// `n` lanes of a row scaled: dst[l] = scaled(ceiling, x[l * x_step], y[l]), `x_step` 1 (a position
// a lane) or 0 (one for all). Four lanes a step in vectors where the build has them: the plain loop
// is not vectorised at -O2, which had left the Headroom a value a step over the 128 lanes of a
// wide IT track. The same operations give the same bits: the sign cleared as fabs clears it, the
// room's maximum with +0 is +0 exactly where `scaled` takes it (not above 0, NaN included).
inline void scaled_row(float* dst, const float* x, std::size_t x_step, const float* y, std::size_t n,
                       float ceiling) noexcept {
    std::size_t l = 0;
#if defined(__SSE2__)
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 zero = _mm_setzero_ps();
    const __m128 one_x = _mm_set1_ps(x[0]);
    for (; l + 4 <= n; l += 4) {
        const __m128 p = x_step == 0 ? one_x : _mm_loadu_ps(x + l);
        const __m128 room = _mm_max_ps(_mm_sub_ps(c, _mm_and_ps(p, magnitude)), zero);
        _mm_storeu_ps(dst + l, _mm_mul_ps(room, _mm_loadu_ps(y + l)));
    }
#endif
    for (; l < n; ++l) dst[l] = Headroom::scaled(ceiling, x[l * x_step], y[l]);
}

// Rows of a run of `n` lanes, each lane's own position and modulation, over which the position
// stands: each value its modulation (`y`, row by row at `y_stride`) times the room of the
// position's row `x` (lane by lane at `x_step`), the rooms worked out once a block rather than
// once a row, as `scaled` makes each value.
inline void room_rows(float* dst, std::size_t dst_stride, const float* x, std::size_t x_step, const float* y,
                      std::size_t y_stride, std::size_t rows, std::size_t n, float ceiling) noexcept {
    constexpr std::size_t kChunk = 64;
    std::array<float, kChunk> rooms;
    for (std::size_t first = 0; first < n; first += kChunk) {
        const std::size_t m = std::min(kChunk, n - first);
        for (std::size_t l = 0; l < m; ++l) rooms[l] = Headroom::room(ceiling, x[(first + l) * x_step]);
        for (std::size_t r = 0; r < rows; ++r) {
            float* d = dst + r * dst_stride + first;
            const float* v = y + r * y_stride + first;
            std::size_t l = 0;
#if defined(__SSE2__)
            for (; l + 4 <= m; l += 4)
                _mm_storeu_ps(d + l, _mm_mul_ps(_mm_loadu_ps(rooms.data() + l), _mm_loadu_ps(v + l)));
#endif
            for (; l < m; ++l) d[l] = rooms[l] * v[l];
        }
    }
}

#if defined(__SSE2__)
// Four rows of a column, `step` floats apart, as one vector and back.
inline __m128 load_column4(const float* p, std::size_t step) noexcept {
    return _mm_set_ps(p[3 * step], p[2 * step], p[step], p[0]);
}
inline void store_column4(float* p, std::size_t step, __m128 v) noexcept {
    _mm_store_ss(p, v);
    _mm_store_ss(p + step, _mm_shuffle_ps(v, v, 1));
    _mm_store_ss(p + 2 * step, _mm_movehl_ps(v, v));
    _mm_store_ss(p + 3 * step, _mm_shuffle_ps(v, v, 3));
}
#endif

// One lane's first `rows` rows scaled down its column: dst[r * d] = scaled(ceiling, x[r * xs],
// y[r * ys]). Value by value a narrow run's lane cost some fifteen instructions a row; four rows a
// vector, gathered and scattered, take about half, by the same operations as `scaled_row`.
inline void scaled_column(float* dst, std::size_t d, const float* x, std::size_t xs, const float* y, std::size_t ys,
                          std::size_t rows, float ceiling) noexcept {
    std::size_t r = 0;
#if defined(__SSE2__)
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 zero = _mm_setzero_ps();
    for (; r + 4 <= rows; r += 4) {
        const __m128 room = _mm_max_ps(_mm_sub_ps(c, _mm_and_ps(load_column4(x + r * xs, xs), magnitude)), zero);
        store_column4(dst + r * d, d, _mm_mul_ps(room, load_column4(y + r * ys, ys)));
    }
#endif
    for (; r < rows; ++r) dst[r * d] = Headroom::scaled(ceiling, x[r * xs], y[r * ys]);
}

// The same where the position stands over those rows: each is `room` times its modulation, as
// `scaled` makes it, with no room worked out again. One product a row needs no vector: the four
// rows' gather into one and scatter out of it had cost more than the three moves of each row
// alone, four rows a step (a pan envelope moves a lane's modulation down most of a block). The
// strides are in bytes, the third row's offset kept, so that each row is addressed from the two
// pointers without an instruction of its own.
[[gnu::always_inline]] inline void room_column_rows(float* dst, std::size_t d, const float* y, std::size_t ys,
                                                    std::size_t rows, float room) noexcept {
    const std::size_t db = d * sizeof(float);
    const std::size_t yb = ys * sizeof(float);
    const std::size_t db3 = 3 * db;
    const std::size_t yb3 = 3 * yb;
    char* pd = reinterpret_cast<char*>(dst);
    const char* py = reinterpret_cast<const char*>(y);
    const auto put = [room](char* to, const char* from) {
        float v;
        std::memcpy(&v, from, sizeof v);
        v = room * v;
        std::memcpy(to, &v, sizeof v);
    };
    // To an end pointer rather than by a count: a lone lane's column is a call of its own in the
    // AVX encoding, and with the count the walk had taken six registers that the call must save
    // and restore, a dozen instructions each call; three are left.
    const char* const fours_end = py + (rows / 4) * 4 * yb;
    for (; py != fours_end; pd += 4 * db, py += 4 * yb) {
        put(pd, py);
        put(pd + db, py + yb);
        put(pd + 2 * db, py + 2 * yb);
        put(pd + db3, py + yb3);
    }
    for (std::size_t r = rows % 4; r != 0; --r, pd += db, py += yb) put(pd, py);
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// `room_column_rows` in the AVX encoding: its multiply takes the modulation from memory into a
// third register, so a row is that and its store, against a load, a multiply and a store. The
// same single multiply gives the same bits. Nearly every sounding lane-block of an imported pan
// envelope is such a column.
[[gnu::noinline, gnu::target("avx")]] void room_column_avx(float* dst, std::size_t d, const float* y, std::size_t ys,
                                                           std::size_t rows, float room) noexcept {
    room_column_rows(dst, d, y, ys, rows, room);
}
#endif

inline void room_column(float* dst, std::size_t d, const float* y, std::size_t ys, std::size_t rows,
                        float room) noexcept {
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
    if (rows >= 8 && g_avx.taken()) {
        room_column_avx(dst, d, y, ys, rows, room);
        return;
    }
#endif
    room_column_rows(dst, d, y, ys, rows, room);
}

// The standing rooms' columns of a block's narrow runs that start at row 0 and end at the
// block's last row, gathered and walked up to four side by side: each value `room` times its
// modulation, the one multiply of `room_column_rows`. A track's voices each sound alone in a run of
// their own, and one column a call had paid the call, its set-up of strides and its steps' own
// count for every lane, some third of the column's cost; side by side the columns share one walk's
// row offsets, the output's rows and the modulation's being as far apart. The columns are
// distinct lanes, so their order is free.
template <std::size_t K>
[[gnu::always_inline]] inline void room_columns_walk(float* const* dst, const float* const* y, const float* room,
                                                     std::size_t stride, std::size_t rows) noexcept {
    char* d[K];
    const char* v[K];
    float g[K];
    for (std::size_t k = 0; k < K; ++k) {
        d[k] = reinterpret_cast<char*>(dst[k]);
        v[k] = reinterpret_cast<const char*>(y[k]);
        g[k] = room[k];
    }
    const auto put = [](char* to, const char* from, float gain) __attribute__((always_inline)) {
        float x;
        std::memcpy(&x, from, sizeof x);
        x = gain * x;
        std::memcpy(to, &x, sizeof x);
    };
    const std::size_t step = stride * sizeof(float);
    const std::size_t end = rows / 4 * 4 * step;
    std::size_t at = 0;
    for (; at != end; at += 4 * step) {
        const std::size_t second = at + step;
        const std::size_t third = second + step;
        const std::size_t fourth = third + step;
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k) {
            put(d[k] + at, v[k] + at, g[k]);
            put(d[k] + second, v[k] + second, g[k]);
            put(d[k] + third, v[k] + third, g[k]);
            put(d[k] + fourth, v[k] + fourth, g[k]);
        }
    }
    for (std::size_t r = rows % 4; r != 0; --r, at += step)
        for (std::size_t k = 0; k < K; ++k) put(d[k] + at, v[k] + at, g[k]);
}

[[gnu::always_inline]] inline void room_columns_rows(float* const* dst, const float* const* y, const float* room,
                                                     std::size_t count, std::size_t stride, std::size_t rows) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) room_columns_walk<4>(dst + k, y + k, room + k, stride, rows);
    switch (count - k) {
        case 3: room_columns_walk<3>(dst + k, y + k, room + k, stride, rows); break;
        case 2: room_columns_walk<2>(dst + k, y + k, room + k, stride, rows); break;
        // Alone, a column goes four rows a step, the shared offsets saving nothing.
        case 1: room_column_rows(dst[k], stride, y[k], stride, rows, room[k]); break;
        default: break;
    }
}

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// `room_columns_rows` in the AVX encoding, a row of a column its multiply from memory and its
// store, as `room_column_avx` takes it.
[[gnu::noinline, gnu::target("avx")]] void room_columns_avx(float* const* dst, const float* const* y, const float* room,
                                                            std::size_t count, std::size_t stride,
                                                            std::size_t rows) noexcept {
    room_columns_rows(dst, y, room, count, stride, rows);
}
#endif

// The columns gathered for `room_columns_rows`, walked when `kHeld` are held and at `flush`.
class RoomColumns {
public:
    RoomColumns(std::size_t stride, std::size_t rows) noexcept : stride_(stride), rows_(rows) {}
    void add(float* dst, const float* y, float room) noexcept {
        if (count_ == kHeld) flush();
        dst_[count_] = dst;
        y_[count_] = y;
        room_[count_++] = room;
    }
    void flush() noexcept {
        if (count_ == 0) return;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
        if (g_avx.taken()) {
            room_columns_avx(dst_.data(), y_.data(), room_.data(), count_, stride_, rows_);
            count_ = 0;
            return;
        }
#endif
        room_columns_rows(dst_.data(), y_.data(), room_.data(), count_, stride_, rows_);
        count_ = 0;
    }

private:
    static constexpr std::size_t kHeld = 16;
    std::size_t stride_;
    std::size_t rows_;
    // Each set as a column is added: cleared first, they had cost every block their stores.
    std::array<float*, kHeld> dst_;
    std::array<const float*, kHeld> y_;
    std::array<float, kHeld> room_;
    std::size_t count_ = 0;
};

#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
// Eight neighbouring lanes of a block from lane `first`, of which those of `lanes` (bit k for lane
// first + k) stand from row 0 to the block's end: each of their values their room times their
// modulation, as `room_columns_rows` makes them.
struct RoomWindow {
    std::size_t first;
    unsigned lanes;
};

// The block's rows: its output's, its position's and its modulation's, all `stride` floats apart.
struct RoomBlock {
    float* dst;
    const float* x;
    const float* y;
    std::size_t stride, rows;
    float ceiling;
};

// A window's row: its lanes' rooms times their modulation, stored to its lanes alone.
[[gnu::always_inline, gnu::target("avx")]] inline void put(char* to, const char* from, __m256 gain,
                                                           __m256i mask) noexcept {
    _mm256_maskstore_ps(reinterpret_cast<float*>(to), mask,
                        _mm256_mul_ps(gain, _mm256_loadu_ps(reinterpret_cast<const float*>(from))));
}

// `K` windows walked down their rows side by side, a row of a window one multiply and one masked
// store: the lanes of a window left out (silent, or standing from a later row) are neither
// written nor do their values reach a written lane. A pile of held voices sounds two to five
// neighbours in most windows of eight, where a column a lane had cost a multiply and a store of
// every lane's row. The rooms are `room`'s operations eight at a time (the sign cleared, the
// maximum with +0 taken where the room is not above 0, NaN included), each product the one
// multiply of the same two values. Each window is its byte offset from two row pointers that
// step together: a pointer each for its output and its modulation had left too few registers.
template <std::size_t K>
[[gnu::always_inline, gnu::target("avx")]] inline void room_windows_walk(const RoomWindow* w,
                                                                         const RoomBlock& b) noexcept {
    const __m256 c = _mm256_set1_ps(b.ceiling);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 bit = _mm256_castsi256_ps(_mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128));
    std::size_t o[K];
    __m256 g[K];
    __m256i m[K];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        const __m256 picked = _mm256_and_ps(_mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(w[k].lanes))), bit);
        const __m256 counted = _mm256_cvtepi32_ps(_mm256_castps_si256(picked));
        m[k] = _mm256_castps_si256(_mm256_cmp_ps(counted, zero, _CMP_NEQ_OQ));
        const __m256 p = _mm256_maskload_ps(b.x + w[k].first, m[k]);
        g[k] = _mm256_max_ps(_mm256_sub_ps(c, _mm256_and_ps(p, magnitude)), zero);
        o[k] = w[k].first * sizeof(float);
    }
    const std::size_t step = b.stride * sizeof(float);
    char* d = reinterpret_cast<char*>(b.dst);
    const char* v = reinterpret_cast<const char*>(b.y);
    // Fewer windows take more rows a step, so that the step's own count and compare are shared.
    constexpr std::size_t kRows = K <= 2 ? 4 : 2;
    const char* const end = v + b.rows / kRows * kRows * step;
    for (; v != end; d += kRows * step, v += kRows * step) {
#pragma GCC unroll 4
        for (std::size_t j = 0; j < kRows; ++j)
#pragma GCC unroll 4
            for (std::size_t k = 0; k < K; ++k) put(d + j * step + o[k], v + j * step + o[k], g[k], m[k]);
    }
    for (std::size_t r = b.rows % kRows; r != 0; --r, d += step, v += step)
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k) put(d + o[k], v + o[k], g[k], m[k]);
}

// The windows of a block, up to four walked side by side. Each window's rows are read whole, so
// its eight lanes lie within the modulation's row.
[[gnu::noinline, gnu::target("avx")]] void room_windows_avx(const RoomWindow* w, std::size_t count,
                                                            const RoomBlock& b) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) room_windows_walk<4>(w + k, b);
    switch (count - k) {
        case 3: room_windows_walk<3>(w + k, b); break;
        case 2: room_windows_walk<2>(w + k, b); break;
        case 1: room_windows_walk<1>(w + k, b); break;
        default: break;
    }
}
// `K` windows whose lanes' positions may move, walked down rows 0 to `b.rows` - 1 side by side: a
// row of a window its eight rooms worked out from that row's positions (`room`'s operations, as
// `room_windows_walk` makes them), one multiply and one masked store. A lane that stands from some
// row on holds that row's bits in each later one, so its room there is the one it stands at, bit
// for bit, and each value is `scaled` of its own row's two values whichever row the lane stands
// from: no lane's own standing row need be found.
template <std::size_t K>
[[gnu::always_inline, gnu::target("avx")]] inline void moving_windows_walk(const RoomWindow* w,
                                                                           const RoomBlock& b) noexcept {
    const __m256 c = _mm256_set1_ps(b.ceiling);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 bit = _mm256_castsi256_ps(_mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128));
    std::size_t o[K];
    __m256i m[K];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        const __m256 picked = _mm256_and_ps(_mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(w[k].lanes))), bit);
        const __m256 counted = _mm256_cvtepi32_ps(_mm256_castps_si256(picked));
        m[k] = _mm256_castps_si256(_mm256_cmp_ps(counted, zero, _CMP_NEQ_OQ));
        o[k] = w[k].first * sizeof(float);
    }
    const std::size_t step = b.stride * sizeof(float);
    char* d = reinterpret_cast<char*>(b.dst);
    const char* x = reinterpret_cast<const char*>(b.x);
    const char* v = reinterpret_cast<const char*>(b.y);
    const auto row = [&](std::size_t at) __attribute__((always_inline, target("avx"))) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k) {
            const __m256 p = _mm256_loadu_ps(reinterpret_cast<const float*>(x + at + o[k]));
            const __m256 g = _mm256_max_ps(_mm256_sub_ps(c, _mm256_and_ps(p, magnitude)), zero);
            put(d + at + o[k], v + at + o[k], g, m[k]);
        }
    };
    // Fewer windows take more rows a step, so that the step's own count and compare are shared.
    constexpr std::size_t kRows = K <= 2 ? 4 : 2;
    const char* const end = x + b.rows / kRows * kRows * step;
    for (; x != end; d += kRows * step, x += kRows * step, v += kRows * step) {
#pragma GCC unroll 4
        for (std::size_t j = 0; j < kRows; ++j) row(j * step);
    }
    for (std::size_t r = b.rows % kRows; r != 0; --r, d += step, x += step, v += step) row(0);
}

// The windows of a block whose position moves up to row `last`, from which all of it stands: rows
// 0 to `last` - 1 by their own rooms, up to four windows side by side, the rest by the rooms of row
// `last`. Walking each window's lanes back from `last` to find the row each stands from had cost
// a compare of every row, and a lane found moving its own column's gathers and scatters besides.
// The position's rows past `last` are not read (a summed position's are not written past its
// record), nor the modulation's past the block's.
[[gnu::noinline, gnu::target("avx")]] void moving_windows_avx(const RoomWindow* w, std::size_t count,
                                                              const RoomBlock& b, std::size_t last) noexcept {
    const RoomBlock head{b.dst, b.x, b.y, b.stride, last, b.ceiling};
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) moving_windows_walk<4>(w + k, head);
    switch (count - k) {
        case 3: moving_windows_walk<3>(w + k, head); break;
        case 2: moving_windows_walk<2>(w + k, head); break;
        case 1: moving_windows_walk<1>(w + k, head); break;
        default: break;
    }
    const std::size_t at = last * b.stride;
    room_windows_avx(w, count, {b.dst + at, b.x + at, b.y + at, b.stride, b.rows - last, b.ceiling});
}
#endif

// The first row from which a lane's position (rows 0 to `last` of its column, `xs` floats apart)
// holds row `last`'s bits to row `last`. One record speaks for all the lanes of a summed position,
// so where one lane's pan swing draws anew every other lane counts as moving up to that row while
// its own position stands: those rows are its room times its modulation too. Walked back from
// `last`, four rows a step, a compare a row where a row worked out from its position cost some ten
// instructions; a lane that does move stops the walk at its last move.
inline std::size_t standing_from(const float* x, std::size_t xs, std::size_t last) noexcept {
    const std::size_t xb = xs * sizeof(float);
    const std::size_t xb3 = 3 * xb;
    const char* p = reinterpret_cast<const char*>(x + last * xs);
    const auto bits_at = [](const char* at) {
        std::uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    };
    const std::uint32_t bits = bits_at(p);
    std::size_t r = last;
    for (; r >= 4; r -= 4, p -= 4 * xb) {
        const char* q = p - 4 * xb;
        if (bits_at(q + xb3) != bits || bits_at(q + 2 * xb) != bits || bits_at(q + xb) != bits || bits_at(q) != bits)
            break;
    }
    for (; r != 0 && bits_at(p - xb) == bits; --r) p -= xb;
    return r;
}

// Fewer neighbouring lanes than this go lane by lane down their columns.
constexpr std::size_t kColumnLanes = 4;

// The voices of `clear` (from voice `base`) that the block before left something in and that are
// silent now, written +0, a run of neighbours at once. A lane or two goes down its column: a row's
// fill of so few had cost its call and its count. A lambda over the block's locals had cost every
// block the stores of its captures, asked or not.
[[gnu::noinline]] void clear_voices(const module::io::PortBufMut& out, VoiceMask clear, std::size_t base,
                                    std::size_t per_voice, std::size_t lanes, std::size_t rows) noexcept {
    module::io::for_each_mask_run(clear, [&](std::size_t first, std::size_t end) {
        const std::size_t from = (base + first) * per_voice;
        const std::size_t to = std::min(lanes, (base + end) * per_voice);
        if (to - from < kColumnLanes) {
            for (std::size_t l = from; l < to; ++l) module::fill_column(out.samples + l, out.stride, 0, rows, 0.0f);
            return;
        }
        for (std::size_t r = 0; r < rows; ++r)
            std::fill(out.samples + r * out.stride + from, out.samples + r * out.stride + to, 0.0f);
    });
}

// `Headroom::combined_voices`; `HIGH`: of lanes 64 to 127.
template <bool HIGH>
VoiceMask position_wanted(const module::policy_lane::CombineAsk& ask) {
    if (ask.input != 0 || ask.made == nullptr || !ask.made[1]) return module::io::ALL_VOICES;
    const stream::StreamShape& shape = ask.shape;
    // A lane a voice, the position read lane for lane (`Reach::Direct`) as the block reads it.
    if (shape.lanes_per_voice() != 1 || ask.width != shape.lanes() || !(ask.combined_shape == shape))
        return module::io::ALL_VOICES;
    const PortBuf& modulation = *ask.made[1];
    // One value for every lane: all of them read, or none.
    if (modulation.stride == 1) return (modulation.sounding & 1) != 0 ? module::io::ALL_VOICES : 0;
    if (modulation.stride != shape.lanes() || !(ask.made_shapes[1] == shape)) return module::io::ALL_VOICES;
    const auto voices = static_cast<std::size_t>(ask.lanes);
    if constexpr (HIGH) return modulation.sounding_high & module::io::voices_below_high(voices);
    return modulation.sounding & module::io::voices_below(std::min<std::size_t>(voices, 64));
}

}  // namespace

VoiceMask Headroom::combined_voices(const module::policy_lane::CombineAsk& ask) const {
    return position_wanted<false>(ask);
}

VoiceMask Headroom::combined_voices_high(const module::policy_lane::CombineAsk& ask) const {
    return position_wanted<true>(ask);
}

bool Headroom::combined_rows_past_record_unread(const module::policy_lane::CombineAsk& ask) const {
    if (ask.input != 0 || ask.made == nullptr || !ask.made[1]) return false;
    const stream::StreamShape& shape = ask.shape;
    const std::size_t lanes = shape.lanes();
    // Each input read lane for lane (`Reach::Direct`); a row of one lane is read as one for all.
    if (lanes == 1 || ask.width != lanes || !(ask.combined_shape == shape)) return false;
    const PortBuf& modulation = *ask.made[1];
    if (modulation.stride != lanes || !(ask.made_shapes[1] == shape) ||
        (modulation.unit_left | modulation.unit_left_high) != 0)
        return false;
    // A voice of several lanes is asked for every lane (`combined_voices`), so none is left out.
    if (shape.lanes_per_voice() != 1) return true;
    // Otherwise the lanes the combination may leave out are those past the block's voices and
    // those whose modulation is silent: the block declines where its modulation may sound in one.
    const auto voices = static_cast<std::size_t>(ask.lanes);
    const VoiceMask past = module::io::voices_below(std::min<std::size_t>(ask.width, 64)) &
                           ~module::io::voices_below(std::min<std::size_t>(voices, 64));
    const VoiceMask past_high = module::io::voices_below_high(ask.width) & ~module::io::voices_below_high(voices);
    return ((modulation.sounding & past) | (modulation.sounding_high & past_high)) == 0;
}

std::optional<std::uint64_t> Headroom::process_wide(module::io::WideContext<2, 1>& ctx) const {
    // Nothing to write: the position's lanes left uncombined are not read for nothing either.
    if (!ctx.outputs[0]) return 0;
    Reader in[2];
    // Lanes left uncombined hold no value to read: only the position's may be, below.
    if (const auto& m = ctx.inputs[1]; m && (m->unit_left | m->unit_left_high) != 0) return std::nullopt;
    // Each input's reach as `module::io::input_reach` finds it, the block's lane count worked out
    // once for both and the strides compared before the shapes.
    const std::size_t shape_lanes = ctx.shape.lanes();
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& input = ctx.inputs[i];
        if (!input) continue;
        const std::size_t stride = input->stride;
        if (stride == 1) {
            in[i].reach = Reach::Broadcast;
        } else if (stride == shape_lanes && ctx.input_shapes[i] == ctx.shape) {
            in[i].reach = Reach::Direct;
        } else {
            return std::nullopt;
        }
        in[i].samples = input->samples;
        in[i].stride = stride;
        in[i].live = ctx.input_live[i];
    }
    block_bounded_ = in[1].reach == Reach::Absent || ctx.inputs[1]->bounded;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    const std::size_t per_voice = ctx.shape.lanes_per_voice();
    const std::size_t voices = (lanes + per_voice - 1) / per_voice;
    // The voices whose modulation may hold anything but +0: room is never negative, infinite or
    // NaN, so the others give +0. The masks' two words name the first 128 voices; those from 128
    // up are computed whatever they say.
    VoiceMask sounding = module::io::ALL_VOICES;
    VoiceMask sounding_high = module::io::ALL_VOICES;
    switch (in[1].reach) {
        case Reach::Absent:
            sounding = 0;
            sounding_high = 0;
            break;
        case Reach::Broadcast:
            if (in[1].live == 0 || (ctx.inputs[1]->sounding & 1) == 0) {
                sounding = 0;
                sounding_high = 0;
            }
            break;
        case Reach::Direct:
            sounding = ctx.inputs[1]->sounding;
            sounding_high = ctx.inputs[1]->sounding_high;
            break;
    }
    // The position's lanes left uncombined are those of voices whose modulation is silent
    // (`combined_voices`), which are not read.
    if (const auto& p = ctx.inputs[0]; p && (p->unit_left | p->unit_left_high) != 0 &&
                                       (in[0].reach != Reach::Direct || per_voice != 1 ||
                                        (p->unit_left & sounding) != 0 || (p->unit_left_high & sounding_high) != 0))
        return std::nullopt;
    const float ceiling = state.ceiling.value;
    // Mostly none: a call of its own, its arguments set up only by the blocks that ask it.
    if (const VoiceMask clear = out.held & ~sounding & module::io::voices_below(std::min<std::size_t>(voices, 64));
        clear != 0)
        clear_voices(out, clear, 0, per_voice, lanes, rows);
    if (const VoiceMask clear = out.held_high & ~sounding_high & module::io::voices_below_high(voices); clear != 0)
        clear_voices(out, clear, 64, per_voice, lanes, rows);
    // From each input's repeat record on its rows repeat the row before bit for bit, so from the
    // later of the two records on so do the scaled rows: they are copies of the last one worked
    // out, and the output carries that record to the position sum that reads it. An ended voice's
    // envelope stands at its last value, so in most blocks of a chain no row moves past the first.
    const auto record_of = [&](std::size_t i) -> std::size_t {
        return in[i].reach == Reach::Absent ? 0 : ctx.inputs[i]->repeats_from;
    };
    const std::size_t record = std::max(record_of(0), record_of(1));
    const std::size_t moving = record < rows ? std::max<std::size_t>(record, 1) : rows;
    // Up to here the position may move; from here to `moving` only the modulation does (a channel's
    // pan stands while its envelope runs), so a lane's room is the one of the row before.
    const std::size_t varied = std::min(moving, std::max<std::size_t>(record_of(0), 1));
    // The rows a standing position's room scales: from the last row the position moves on, whose
    // value `scaled` is that room times its modulation too. A block whose position stands
    // throughout so takes all its moving rows as one room's column, mostly a whole block in steps of
    // eight, with no row of its own before them and none left over.
    const std::size_t rooms_from = varied < moving ? varied - 1 : moving;
    // The last of the position's rows read for their values, where a walk would go past its record:
    // a summed position's rows from there are not written (`combined_rows_past_record_unread`),
    // each taken as the record's last moving row. Worked out by the walks that ask it alone: at
    // the top, it had cost every block its few instructions.
    const auto x_last_of = [&]() { return std::max<std::size_t>(std::min(record_of(0), rows), 1) - 1; };
    // The sounding voices in runs of neighbours. A wide run goes row by row, each row one loop
    // over its lanes; a narrow one (an imported chain's usual voice or two) lane by lane down its
    // rows, where a row's loop of a lane or two cost some thirty instructions a value in finding
    // its row. Each value is still `scaled` of its own lane's two values, and the rows past the
    // record take the last one worked out.
    // The narrow runs' columns that a standing room scales from row 0 to the block's end, where the
    // modulation's rows lie as far apart as the output's.
    RoomColumns columns(out.stride, rows);
    const bool modulation_as_out = in[1].reach == Reach::Direct && in[1].stride == out.stride;
    module::io::LaneRuns runs;
    if (per_voice == 1 && moving == rows && modulation_as_out && in[0].reach == Reach::Direct &&
        lanes <= stream::MASKED_VOICES) {
        // A lane a voice, both inputs read lane for lane, the block moving to its last row: each
        // sounding lane is a column of its own, taken straight from the masks' bits. Cut into runs
        // first, each run had paid the cut, its two readers' bounds and its loop, some eighty
        // instructions, for a voice or two; and a run of four or more walked row by row had paid
        // each row's loop and the lanes left over from its steps of four, where gathered columns
        // take a value in a multiply and a store. Each value is still its lane's room times its
        // modulation, by the same operations, the row's walk or the column's.
        const VoiceMask low = sounding & module::io::voices_below(std::min<std::size_t>(lanes, 64));
        const VoiceMask high = sounding_high & module::io::voices_below_high(lanes);
        const std::size_t live = std::min(in[0].live, in[1].live);
        if ((low & ~module::io::voices_below(live)) == 0 && (high & ~module::io::voices_below_high(live)) == 0) {
            // A lane whose position moves goes down its own column to the row it stands from.
            const auto column = [&](std::size_t l, std::size_t stands) __attribute__((always_inline)) {
                float* dst = out.samples + l;
                const float* x = in[0].samples + l;
                const float* y = in[1].samples + l;
                scaled_column(dst, out.stride, x, in[0].stride, y, in[1].stride, stands, ceiling);
                if (stands < moving)
                    room_column(dst + stands * out.stride, out.stride, y + stands * in[1].stride, in[1].stride,
                                moving - stands, room(ceiling, x[stands * in[0].stride]));
            };
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
            const bool by_windows = g_avx.taken() && rows * in[1].stride <= ctx.inputs[1]->len;
#endif
            // Most blocks' positions stand from row 0: every sounding lane does, none walked.
            VoiceMask from_first = low;
            VoiceMask from_first_high = high;
            if (rooms_from != 0) {
                from_first = 0;
                from_first_high = 0;
                const std::size_t last = std::min(rooms_from, moving - 1);
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
                // The position's rows are read whole too.
                const bool positions_whole = by_windows && rows * in[0].stride <= ctx.inputs[0]->len;
#endif
                // Eight neighbours at a time: where two or more of them sound and their row lies
                // within the position's, a moving window in the AVX encoding; else where each lane
                // stands from, those that stand from row 0 joining the windows below.
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
                std::array<RoomWindow, 2 * 64 / 2> moving_windows;  // each of two lanes or more
                std::size_t moving_count = 0;
#endif
                const auto walk = [&](VoiceMask m, std::size_t base, VoiceMask & standing)
                    __attribute__((always_inline)) {
                    while (m != 0) {
                        const auto first = static_cast<unsigned>(std::countr_zero(m));
                        const auto lanes8 = static_cast<unsigned>(m >> first) & 0xFFu;
                        m &= ~(VoiceMask{0xFF} << first);
                        const std::size_t l0 = base + first;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
                        if (positions_whole && (lanes8 & (lanes8 - 1)) != 0 && l0 + 8 <= in[0].stride) {
                            moving_windows[moving_count++] = {l0, lanes8};
                            continue;
                        }
#endif
                        std::array<std::size_t, 8> stands;
                        {
                            for (unsigned b = lanes8; b != 0; b &= b - 1) {
                                const auto k = static_cast<std::size_t>(std::countr_zero(b));
                                stands[k] = standing_from(in[0].samples + l0 + k, in[0].stride, last);
                            }
                        }
                        for (unsigned b = lanes8; b != 0; b &= b - 1) {
                            const auto k = static_cast<std::size_t>(std::countr_zero(b));
                            if (stands[k] == 0) {
                                standing |= VoiceMask{1} << (first + k);
                            } else {
                                column(l0 + k, stands[k]);
                            }
                        }
                    }
                };
                walk(low, 0, from_first);
                walk(high, 64, from_first_high);
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
                if (moving_count != 0)
                    moving_windows_avx(moving_windows.data(), moving_count,
                                       {out.samples, in[0].samples, in[1].samples, in[1].stride, rows, ceiling}, last);
#endif
            }
            // The standing lanes by windows of eight neighbours, each from the lowest lane not yet
            // taken (drawn back where it would pass the row's end): two or more of a window go
            // across its rows together in the AVX encoding, a lone one among the gathered columns.
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
            std::array<RoomWindow, 2 * 64 / 2> windows;  // each of two lanes or more
            std::size_t window_count = 0;
#endif
            const auto stand = [&](VoiceMask m, std::size_t base) __attribute__((always_inline)) {
                // The last lane of the word a window may start from.
                const std::size_t last_start = in[1].stride >= base + 8 ? in[1].stride - 8 - base : 0;
                while (m != 0) {
                    auto first = static_cast<unsigned>(std::countr_zero(m));
                    // Never drawn back past the lowest lane, so that each window takes it.
                    if (first > last_start)
                        first = static_cast<unsigned>(std::max<std::size_t>(last_start, first < 7 ? 0 : first - 7));
                    const auto lanes8 = static_cast<unsigned>(m >> first) & 0xFFu;
                    m &= ~(VoiceMask{0xFF} << first);
                    const std::size_t l0 = base + first;
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
                    if (by_windows && (lanes8 & (lanes8 - 1)) != 0 && l0 + 8 <= in[1].stride) {
                        windows[window_count++] = {l0, lanes8};
                        continue;
                    }
#endif
                    for (unsigned b = lanes8; b != 0; b &= b - 1) {
                        const std::size_t l = l0 + static_cast<std::size_t>(std::countr_zero(b));
                        columns.add(out.samples + l, in[1].samples + l, room(ceiling, in[0].samples[l]));
                    }
                }
            };
            stand(from_first, 0);
            stand(from_first_high, 64);
#if defined(VANTEL_AVX_AT_RUN_TIME) || defined(__AVX__)
            if (window_count != 0)
                room_windows_avx(windows.data(), window_count,
                                 {out.samples, in[0].samples, in[1].samples, in[1].stride, rows, ceiling});
#endif
            columns.flush();
            ctx.output_sounding[0] = sounding;
            ctx.output_sounding_high = sounding_high;
            return lanes;
        }
    }
    runs.cut(sounding, voices, per_voice, sounding_high);
    for (const auto& run : runs.view()) {
        const std::size_t from = run.first;
        const std::size_t to = std::min(lanes, run.end);
        if (from >= to) continue;
        const auto a = in[0].run(from, to);
        const auto b = in[1].run(from, to);
        const std::size_t n = to - from;
        if (a && b && n < kColumnLanes) {
            const bool gathered = moving == rows && modulation_as_out;
            for (std::size_t l = 0; l < n; ++l) {
                float* dst = out.samples + from + l;
                const float* x = a->first + l * a->lane_step;
                const float* y = b->first + l * b->lane_step;
                // Most blocks' positions stand from their first row, leaving no row of their own to
                // work out; unasked, the column's set-up of its strides and constants was made for
                // every run all the same, some fifty instructions. Where the record says the
                // position moves, this lane's own column may yet stand.
                const std::size_t stands = rooms_from == 0 || a->row_step == 0
                                               ? 0
                                               : standing_from(x, a->row_step, std::min(rooms_from, moving - 1));
                if (stands == 0 && gathered) {
                    columns.add(dst, y, room(ceiling, x[0]));
                    continue;
                }
                if (stands != 0) scaled_column(dst, out.stride, x, a->row_step, y, b->row_step, stands, ceiling);
                if (stands < moving)
                    room_column(dst + stands * out.stride, out.stride, y + stands * b->row_step, b->row_step,
                                moving - stands, room(ceiling, x[stands * a->row_step]));
                // Most blocks of a moving pan envelope move to their last row: nothing to fill.
                if (moving < rows)
                    module::fill_column(dst + moving * out.stride, out.stride, 0, rows - moving,
                                        dst[(moving - 1) * out.stride]);
            }
            continue;
        }
        if (a && b) {
            // A modulation lane for lane takes the rooms once from the row the position stands on.
            const bool by_rooms = b->lane_step == 1 && a->lane_step <= 1;
            const std::size_t worked = by_rooms ? rooms_from : moving;
            const std::size_t x_last = x_last_of();
            for (std::size_t r = 0; r < worked; ++r) {
                float* dst = out.samples + r * out.stride + from;
                const float* x = a->first + std::min(r, x_last) * a->row_step;
                const float* y = b->first + r * b->row_step;
                if (a->lane_step == 1 && b->lane_step == 1) {
                    scaled_row(dst, x, 1, y, n, ceiling);
                } else if (a->lane_step == 0 && b->lane_step == 1) {
                    scaled_row(dst, x, 0, y, n, ceiling);
                } else {
                    for (std::size_t l = 0; l < n; ++l)
                        dst[l] = scaled(ceiling, x[l * a->lane_step], y[l * b->lane_step]);
                }
            }
            if (worked < moving)
                room_rows(out.samples + worked * out.stride + from, out.stride, a->first + worked * a->row_step,
                          a->lane_step, b->first + worked * b->row_step, b->row_step, moving - worked, n, ceiling);
        } else {
            const std::size_t x_last = x_last_of();
            for (std::size_t r = 0; r < moving; ++r) {
                float* dst = out.samples + r * out.stride;
                for (std::size_t l = from; l < to; ++l)
                    dst[l] = scaled(ceiling, in[0].at(std::min(r, x_last), l), in[1].at(r, l));
            }
        }
        const float* last = out.samples + (moving - 1) * out.stride + from;
        for (std::size_t r = moving; r < rows; ++r)
            std::memcpy(out.samples + r * out.stride + from, last, n * sizeof(float));
    }
    columns.flush();
    if (moving < rows) ctx.output_repeats_from[0] = moving;
    ctx.output_sounding[0] = sounding;
    ctx.output_sounding_high = sounding_high;
    return lanes;
}

}  // namespace vantel_dsp::modules::headroom

template class VANTEL_PACK_OF(vantel_dsp::modules::headroom::Headroom);
