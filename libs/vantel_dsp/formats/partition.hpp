#pragma once
// How a song uses its instruments (the instrument graph, from one walk of all its channels) and
// the greedy partition of its instruments into groups that share a track.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "vantel_dsp/formats/timeline.hpp"
#include "vantel_dsp/gather.hpp"

namespace vantel_dsp::formats::partition {

using gather::InstrumentShape;
using gather::SampleShape;

struct InstrumentFacts {
    std::map<std::uint8_t, std::size_t> pitches;  // note -> strikes; never empty
    std::size_t peak = 1;                         // most walked columns sounding it at a row's end
    std::set<std::size_t> columns;                // walked columns it is struck in
    SampleShape sample;

    std::size_t notes() const noexcept;
    double dominance() const;
    std::uint8_t register_note() const;
    std::pair<InstrumentShape, double> shape() const;
};

class InstrumentGraph {
public:
    static InstrumentGraph build(timeline::ChannelTimeline timeline, std::span<const SampleShape> shapes);

    std::vector<std::uint8_t> instruments() const;
    const InstrumentFacts* facts(std::uint8_t instrument) const;
    std::size_t weight(std::uint8_t a, std::uint8_t b) const;

    // Per walked row that sounds anything: the instruments sounding at its end, ascending, each
    // with the walked columns sounding it. The rows lie end to end in one list, row r's entries up
    // to row_ends[r]: a song walks tens of thousands of rows, and a list each was an allocation each.
    // A count is kept in the byte the partition reads it as (an instrument wider than its 32
    // voices declines the partition first), and an end in 32 bits: the lists are memory the
    // import touches fresh.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> row_counts;
    std::vector<std::uint32_t> row_ends;
    std::map<std::uint8_t, InstrumentFacts> all_facts;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::size_t> swaps;
};

struct Group {
    std::vector<std::uint8_t> instruments;  // ascending
    std::size_t peak = 1;                   // voices the group needs
    std::set<std::size_t> columns;          // walked columns any of its instruments is struck in
    bool operator==(const Group&) const = default;
};
using Groups = std::vector<Group>;

struct PartitionTuning {
    double crowding = 0.05;
    double affinity = 0.02;
    double discord = 0.25;
};

// Declined (none), or the groups ordered by lowest instrument.
struct Partition {
    std::optional<Groups> groups;
    // The swaps between instruments that end up apart.
    std::size_t cuts(const InstrumentGraph& graph) const;
};

double disagreement(const InstrumentFacts& a, const InstrumentFacts& b);
// `present`: the tracks the song has without regrouping; a grouping must give fewer.
Partition partition(const InstrumentGraph& graph, std::size_t present, PartitionTuning tuning);

}  // namespace vantel_dsp::formats::partition
