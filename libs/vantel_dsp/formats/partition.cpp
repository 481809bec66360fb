#include "vantel_dsp/formats/partition.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/graph_builder.hpp"

namespace vantel_dsp::formats::partition {

using timeline::Visit;
using timeline::VisitKind;

std::size_t InstrumentFacts::notes() const noexcept {
    std::size_t n = 0;
    for (const auto& [note, count] : pitches) n += count;
    return n;
}

double InstrumentFacts::dominance() const {
    if (pitches.empty()) vantel_core::fatal("a struck instrument");
    std::size_t top = 0;
    for (const auto& [note, count] : pitches) top = std::max(top, count);
    return static_cast<double>(top) / static_cast<double>(notes());
}

std::uint8_t InstrumentFacts::register_note() const {
    if (pitches.empty()) vantel_core::fatal("a struck instrument");
    const std::size_t n = notes();
    const std::size_t half = n / 2 + n % 2;
    std::size_t sum = 0;
    for (const auto& [note, count] : pitches) {
        sum += count;
        if (sum >= half) return note;
    }
    return pitches.rbegin()->first;
}

std::pair<InstrumentShape, double> InstrumentFacts::shape() const {
    const double d = dominance();
    return {gather::instrument_shape_of(sample.frames, sample.looped, d), d};
}

void GraphBuilder::row(std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>> sounding) {
    for (const Visit& v : visits) {
        if (v.kind != VisitKind::Strike) continue;
        const std::uint8_t i = v.instrument;
        if (slot_[i] < 0) {
            slot_[i] = static_cast<std::int16_t>(struck_.size());
            struck_.emplace_back().instrument = i;
        }
        Struck& struck = struck_[static_cast<std::size_t>(slot_[i])];
        ++struck.pitches[v.event.note];
        if (v.index >= struck.columns.size()) struck.columns.resize(v.index + 1);
        struck.columns[v.index] = true;
        if (v.sounding && *v.sounding != i) ++graph_.swaps[{std::min(i, *v.sounding), std::max(i, *v.sounding)}];
    }
    // A row's counts, ascending by instrument, and each instrument's peak over the rows so far: a
    // song walks tens of thousands of rows, so no row builds a tree of its own.
    auto& counts = graph_.row_counts;
    if (!graph_.row_ends.empty() && std::ranges::equal(sounding, last_sounding_)) {
        // The same counts again, so no peak moves.
        const std::size_t begin = last_begin_, end = counts.size();
        last_begin_ = end;
        for (std::size_t k = begin; k < end; ++k) counts.push_back(counts[k]);
        graph_.row_ends.push_back(static_cast<std::uint32_t>(counts.size()));
        return;
    }
    heard_.clear();
    for (const auto& s : sounding)
        if (s && heard_count_[*s]++ == 0) heard_.push_back(*s);
    if (heard_.empty()) return;
    std::sort(heard_.begin(), heard_.end());
    last_begin_ = counts.size();
    for (const std::uint8_t i : heard_) {
        counts.emplace_back(i, static_cast<std::uint8_t>(heard_count_[i]));
        peaks_[i] = std::max(peaks_[i], heard_count_[i]);
        heard_count_[i] = 0;
    }
    graph_.row_ends.push_back(static_cast<std::uint32_t>(counts.size()));
    last_sounding_.assign(sounding.begin(), sounding.end());
}

InstrumentGraph GraphBuilder::finish(std::span<const SampleShape> shapes) && {
    for (const Struck& struck : struck_) {
        InstrumentFacts& f = graph_.all_facts[struck.instrument];
        for (std::size_t note = 0; note < struck.pitches.size(); ++note)
            if (struck.pitches[note] != 0)
                f.pitches.emplace_hint(f.pitches.end(), static_cast<std::uint8_t>(note), struck.pitches[note]);
        for (std::size_t c = 0; c < struck.columns.size(); ++c)
            if (struck.columns[c]) f.columns.emplace_hint(f.columns.end(), c);
    }
    for (auto& [i, f] : graph_.all_facts) {
        f.sample = i < shapes.size() ? shapes[i] : SampleShape{};
        f.peak = peaks_[i] == 0 ? 1 : peaks_[i];
    }
    return std::move(graph_);
}

InstrumentGraph InstrumentGraph::build(timeline::ChannelTimeline timeline, std::span<const SampleShape> shapes) {
    GraphBuilder builder;
    timeline.walk([&builder](std::span<const Visit> visits, std::span<const std::optional<std::uint8_t>> sounding) {
        builder.row(visits, sounding);
    });
    return std::move(builder).finish(shapes);
}

std::vector<std::uint8_t> InstrumentGraph::instruments() const {
    std::vector<std::uint8_t> out;
    for (const auto& [i, f] : all_facts) out.push_back(i);
    return out;
}

const InstrumentFacts* InstrumentGraph::facts(std::uint8_t instrument) const {
    auto it = all_facts.find(instrument);
    return it == all_facts.end() ? nullptr : &it->second;
}

std::size_t InstrumentGraph::weight(std::uint8_t a, std::uint8_t b) const {
    auto it = swaps.find({std::min(a, b), std::max(a, b)});
    return it == swaps.end() ? 0 : it->second;
}

namespace {

// What a disagreement reads of an instrument: its shape, and its register when it is pitched. Each
// walks the instrument's strikes, so a partition reads them once per instrument, not once per pair.
struct Voicing {
    InstrumentShape shape = InstrumentShape::Pitched;
    std::uint8_t register_note = 0;

