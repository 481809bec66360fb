// The order list's edits: slots, runs, spans and labels, on the widget's copy of the song.
#include <algorithm>
#include <map>

#include "vantel/widgets/tracker_pattern.hpp"

namespace vantel::widgets::tracker_pattern {

namespace {

// The pattern a slot plays when it names one that exists.
std::optional<std::uint16_t> played(const Song& song, std::size_t position) {
    if (position >= song.sequence.size()) return std::nullopt;
    const auto& ref = song.sequence[position].ref;
    if (!ref || ref->index >= song.patterns.size()) return std::nullopt;
    return ref->index;
}

bool occupied(const Song& song, std::size_t position) {
    return position < song.sequence.size() && song.sequence[position].ref.has_value();
}

// Whether two slots belong to one run: both occupied, playing the same pattern.
bool same_run(const Song& song, std::size_t a, std::size_t b) {
    return occupied(song, a) && occupied(song, b) && song.sequence[a].ref->index == song.sequence[b].ref->index;
}

std::array<std::size_t, 2> run_around(const Song& song, std::size_t position) {
    std::size_t first = position;
    std::size_t last = position;
    while (first > 0 && same_run(song, first - 1, position)) --first;
    while (last + 1 < song.sequence.size() && same_run(song, last + 1, position)) ++last;
    return {first, last};
}

// Appends a copy of a pattern and answers its index; none once the index would not fit.
std::optional<std::uint16_t> append_copy(Song& song, std::uint16_t index) {
    if (song.patterns.size() > 0xFFFF) return std::nullopt;
    song.patterns.push_back(song.patterns[index]);
    return static_cast<std::uint16_t>(song.patterns.size() - 1);
}

}  // namespace

bool TrackerPatternWidget::insert_column(std::uint16_t position) {
    const std::size_t at = std::min<std::size_t>(position, song.sequence.size());
    song.sequence.insert(song.sequence.begin() + static_cast<std::ptrdiff_t>(at), OrderSlot::empty());
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::delete_column(TrackerView& view, std::uint16_t position) {
    if (position >= song.sequence.size() || song.sequence.size() <= 1) return false;
    song.sequence.erase(song.sequence.begin() + position);
    if (view.viewed_position >= song.sequence.size())
        view.viewed_position = static_cast<std::uint16_t>(song.sequence.size() - 1);
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::duplicate_column(std::uint16_t position) {
    if (position < song.sequence.size())
        song.sequence.insert(song.sequence.begin() + position + 1, song.sequence[position]);
    else
        song.sequence.push_back(OrderSlot::empty());
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::append_order(const TrackerView& view, AppendMode mode) {
    const std::size_t at = view.viewed_position;
    switch (mode) {
        case AppendMode::RepeatSlot:
            if (at >= song.sequence.size()) return false;
            song.sequence.push_back(song.sequence[at]);
            break;
        case AppendMode::ClonePattern: {
            const auto index = played(song, at);
            if (!index) return false;
            const auto copy = append_copy(song, *index);
            if (!copy) return false;
            song.sequence.push_back(OrderSlot::to(*copy));
            break;
        }
        case AppendMode::NewPattern: {
            if (song.patterns.size() > 0xFFFF) return false;
            Pattern fresh;
            if (const auto index = played(song, at))
                fresh = Pattern::empty(song.patterns[*index].num_rows, song.patterns[*index].num_channels);
            else if (!song.patterns.empty())
                fresh = Pattern::empty(song.patterns.front().num_rows, song.patterns.front().num_channels);
            else
                fresh = Pattern::empty(16, static_cast<std::uint16_t>(view.lane_count() % 256));
            song.patterns.push_back(std::move(fresh));
            song.sequence.push_back(OrderSlot::to(static_cast<std::uint16_t>(song.patterns.size() - 1)));
            break;
        }
    }
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::make_slot_unique(std::uint16_t position) {
    const auto index = played(song, position);
    if (!index) return false;
    const auto players = std::count_if(song.sequence.begin(), song.sequence.end(),
                                       [&](const OrderSlot& s) { return s.ref && s.ref->index == *index; });
    if (players < 2) return false;
    const auto copy = append_copy(song, *index);
    if (!copy) return false;
    song.sequence[position].ref->index = *copy;
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::split_run(std::uint16_t position) {
    if (position < 1 || position >= song.sequence.size()) return false;
    const auto index = played(song, position);
    if (!index || !same_run(song, position - 1, position)) return false;
    const auto copy = append_copy(song, *index);
    if (!copy) return false;
    for (std::size_t p = position; p < song.sequence.size(); ++p) {
        auto& ref = song.sequence[p].ref;
        if (!ref || ref->index != *index) break;
        ref->index = *copy;
    }
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::stretch_run(bool at_end, std::uint16_t position, std::uint16_t target) {
    if (!occupied(song, position)) return false;
    const auto [first, last] = run_around(song, position);
    const OrderSlot slot = song.sequence[position];
    std::size_t new_first = first;
    std::size_t new_last = last;
    if (at_end)
        new_last = std::clamp<std::size_t>(target, first, song.sequence.size() - 1);
    else
        new_first = std::min<std::size_t>(target, last);
    if (new_first == first && new_last == last) return false;
    for (std::size_t p = std::min(first, new_first); p <= std::max(last, new_last); ++p)
        song.sequence[p] = p >= new_first && p <= new_last ? slot : OrderSlot::empty();
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::carry_run(std::uint16_t position, std::uint16_t target, CarryMode mode) {
    if (!occupied(song, position)) return false;
    const auto [first, last] = run_around(song, position);
    return carry_span(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last), position, target, mode);
}

bool TrackerPatternWidget::carry_span(std::uint16_t first, std::uint16_t last, std::uint16_t grab, std::uint16_t drop,
                                      CarryMode mode) {
    const std::int64_t length = static_cast<std::int64_t>(song.sequence.size());
    if (first > last || last >= length) return false;
    const std::int64_t shift =
        std::clamp<std::int64_t>(std::int64_t{drop} - std::int64_t{grab}, -std::int64_t{first}, length - 1 - last);
    if (shift == 0) return false;
    std::vector<OrderSlot> span(song.sequence.begin() + first, song.sequence.begin() + last + 1);
    if (mode == CarryMode::CopyOwnPatterns) {
        std::map<std::uint16_t, std::uint16_t> copies;
        for (OrderSlot& slot : span) {
            if (!slot.ref || slot.ref->index >= song.patterns.size()) continue;
            auto found = copies.find(slot.ref->index);
            if (found == copies.end()) {
                const auto copy = append_copy(song, slot.ref->index);
                if (!copy) continue;
                found = copies.emplace(slot.ref->index, *copy).first;
            }
            slot.ref->index = found->second;
        }
    }
    if (mode == CarryMode::Move)
        std::fill(song.sequence.begin() + first, song.sequence.begin() + last + 1, OrderSlot::empty());
    std::copy(span.begin(), span.end(), song.sequence.begin() + (first + shift));
    order_changed = true;
    return true;
}

bool TrackerPatternWidget::label_slot(std::uint16_t position, const std::optional<std::string>& label) {
    const auto index = played(song, position);
    if (!index) return false;
    auto& icon = song.patterns[*index].icon;
    if (icon == label) return false;
    icon = label;
    return true;
}

std::vector<std::string> TrackerPatternWidget::labels_in_use() const {
    std::vector<std::string> labels;
    for (const Pattern& p : song.patterns)
        if (p.icon && std::find(labels.begin(), labels.end(), *p.icon) == labels.end()) labels.push_back(*p.icon);
    return labels;
}

std::vector<std::optional<std::uint16_t>> TrackerPatternWidget::take_band() const {
    std::vector<std::optional<std::uint16_t>> band;
    band.reserve(song.sequence.size());
    for (const OrderSlot& slot : song.sequence)
        band.push_back(slot.ref ? std::optional<std::uint16_t>{slot.ref->index} : std::nullopt);
    return band;
}

}  // namespace vantel::widgets::tracker_pattern
