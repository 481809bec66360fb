#include "vantel/present/dither.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/graphics/raster.hpp"

namespace vantel::present {

namespace {

// Values this near a level after scaling are taken as that level: an exact level of the frame
// can arrive a hair off once it has been through float arithmetic, and it must not pick up
// grains from the tile.
constexpr float kDeadband = 0.1f;

constexpr std::uint8_t kBayerIndex[64] = {
    0,  16, 4,  20, 1,  17, 5,  21,  //
    48, 32, 52, 36, 49, 33, 53, 37,  //
    12, 28, 8,  24, 13, 29, 9,  25,  //
    60, 44, 56, 40, 61, 45, 57, 41,  //
    3,  19, 7,  23, 2,  18, 6,  22,  //
    51, 35, 55, 39, 50, 34, 54, 38,  //
    15, 31, 11, 27, 14, 30, 10, 26,  //
    63, 47, 59, 43, 62, 46, 58, 42,
};

constexpr int kSide = static_cast<int>(blue_noise::kSide);
constexpr int kCells = kSide * kSide;
constexpr int kSeeds = static_cast<int>(blue_noise::kSeeds);

// Void-and-cluster on a 64 × 64 torus. Every sum is a 32-bit float taken in a fixed order, so
// the tile is the same on every run.
struct Field {
    std::vector<bool> set = std::vector<bool>(kCells, false);
    std::vector<float> energy = std::vector<float>(kCells, 0.0f);
};

class Splat {
public:
    Splat() : kernel_(blue_noise::kernel()) {}

    void add(Field& f, int cell) const {
        f.set[static_cast<std::size_t>(cell)] = true;
        apply(f, cell, true);
    }
    void remove(Field& f, int cell) const {
        f.set[static_cast<std::size_t>(cell)] = false;
        apply(f, cell, false);
    }

private:
    void apply(Field& f, int cell, bool adding) const {
        const int x = cell % kSide, y = cell / kSide;
        for (const blue_noise::KernelEntry& e : kernel_) {
            const int cx = (x + e.dx + kSide) % kSide, cy = (y + e.dy + kSide) % kSide;
            float& at = f.energy[static_cast<std::size_t>(cy * kSide + cx)];
            if (adding)
                at += e.w;
            else
                at -= e.w;
        }
    }

    std::vector<blue_noise::KernelEntry> kernel_;
};

// Ties go to the lowest index: only a strictly better energy replaces the best so far.
int tightest_cluster(const Field& f) {
    int best = -1;
    for (int c = 0; c < kCells; ++c)
        if (f.set[static_cast<std::size_t>(c)] &&
            (best < 0 || f.energy[static_cast<std::size_t>(c)] > f.energy[static_cast<std::size_t>(best)]))
            best = c;
    return best;
}

int largest_void(const Field& f) {
    int best = -1;
    for (int c = 0; c < kCells; ++c)
        if (!f.set[static_cast<std::size_t>(c)] &&
            (best < 0 || f.energy[static_cast<std::size_t>(c)] < f.energy[static_cast<std::size_t>(best)]))
            best = c;
    return best;
}

}  // namespace

std::vector<std::uint8_t> thresholds(std::span<const std::uint32_t> ranks) {
    std::vector<std::uint8_t> out;
    out.reserve(ranks.size());
    const double n = static_cast<double>(ranks.size());
    for (std::uint32_t r : ranks)
        out.push_back(static_cast<std::uint8_t>(std::min((static_cast<double>(r) + 0.5) * 256.0 / n, 255.0)));
    return out;
}

namespace blue_noise {

std::vector<KernelEntry> kernel() {
    std::vector<KernelEntry> out;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            const float w = std::exp(-static_cast<float>(dx * dx + dy * dy) / 4.5f);
            if (w > 0.0001f) out.push_back({dx, dy, w});
        }
    return out;
}

std::vector<std::uint32_t> seeds() {
    std::vector<std::uint32_t> out;
    std::vector<bool> taken(kCells, false);
    std::uint32_t state = 0x12345678u;
    while (out.size() < kSeeds) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const std::uint32_t cell = state & 0xFFFu;
        if (taken[cell]) continue;
        taken[cell] = true;
        out.push_back(cell);
    }
    return out;
}

std::vector<std::uint32_t> ranks() {
    const Splat splat;
    Field settled;
    for (std::uint32_t cell : seeds()) splat.add(settled, static_cast<int>(cell));
    // Moves the tightest point into the largest void until the void it would fill is the very
    // cell it came from.
    for (;;) {
        const int cluster = tightest_cluster(settled);
        splat.remove(settled, cluster);
        const int hole = largest_void(settled);
        splat.add(settled, hole);
        if (hole == cluster) break;
    }
    std::vector<std::uint32_t> rank(kCells, 0);
    // The settled points, tightest first, take the ranks below theirs count from the top down.
    Field thinning = settled;
    for (int left = kSeeds; left > 0; --left) {
        const int c = tightest_cluster(thinning);
        splat.remove(thinning, c);
        rank[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(left - 1);
    }
    // The rest fill the largest voids in turn.
    for (int r = kSeeds; r < kCells; ++r) {
        const int v = largest_void(settled);
        splat.add(settled, v);
        rank[static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(r);
    }
    return rank;
}

}  // namespace blue_noise

Tile tile(DitherPattern pattern) {
    switch (pattern) {
        case DitherPattern::Off: return {1, {128}};
        case DitherPattern::Bayer: {
            std::vector<std::uint32_t> index(std::begin(kBayerIndex), std::end(kBayerIndex));
            return {8, thresholds(index)};
        }
        case DitherPattern::BlueNoise: {
            const std::vector<std::uint32_t> ranks = blue_noise::ranks();
            return {blue_noise::kSide, thresholds(ranks)};
        }
    }
    return {1, {128}};
}

namespace {

std::uint8_t quantise(float rgb, float t) {
    float c = rgb * 255.0f;
    const float n = std::nearbyint(c);
    if (std::fabs(c - n) < kDeadband) c = n;
    // The target's conversion clamps the same way.
    return static_cast<std::uint8_t>(std::clamp(std::floor(c + t), 0.0f, 255.0f));
}

}  // namespace

std::array<std::uint8_t, 4> fs_main(const BackdropUniform& u, graphics::Pixel frame, const Tile& tile, std::uint32_t x,
                                    std::uint32_t y) {
    const graphics::Color back = backdrop_at(u, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    // The frame is premultiplied, so the source-over of it onto the backdrop is a sum.
    const float a = static_cast<float>(frame.a) / 255.0f;
    const float keep = 1.0f - a;
    const float r = back.r * keep + static_cast<float>(frame.r) / 255.0f;
    const float g = back.g * keep + static_cast<float>(frame.g) / 255.0f;
    const float b = back.b * keep + static_cast<float>(frame.b) / 255.0f;
    const std::uint32_t s = tile.side;
    const float t = static_cast<float>(tile.bytes[(y % s) * s + x % s]) / 256.0f;
    return {quantise(r, t), quantise(g, t), quantise(b, t), 255};
}

}  // namespace vantel::present
