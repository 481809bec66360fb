/*
 * Turns an ordered list of bindings into a hash index that answers key presses, and keeps list and
 * index in step. The edits of a single place gather its chords, alter that small list and pass it
 * to `assign`, which rewrites the bindings and returns those taken from other actions. `resolve`
 * and `preview_note` look in the index, while the other queries walk the list, so list order
 * decides which chord comes first. The codec at the end writes and reads contexts with the same
 * name table as `text`.
 */
#include "vantel/keymap/keymap.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/variant_name.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::keymap {

namespace {

// Indexed by the value of ContextKind, so the order must follow the enum. "Module" sits last, at
// index 8, which is how the codec's reader tells it from the plain contexts.
constexpr std::array<std::string_view, plain_context_count + 1> context_names = {
    "Global",           "ArrangementReadOnly", "ArrangementWrite", "TrackerReadOnly", "TrackerWrite",
    "TrackerWriteNote", "TrackerWriteValue",   "TrackerWriteFx",   "Module",
};
// One entry shorter than the names: `label` deals with module contexts before it indexes here.
constexpr std::array<std::string_view, plain_context_count> context_labels = {
    "Global",        "Arrangement", "Arrangement write", "Tracker",
    "Tracker write", "Note column", "Value column",      "Effect column",
};

// Drops later chords that are the same chord as an earlier one; the kept ones keep their form.
std::vector<Chord> without_repeats(const std::vector<Chord>& chords) {
    std::vector<Chord> kept;
    kept.reserve(chords.size());
    for (const Chord& c : chords)
        if (std::none_of(kept.begin(), kept.end(), [&](const Chord& k) { return k.same_chord(c); })) kept.push_back(c);
    return kept;
}

}  // namespace

ModuleDiscriminants Context::module_kind() const {
    // A plain context also carries a default module kind, which would pass for a real one if it
    // were handed out.
    VANTEL_ASSERT(is_module(), "only a module context names a module kind");
    return module_;
}

std::string Context::label() const {
    if (is_module()) return fmt::format("{} module", vantel_dsp::modules::name(module_));
    return std::string(context_labels[static_cast<std::size_t>(kind_)]);
}

std::string Context::text() const {
    if (is_module()) return fmt::format("Module({})", vantel_dsp::modules::as_ref(module_));
    return std::string(context_names[static_cast<std::size_t>(kind_)]);
}

std::pair<Index, std::vector<Conflict>> build_index(const std::vector<Binding>& bindings) {
    std::pair<Index, std::vector<Conflict>> out;
    auto& [index, conflicts] = out;
    index.reserve(bindings.size());
    for (const Binding& b : bindings) {
        // Canonical chords make equivalent forms collide here. `try_emplace` leaves an existing
        // entry alone, so the earliest binding in the list wins and the later one is reported as
        // ignored.
        auto [it, inserted] = index.try_emplace(IndexKey{b.context, b.chord.canonical()}, b.action);
        if (!inserted) conflicts.push_back(Conflict{b.chord, b.context, it->second, b.action});
    }
    return out;
}

KeyMap::KeyMap(std::vector<Binding> bindings) : bindings_(std::move(bindings)) {
    index_ = build_index(bindings_).first;
}

// Takes the index as given, so it must have been built from these same bindings.
KeyMap::KeyMap(std::vector<Binding> bindings, Index index) : bindings_(std::move(bindings)), index_(std::move(index)) {}

KeyPress KeyPress::of(input::KeyCode code, std::optional<char32_t> character, chord::Mods mods) {
    KeyPress press;
    press.physical = Chord::physical(code, mods);
    if (character)
        press.character = Chord::character(*character, chord::Mods{false, mods.ctrl, mods.alt, mods.super_key});
    return press;
}

std::optional<Action> KeyMap::resolve(std::span<const Context> contexts, const KeyPress& press) const {
    if (index_.empty()) return std::nullopt;
    // Both forms of the press are tried in one context before the next, so a physical match in an
    // earlier context beats a character match in a later one.
    for (const Context& c : contexts) {
        if (press.character) {
            auto it = index_.find(IndexKey{c, press.character->canonical()});
            if (it != index_.end()) return it->second;
        }
        if (press.physical) {
            auto it = index_.find(IndexKey{c, press.physical->canonical()});
            if (it != index_.end()) return it->second;
        }
    }
    return std::nullopt;
}

// Rewrites the list in one pass, keeping positions where it can. If the place holds the second and
// fifth bindings, assigning X, Y, Z puts X second, Y fifth and Z at the end; assigning X alone
// drops the fifth.
std::vector<Steal> KeyMap::assign(const Place& place, const std::vector<Chord>& requested) {
    const std::vector<Chord> chords = without_repeats(requested);
    auto is_new = [&](const Chord& c) {
        return std::any_of(chords.begin(), chords.end(), [&](const Chord& n) { return n.same_chord(c); });
    };

    std::vector<Steal> steals;
    std::vector<Binding> next;
    next.reserve(bindings_.size() + chords.size());
    std::size_t used = 0;
    for (const Binding& b : bindings_) {
        if (place.holds(b)) {
            // The place's own bindings take the new chords where they stand; the surplus goes.
            if (used < chords.size()) next.push_back(Binding{chords[used++], b.action, b.context});
        } else if (b.context == place.context && is_new(b.chord)) {
            // Only a binding of the same context is taken; the same chord in another context
            // stays. The whole binding is handed back, with its action and chord.
            steals.push_back(b);
        } else {
            next.push_back(b);
        }
    }
    for (; used < chords.size(); ++used) next.push_back(Binding{chords[used], place.action, place.context});
    bindings_ = std::move(next);
    index_ = build_index(bindings_).first;
    // Advances even when the chords come out as they were.
    ++generation_;
    return steals;
}

