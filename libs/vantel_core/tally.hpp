#pragma once
// Decaying use counts by key, so that rankings follow recent habits. Fading is counted in
// records, not in time: each record ages every count of this tally by one step.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
template <class T>
void write_value(Writer& w, const T& v);
template <class T>
void read_value(Reader& r, T& v);
}  // namespace vantel_core::notation

namespace vantel_core::tally {

// The 32-bit float nearest to 2^(-1/200): a count halves over 200 further records.
inline constexpr float kDecay = 0.99654025f;
// Counts below this are dropped when the tally is next recorded.
inline constexpr float kFloor = 0.01f;

// The key of the total order of 32-bit floats (negative NaN < -inf < ... < -0 < +0 < ... < inf < NaN).
inline std::int32_t total_order_key(float f) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

template <class K, class Compare = std::less<K>>
class Tally {
public:
    using Map = std::map<K, float, Compare>;

    Tally() = default;
    explicit Tally(Map counts) : counts_(std::move(counts)) {}

    void record(const K& key) {
        for (auto it = counts_.begin(); it != counts_.end();) {
            it->second *= kDecay;
            // Written so that a count that is not a number goes as well.
            if (!(it->second >= kFloor))
                it = counts_.erase(it);
            else
                ++it;
        }
        auto [it, inserted] = counts_.try_emplace(key, 1.0f);
        if (!inserted) it->second += 1.0f;
    }

    // Keys, highest count first; equal counts keep key order.
    std::vector<K> ranked() const {
        std::vector<std::pair<K, float>> entries(counts_.begin(), counts_.end());
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return total_order_key(a.second) > total_order_key(b.second);
        });
        std::vector<K> out;
        out.reserve(entries.size());
        for (auto& e : entries) out.push_back(std::move(e.first));
        return out;
    }

    const Map& counts() const noexcept { return counts_; }
    Map& counts() noexcept { return counts_; }
    bool empty() const noexcept { return counts_.empty(); }

    bool operator==(const Tally&) const = default;

private:
    Map counts_;
};

}  // namespace vantel_core::tally

// Saved as the map itself, in key order: {Lpf: 1.0, Vca: 1.9896327}. A key given twice keeps the
// later count.
template <class K, class Compare>
struct vantel_core::notation::Codec<vantel_core::tally::Tally<K, Compare>> {
    using T = vantel_core::tally::Tally<K, Compare>;
    static void write(Writer& w, const T& t) { write_value(w, t.counts()); }
    static void read(Reader& r, T& t) {
        typename T::Map counts;
        read_value(r, counts);
        t = T(std::move(counts));
    }
};
