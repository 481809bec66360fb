#pragma once
// The Arranger's named song sections: marks at order positions, each the start of a named
// section or the end of the open one; and its loop range. Used on both sides of the program: the
// engine's Arranger keeps them in its settings, the application edits a copy.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantel_dsp::modules::arranger {

// Two order positions, the smaller first; both belong to the range.
struct LoopRange {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    static LoopRange make(std::uint16_t a, std::uint16_t b) { return a <= b ? LoopRange{a, b} : LoopRange{b, a}; }
    bool holds(std::uint16_t p) const { return p >= start && p <= end; }
    bool operator==(const LoopRange&) const = default;
};

struct SectionMarks {
    struct Start {
        static constexpr std::string_view variant_name = "Start";
        std::string name;
        template <class V>
        void items(V& v) {
            v(name);
        }
        bool operator==(const Start&) const = default;
    };
    struct End {
        static constexpr std::string_view variant_name = "End";
        bool operator==(const End&) const = default;
    };
};
using SectionMark = std::variant<SectionMarks::Start, SectionMarks::End>;

// A section runs from a Start mark up to the next mark of either kind, or to the song's end; an
// End closes the open section, and positions after it belong to none until the next Start.
class Sections {
public:
    using Marks = std::map<std::uint16_t, SectionMark>;

    Sections() = default;
    explicit Sections(Marks marks) : marks_(std::move(marks)) {}

    bool starts_at(std::uint16_t p) const;
    bool cut_at(std::uint16_t p) const;
    std::optional<std::string> name_at(std::uint16_t p) const;
    std::optional<std::uint16_t> holder_of(std::uint16_t p) const;
    std::optional<std::uint16_t> next_mark_after(std::uint16_t p) const;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> bounds_of(std::uint16_t p, std::uint16_t len) const;
    std::size_t ordinal(std::uint16_t p) const;
    std::vector<std::pair<std::uint16_t, std::string>> starts() const;

    void open(std::uint16_t p);
    void close(std::uint16_t p);
    void cut(std::uint16_t p);
    void define(std::uint16_t first, std::uint16_t last, std::uint16_t len);
    void rename(std::uint16_t p, std::string name);
    bool clamp_to(std::uint16_t len);
    void normalize();

    // The text the map travels in: `{0:Start("A"),8:End}`. An older `{0:"A"}` reads as starts;
    // text that reads neither way is the empty map.
    std::string to_wire() const;
    static Sections from_wire(std::string_view text);

    const Marks& marks() const { return marks_; }
    Marks& marks() { return marks_; }
    template <class V>
    void items(V& v) {
        v(marks_);
    }
    bool operator==(const Sections&) const = default;

private:
    // The nearest mark at or before p.
    const SectionMark* mark_at_or_before(std::uint16_t p, std::uint16_t* at) const;
    Marks marks_;
};

}  // namespace vantel_dsp::modules::arranger
