#pragma once
// The instrument graph gathered a walked row at a time, for a walk that other readers share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/formats/partition.hpp"

namespace vantel_dsp::formats::partition {

class GraphBuilder {
public:
    void row(std::span<const timeline::Visit> visits, std::span<const std::optional<std::uint8_t>> sounding);
    InstrumentGraph finish(std::span<const SampleShape> shapes) &&;

private:
    // A struck instrument's strikes by note and the walked columns it is struck in, counted flat
    // while the walk goes and put into its facts' trees at the end.
    struct Struck {
        std::uint8_t instrument = 0;
        std::array<std::size_t, 256> pitches{};
        std::vector<bool> columns;
    };
    InstrumentGraph graph_;
    std::array<std::size_t, 256> peaks_{};
    std::array<std::int16_t, 256> slot_ = unstruck();  // each instrument's place in struck_, or -1
    std::vector<Struck> struck_;
    std::vector<std::uint8_t> heard_;             // a row's distinct sounding instruments
    std::array<std::size_t, 256> heard_count_{};  // how many columns sound each; zero between rows
    // The last row that sounded anything and its counts in row_counts: most rows sound what the
    // row before them did, and then repeat its counts.
    std::vector<std::optional<std::uint8_t>> last_sounding_;
    std::size_t last_begin_ = 0;

    static std::array<std::int16_t, 256> unstruck() noexcept {
        std::array<std::int16_t, 256> a{};
        a.fill(-1);
        return a;
    }
};

}  // namespace vantel_dsp::formats::partition