// A chord the place already holds is dropped again as a repeat in `assign`, and the form held
// first stays.
std::vector<Steal> KeyMap::bind(const Place& place, const Chord& chord) {
    std::vector<Chord> chords = chords_in(place);
    chords.push_back(chord);
    return assign(place, chords);
}

std::vector<Steal> KeyMap::replace(const Place& place, const Chord& old_chord, const Chord& new_chord) {
    std::vector<Chord> chords = chords_in(place);
    // The new chord takes the old one's position. If the place already has it, the later of the
    // two goes: replacing B with A in A, B leaves A. An old chord that isn't found changes nothing
    // in the list of chords.
    for (Chord& c : chords)
        if (c.same_chord(old_chord)) c = new_chord;
    return assign(place, chords);
}

void KeyMap::unbind(const Place& place, const Chord& chord) {
    std::vector<Chord> chords = chords_in(place);
    std::erase_if(chords, [&](const Chord& c) { return c.same_chord(chord); });
    assign(place, chords);
}

// Goes through `assign`, so default chords that another action of the context has since taken are
// taken back and returned as steals. A place without defaults ends up with no chords.
std::vector<Steal> KeyMap::reset(const Place& place) {
    std::vector<Chord> chords;
    for (const Binding& b : defaults::default_bindings())
        if (place.holds(b)) chords.push_back(b.chord);
    return assign(place, chords);
}

void KeyMap::replace_all(std::vector<Binding> bindings) {
    bindings_ = std::move(bindings);
    index_ = build_index(bindings_).first;
    // Counts on from the map's own generation, so putting back an earlier list still registers as
    // a change.
    ++generation_;
}

std::vector<Chord> KeyMap::chords_in(const Place& place) const {
    std::vector<Chord> out;
    for (const Binding& b : bindings_)
        if (place.holds(b)) out.push_back(b.chord);
    return out;
}

std::vector<Chord> KeyMap::chords_of(const Action& action) const {
    std::vector<Chord> out;
    for (const Binding& b : bindings_)
        if (b.action == action) out.push_back(b.chord);
    return out;
}

std::optional<std::string> KeyMap::chord_label(const Action& action) const {
    // The first binding in list order gives the label, whatever its context.
    for (const Binding& b : bindings_)
        if (b.action == action) return b.chord.label();
    return std::nullopt;
}

std::optional<std::uint8_t> KeyMap::preview_note(KeyCode code) const {
    auto it = index_.find(IndexKey{context::TrackerWriteNote, Chord::physical(code)});
    if (it == index_.end() || it->second.tag() != action::Tag::NoteEnter) return std::nullopt;
    // Added in a wider type: a high semitone must not wrap round to a low note.
    const unsigned note = 60u + it->second.number();
    // The highest semitone that passes is 67, giving 127; 68 would give 128 and yields no note.
    if (note > 127) return std::nullopt;
    return static_cast<std::uint8_t>(note);
}

bool KeyMap::is_all_default() const {
    const std::vector<Binding> defaults = defaults::default_bindings();
    if (defaults.size() != bindings_.size()) return false;
    // Compared position by position, so the same bindings in another order don't count as default.
    // Chords are compared by `same_chord`, not by their exact form.
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const Binding& a = bindings_[i];
        const Binding& d = defaults[i];
        if (!(a.action == d.action && a.context == d.context && a.chord.same_chord(d.chord))) return false;
    }
    return true;
}

bool KeyMap::key_binds_action(KeyCode code, std::optional<char32_t> character,
                              const std::function<bool(const Action&)>& predicate) const {
    for (const Binding& b : bindings_) {
        const auto& key = b.chord.key;
        // Modifiers play no part: a character chord is matched by its character and the rest by
        // key code. Contexts are ignored too.
        const bool matches = key.is_char() ? (character && key.ch == *character) : key.code == code;
        if (matches && predicate(b.action)) return true;
    }
    return false;
}

}  // namespace vantel::keymap

namespace nt = vantel_core::notation;
using vantel::keymap::Context;
using vantel::keymap::ContextKind;

void nt::Codec<Context>::write(Writer& w, const Context& c) {
    if (!c.is_module()) {
        w.name(vantel::keymap::context_names[static_cast<std::size_t>(c.kind())]);
        return;
    }
    w.name("Module");
    w.begin_tuple();
    w.tuple_item();
    write_value(w, c.module_kind());
    w.end_tuple();
}

void nt::Codec<Context>::read(Reader& r, Context& c) {
    const std::size_t at = vantel::keymap::read_variant_index(r, vantel::keymap::context_names, "a context");
    // Indexes 0 to 7 convert straight to the enum; the remaining one, 8, is "Module" and needs its
    // kind in parentheses.
    if (at < vantel::keymap::plain_context_count) {
        c = Context(static_cast<ContextKind>(at));
        return;
    }
    r.open('(', "the context's module kind");
    vantel_dsp::modules::ModuleDiscriminants kind{};
    read_value(r, kind);
    r.close(')');
    c = Context::module(kind);
}