    static Voicing of(const InstrumentFacts& f) {
        const InstrumentShape s = f.shape().first;
        return {s, s == InstrumentShape::Pitched ? f.register_note() : std::uint8_t{0}};
    }
};

double disagreement(const Voicing& a, const Voicing& b) {
    auto weight = [](InstrumentShape s) {
        return s == InstrumentShape::Hit ? 0.0 : s == InstrumentShape::MostlyHit ? 0.5 : 1.0;
    };
    if (a.shape == InstrumentShape::Pitched && b.shape == InstrumentShape::Pitched) {
        const int distance = std::abs(static_cast<int>(a.register_note) - static_cast<int>(b.register_note));
        return std::min(static_cast<double>(distance) / 24.0, 1.0);
    }
    return std::abs(weight(a.shape) - weight(b.shape));
}

}  // namespace

double disagreement(const InstrumentFacts& a, const InstrumentFacts& b) {
    return disagreement(Voicing::of(a), Voicing::of(b));
}

namespace {

constexpr std::size_t kMostVoices = 32;

struct Cluster {
    // One per graph row. No count passes kMostVoices: a wider instrument declines the partition
    // and a merge that would pass it is never made. Bytes let the row scans run 16 rows at a time.
    std::vector<std::uint8_t> counts;
    std::set<std::uint8_t> members;
    std::size_t peak() const noexcept {
        std::uint8_t m = 0;
        for (auto c : counts) m = std::max(m, c);
        return m == 0 ? 1 : m;
    }
};

// The graph's rows as the partition reads them, each the start and end of its counts. Every score
// and peak is a maximum over rows of counts summed row by row, so a row whose counts an earlier
// row already has changes none of them; a song plays its patterns over and again, and its rows
// are mostly the row before them or one heard before. Each distinct row once, in first order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> distinct_rows(const InstrumentGraph& g) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    const auto& counts = g.row_counts;
    const auto same = [&](std::pair<std::uint32_t, std::uint32_t> a, std::uint32_t begin, std::uint32_t end) {
        return a.second - a.first == end - begin &&
               std::equal(counts.begin() + a.first, counts.begin() + a.second, counts.begin() + begin);
    };
    constexpr std::uint32_t kFree = ~std::uint32_t{0};
    std::vector<std::uint32_t> table(std::bit_ceil(std::max<std::size_t>(16, 2 * g.row_ends.size())), kFree);
    const std::size_t mask = table.size() - 1;
    std::uint32_t begin = 0, last_begin = 0, last_end = 0;
    for (std::size_t r = 0; r < g.row_ends.size(); ++r) {
        const std::uint32_t end = g.row_ends[r];
        if (end < begin || end > counts.size()) vantel_core::fatal("a graph row's counts lie in its list");
        if (r > 0 && same({last_begin, last_end}, begin, end)) {
            begin = end;
            continue;
        }
        last_begin = begin, last_end = end;
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::uint32_t k = begin; k < end; ++k)
            h = (h ^ (std::uint64_t{counts[k].first} << 8 | counts[k].second)) * 0x100000001b3ull;
        std::size_t slot = static_cast<std::size_t>(h ^ (h >> 29)) & mask;
        while (table[slot] != kFree && !same(rows[table[slot]], begin, end)) slot = (slot + 1) & mask;
        if (table[slot] == kFree) {
            table[slot] = static_cast<std::uint32_t>(rows.size());
            rows.emplace_back(begin, end);
        }
        begin = end;
    }
    return rows;
}

