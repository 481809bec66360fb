/*
 * Keeps song sections as a sorted map from order position to a Start or End mark, and answers
 * which section a position belongs to. No section stores its length: queries find the nearest mark
 * at or before a position and the next one after it. Edits that may leave an End with nothing to
 * close finish with normalize, which removes it. The map travels as text through to_wire and
 * from_wire.
 */
#include "vantel_dsp/modules/data/arranger_sections.hpp"

#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel_dsp::modules::arranger {

namespace {
using Start = SectionMarks::Start;
using End = SectionMarks::End;

// Stays at 0xFFFF instead of wrapping to 0, so define never places an End at the song's start.
std::uint16_t after(std::uint16_t p) { return p == 0xFFFF ? p : static_cast<std::uint16_t>(p + 1); }
}  // namespace

const SectionMark* Sections::mark_at_or_before(std::uint16_t p, std::uint16_t* at) const {
    // upper_bound gives the first mark beyond p, so the one before it is the nearest at or before
    // p; at begin() there is none.
    auto it = marks_.upper_bound(p);
    if (it == marks_.begin()) return nullptr;
    --it;
    if (at != nullptr) *at = it->first;
    return &it->second;
}

bool Sections::starts_at(std::uint16_t p) const {
    auto it = marks_.find(p);
    return it != marks_.end() && std::holds_alternative<Start>(it->second);
}

bool Sections::cut_at(std::uint16_t p) const {
    auto it = marks_.find(p);
    return it != marks_.end() && std::holds_alternative<End>(it->second);
}

std::optional<std::string> Sections::name_at(std::uint16_t p) const {
    auto it = marks_.find(p);
    if (it == marks_.end()) return std::nullopt;
    if (const auto* s = std::get_if<Start>(&it->second)) return s->name;
    return std::nullopt;
}

std::optional<std::uint16_t> Sections::holder_of(std::uint16_t p) const {
    std::uint16_t at = 0;
    const SectionMark* m = mark_at_or_before(p, &at);
    if (m == nullptr || !std::holds_alternative<Start>(*m)) return std::nullopt;
    return at;
}

std::optional<std::uint16_t> Sections::next_mark_after(std::uint16_t p) const {
    auto it = marks_.lower_bound(after(p));
    if (it == marks_.end()) return std::nullopt;
    return it->first;
}

// Both ends are inclusive. With a Start at 4, an End at 8 and len 32, position 6 gives {4, 7}. If
// len is 3, the end would fall before the start and is raised to it, giving {4, 4}.
std::optional<std::pair<std::uint16_t, std::uint16_t>> Sections::bounds_of(std::uint16_t p, std::uint16_t len) const {
    const auto s = holder_of(p);
    if (!s) return std::nullopt;
    std::uint32_t e = len;
    if (const auto next = next_mark_after(*s); next && *next < e) e = *next;
    std::uint32_t last = e == 0 ? 0 : e - 1;
    if (last < *s) last = *s;
    return std::pair<std::uint16_t, std::uint16_t>{*s, static_cast<std::uint16_t>(last)};
}

// Counts the Starts strictly before p, so for a Start it is its zero-based index: with Starts at
// 0, 8 and 16, position 8 gives 1.
std::size_t Sections::ordinal(std::uint16_t p) const {
    std::size_t n = 0;
    for (auto it = marks_.begin(); it != marks_.end() && it->first < p; ++it)
        if (std::holds_alternative<Start>(it->second)) ++n;
    return n;
}

std::vector<std::pair<std::uint16_t, std::string>> Sections::starts() const {
    std::vector<std::pair<std::uint16_t, std::string>> out;
    for (const auto& [p, m] : marks_)
        if (const auto* s = std::get_if<Start>(&m)) out.emplace_back(p, s->name);
    return out;
}

// Erases each End that has no open section, whether it comes first or follows another End. {2:End,
// 4:Start, 8:End, 10:End} becomes {4:Start, 8:End}. A Start directly after a Start is kept, since
// it ends the earlier section itself.
void Sections::normalize() {
    bool open = false;
    for (auto it = marks_.begin(); it != marks_.end();) {
        if (std::holds_alternative<Start>(it->second)) {
            open = true;
            ++it;
            continue;
        }
        it = open ? std::next(it) : marks_.erase(it);
        open = false;
    }
}

void Sections::open(std::uint16_t p) {
    const std::size_t n = starts().size();
    // The default name follows the number of Starts, not the position: none yet gives "A", 25 give
    // "Z", 26 give "27". A Start already at p keeps its own name.
    std::string name = n < 26 ? std::string(1, static_cast<char>('A' + n)) : std::to_string(n + 1);
    auto it = marks_.find(p);
    if (it == marks_.end()) {
        marks_.emplace(p, Start{std::move(name)});
    } else if (std::holds_alternative<End>(it->second)) {
        it->second = Start{std::move(name)};
    }
    normalize();
}

void Sections::close(std::uint16_t p) {
    marks_.erase(p);
    normalize();
}

void Sections::cut(std::uint16_t p) {
    std::uint16_t at = 0;
    const SectionMark* m = mark_at_or_before(p, &at);
    // Only a position strictly inside a section can be cut; at its Start the call does nothing.
    if (m == nullptr || !std::holds_alternative<Start>(*m) || at == p) return;
    marks_.emplace(p, End{});
}

// Marks after `first` up to `last` go, so the range becomes one section. The End is placed before
// open, whose normalize then drops a later End left without a section: {0:Start, 8:End} with
// define(2, 4, 16) gives Starts at 0 and 2 and an End at 5. A mark already just after the range is
// kept as its limit.
void Sections::define(std::uint16_t first, std::uint16_t last, std::uint16_t len) {
    for (auto it = marks_.upper_bound(first); it != marks_.end() && it->first <= last;) it = marks_.erase(it);
    const std::uint16_t next = after(last);
    if (next < len && !marks_.contains(next)) marks_.emplace(next, End{});
    open(first);
}

void Sections::rename(std::uint16_t p, std::string name) {
    auto it = marks_.find(p);
    if (it == marks_.end()) return;
    if (auto* s = std::get_if<Start>(&it->second)) s->name = std::move(name);
}

// Drops marks at len and beyond; len 0 empties the map. The result also turns true when only
// normalize removed something.
bool Sections::clamp_to(std::uint16_t len) {
    const std::size_t before = marks_.size();
    marks_.erase(marks_.lower_bound(len), marks_.end());
    normalize();
    return marks_.size() != before;
}

std::string Sections::to_wire() const {
    auto text = vantel_core::notation::to_compact(marks_);
    if (!text) vantel_core::fatal("a map of numbers and marks serialises");
    return std::move(text).value();
}

// The current form is tried first and the older one only if that fails. Unreadable text yields no
// error, just an empty map.
Sections Sections::from_wire(std::string_view text) {
    if (auto current = vantel_core::notation::from_text<Marks>(text)) return Sections(std::move(current).value());
    if (auto older = vantel_core::notation::from_text<std::map<std::uint16_t, std::string>>(text)) {
        Marks marks;
        for (auto& [p, name] : older.value()) marks.emplace(p, Start{std::move(name)});
        return Sections(std::move(marks));
    }
    return Sections{};
}

}  // namespace vantel_dsp::modules::arranger