// The most voices two clusters sound together at a row's end, from their counts over `rows`
// rows. Past kMostVoices the pair is never merged and the count goes no further, so the scan
// stops there. A step of a fixed count of rows is a loop the compiler's cheapest vectorising
// takes whole.
std::uint8_t crowd_of(const std::uint8_t* a, const std::uint8_t* b, std::size_t rows) {
    constexpr std::size_t step = 64;
    std::uint8_t crowd = 0;
    std::size_t k = 0;
    for (; k + step <= rows && crowd <= kMostVoices; k += step) {
        std::uint8_t most = 0;
        for (std::size_t r = 0; r < step; ++r) most = std::max(most, static_cast<std::uint8_t>(a[k + r] + b[k + r]));
        crowd = std::max(crowd, most);
    }
    if (crowd > kMostVoices) return crowd;
    for (; k < rows; ++k) crowd = std::max(crowd, static_cast<std::uint8_t>(a[k] + b[k]));
    return crowd;
}

const InstrumentFacts& facts_of(const InstrumentGraph& g, std::uint8_t i) {
    const InstrumentFacts* f = g.facts(i);
    if (!f) vantel_core::fatal("every clustered instrument has facts");
    return *f;
}

}  // namespace

Partition partition(const InstrumentGraph& graph, std::size_t present, PartitionTuning tuning) {
    const auto instruments = graph.instruments();
    if (instruments.empty()) return {};
    for (auto i : instruments)
        if (facts_of(graph, i).peak > kMostVoices) return {};
    const auto rows = distinct_rows(graph);
    std::vector<Cluster> clusters;
    for (auto i : instruments) {
        Cluster c;
        c.members.insert(i);
        c.counts.assign(rows.size(), 0);
        clusters.push_back(std::move(c));
    }
    // Each row's counts go to their instruments' clusters at once, rather than every cluster
    // looking each row up.
    std::array<std::size_t, 256> cluster_of{};
    std::array<bool, 256> known{};
    for (std::size_t k = 0; k < instruments.size(); ++k) cluster_of[instruments[k]] = k, known[instruments[k]] = true;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t k = rows[r].first; k < rows[r].second; ++k)
            if (const auto [i, n] = graph.row_counts[k]; known[i]) clusters[cluster_of[i]].counts[r] = n;
    // Swaps and discord between two instruments depend only on the pair, and a merge measures
    // every member of one cluster against every member of the other: both are kept in a table of
    // the song's instruments, a look-up an index pair.
    const std::size_t n = instruments.size();
    std::vector<std::size_t> swaps(n * n, 0);
    for (const auto& [pair, count] : graph.swaps)
        if (known[pair.first] && known[pair.second]) {
            const std::size_t a = cluster_of[pair.first], b = cluster_of[pair.second];
            swaps[a * n + b] = swaps[b * n + a] = count;
        }
    std::vector<std::optional<double>> discord(n * n);
    std::array<std::optional<Voicing>, 256> voicings;
    auto voicing_of = [&](std::uint8_t i) -> const Voicing& {
        if (!voicings[i]) voicings[i] = Voicing::of(facts_of(graph, i));
        return *voicings[i];
    };
    auto discord_of = [&](std::uint8_t a, std::uint8_t b) {
        const std::size_t x = cluster_of[std::min(a, b)], y = cluster_of[std::max(a, b)];
        auto& d = discord[x * n + y];
        if (!d) d = disagreement(voicing_of(std::min(a, b)), voicing_of(std::max(a, b)));
        return *d;
    };
    // What a pair of clusters scores from depends only on the two clusters, and a merge changes
    // only the merged one: each pair is measured once, not again every round. A song with many
    // instruments and long rows had spent most of its import here.
    struct Measure {
        std::size_t swaps = 0;  // none: the pair is never merged
        std::size_t crowd = 0;  // the most voices the two sound together at a row's end
        double discord = 0.0;
    };
    const auto measure = [&](const Cluster& a, const Cluster& b) {
        Measure m;
        for (auto x : a.members)
            for (auto y : b.members) m.swaps += swaps[cluster_of[x] * n + cluster_of[y]];
        if (m.swaps == 0) return m;
        const std::size_t positions = std::min(a.counts.size(), b.counts.size());
        m.crowd = crowd_of(a.counts.data(), b.counts.data(), positions);
        if (positions > 0 && m.crowd > kMostVoices) return m;
        for (auto x : a.members)
            for (auto y : b.members) m.discord += discord_of(x, y);
        return m;
    };
    // measures[i][j - i - 1] for i < j, kept in step with `clusters`.
    std::vector<std::vector<Measure>> measures(clusters.size());
    for (std::size_t i = 0; i < clusters.size(); ++i)
        for (std::size_t j = i + 1; j < clusters.size(); ++j) measures[i].push_back(measure(clusters[i], clusters[j]));
    std::vector<double> squared;  // each cluster's peak squared
    for (const Cluster& c : clusters) squared.push_back(static_cast<double>(c.peak()) * static_cast<double>(c.peak()));
    for (;;) {
        std::optional<std::pair<std::size_t, std::size_t>> best;
        double best_score = 0.0;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            for (std::size_t j = i + 1; j < clusters.size(); ++j) {
                const Measure& pair = measures[i][j - i - 1];
                if (pair.swaps == 0) continue;
                const std::size_t positions = std::min(clusters[i].counts.size(), clusters[j].counts.size());
                if (positions > 0 && pair.crowd > kMostVoices) continue;
                const double mm = static_cast<double>(std::max<std::size_t>(pair.crowd, 1));
                const double pressure = positions > 0 ? mm * mm : 1.0;
                const double score = 1.0 + tuning.affinity * static_cast<double>(pair.swaps) -
                                     tuning.crowding * (pressure - squared[i] - squared[j]) -
                                     tuning.discord * pair.discord;
                if (score > 0.0 && (!best || score > best_score)) {
                    best = std::pair{i, j};
                    best_score = score;
                }
            }
        }
        if (!best) break;
        auto [i, j] = *best;
        clusters[i].members.insert(clusters[j].members.begin(), clusters[j].members.end());
        {
            // One bound and plain pointers, so that the sum runs many rows at a time.
            std::uint8_t* into = clusters[i].counts.data();
            const std::uint8_t* from = clusters[j].counts.data();
            const std::size_t rows = std::min(clusters[i].counts.size(), clusters[j].counts.size());
            for (std::size_t k = 0; k < rows; ++k) into[k] = static_cast<std::uint8_t>(into[k] + from[k]);
        }
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(j));
        squared.erase(squared.begin() + static_cast<std::ptrdiff_t>(j));
        squared[i] = static_cast<double>(clusters[i].peak()) * static_cast<double>(clusters[i].peak());
        // Cluster j's row and column go; cluster i's are measured again.
        measures.erase(measures.begin() + static_cast<std::ptrdiff_t>(j));
        for (std::size_t r = 0; r < j; ++r)
            measures[r].erase(measures[r].begin() + static_cast<std::ptrdiff_t>(j - r - 1));
        for (std::size_t r = 0; r < i; ++r) measures[r][i - r - 1] = measure(clusters[r], clusters[i]);
        for (std::size_t c = i + 1; c < clusters.size(); ++c)
            measures[i][c - i - 1] = measure(clusters[i], clusters[c]);
    }
    if (clusters.size() >= present) return {};
    Groups groups;
    for (const auto& c : clusters) {
        Group g;
        g.instruments.assign(c.members.begin(), c.members.end());
        g.peak = c.peak();
        for (auto i : c.members)
            if (const auto* f = graph.facts(i)) g.columns.insert(f->columns.begin(), f->columns.end());
        groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        const int la = a.instruments.empty() ? 0 : a.instruments.front();
        const int lb = b.instruments.empty() ? 0 : b.instruments.front();
        return la < lb;
    });
    return {std::move(groups)};
}

std::size_t Partition::cuts(const InstrumentGraph& graph) const {
    if (!groups) return 0;
    std::map<std::uint8_t, std::size_t> group_of;
    for (std::size_t g = 0; g < groups->size(); ++g)
        for (auto i : (*groups)[g].instruments) group_of[i] = g;
    std::size_t total = 0;
    for (const auto& [pair, count] : graph.swaps) {
        auto a = group_of.find(pair.first), b = group_of.find(pair.second);
        const bool a_in = a != group_of.end(), b_in = b != group_of.end();
        if ((a_in && b_in && a->second != b->second) || (a_in != b_in)) total += count;
    }
    return total;
}

}  // namespace vantel_dsp::formats::partition
