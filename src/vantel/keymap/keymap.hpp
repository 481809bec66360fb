#pragma once
// The key map: an ordered list of bindings (chord, action, context) and the index built from it.
// The list is never patched for lookup: every edit rewrites it through `assign`, rebuilds the
// whole index and advances the generation, which notices and cached listings compare.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantel/keymap/action.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel_dsp/module/enum_iter.hpp"

namespace vantel::keymap {

using action::Action;
using chord::Chord;
using input::KeyCode;
using vantel_dsp::modules::ModuleDiscriminants;

enum class ContextKind : std::uint8_t {
    Global,
    ArrangementReadOnly,
    ArrangementWrite,
    TrackerReadOnly,
    TrackerWrite,
    TrackerWriteNote,
    TrackerWriteValue,
    TrackerWriteFx,
    Module,
};
inline constexpr std::size_t plain_context_count = 8;

// Where a binding applies: one of eight plain contexts, or the panel of one module kind.
class Context {
public:
    constexpr Context(ContextKind kind = ContextKind::Global) noexcept : kind_(kind) {}
    static constexpr Context module(ModuleDiscriminants kind) noexcept {
        Context c(ContextKind::Module);
        c.module_ = kind;
        return c;
    }

    constexpr ContextKind kind() const noexcept { return kind_; }
    constexpr bool is_module() const noexcept { return kind_ == ContextKind::Module; }
    // Only for a module context.
    ModuleDiscriminants module_kind() const;

    // "Global", "Tracker write", ..., "VCA module".
    std::string label() const;
    // `Global`, `Module(Roller)`: the saved form, also shown in log lines.
    std::string text() const;

    // Declaration order; module contexts last, among themselves in kind order.
    constexpr auto operator<=>(const Context&) const = default;

private:
    ContextKind kind_;
    // Arranger for every plain context, so that plain equality and order hold.
    ModuleDiscriminants module_ = ModuleDiscriminants{};
};

namespace context {
inline constexpr Context Global{ContextKind::Global};
inline constexpr Context ArrangementReadOnly{ContextKind::ArrangementReadOnly};
inline constexpr Context ArrangementWrite{ContextKind::ArrangementWrite};
inline constexpr Context TrackerReadOnly{ContextKind::TrackerReadOnly};
inline constexpr Context TrackerWrite{ContextKind::TrackerWrite};
inline constexpr Context TrackerWriteNote{ContextKind::TrackerWriteNote};
inline constexpr Context TrackerWriteValue{ContextKind::TrackerWriteValue};
inline constexpr Context TrackerWriteFx{ContextKind::TrackerWriteFx};
}  // namespace context

// The eight plain contexts in declaration order; never a module context.
using ContextIter = vantel_dsp::module::EnumIter<ContextKind, plain_context_count>;

struct Binding {
    Chord chord;
    Action action = action::Tag::ShowHelp;
    Context context;

    bool operator==(const Binding&) const = default;

    template <class V>
    void fields(V& v) {
        v.required("chord", chord);
        v.required("action", action);
        v.required("context", context);
    }
};

// An action in a context: the unit whose chords are assigned, reset and listed.
struct Place {
    Action action = action::Tag::ShowHelp;
    Context context;

    bool holds(const Binding& b) const noexcept { return b.action == action && b.context == context; }
    bool operator==(const Place&) const = default;
};

// A binding taken from another action because its chord was assigned elsewhere.
using Steal = Binding;

struct Conflict {
    Chord chord;
    Context context;
    Action kept = action::Tag::ShowHelp;
    Action ignored = action::Tag::ShowHelp;
    bool operator==(const Conflict&) const = default;
};

struct IndexKey {
    Context context;
    Chord chord;  // canonical
    bool operator==(const IndexKey&) const = default;
};
struct IndexKeyHash {
    std::size_t operator()(const IndexKey& k) const noexcept {
        const std::size_t c = static_cast<std::size_t>(k.context.kind()) << 8 |
                              (k.context.is_module() ? static_cast<std::size_t>(k.context.module_kind()) : 0);
        return std::hash<Chord>{}(k.chord) * 31 + c;
    }
};
using Index = std::unordered_map<IndexKey, Action, IndexKeyHash>;

std::pair<Index, std::vector<Conflict>> build_index(const std::vector<Binding>& bindings);

// One key press as the window forms it: the character chord (when the press produced exactly one
// character; Shift clear) and the physical chord (when the key has a code).
struct KeyPress {
    std::optional<Chord> character;
    std::optional<Chord> physical;

    // The physical chord with all four modifiers and, when the press typed a character, the
    // character chord without Shift (the character already carries it).
    static KeyPress of(input::KeyCode code, std::optional<char32_t> character, chord::Mods mods);
};

class KeyMap {
public:
    KeyMap() = default;
    // Generation 0; conflicts dropped (the loader builds the index itself to log them).
    explicit KeyMap(std::vector<Binding> bindings);
    KeyMap(std::vector<Binding> bindings, Index index);

    const std::vector<Binding>& bindings() const noexcept { return bindings_; }
    const Index& index() const noexcept { return index_; }
    std::uint64_t generation() const noexcept { return generation_; }

    // Contexts most specific first; in each, the character chord before the physical one.
    std::optional<Action> resolve(std::span<const Context> contexts, const KeyPress& press) const;

    // Sets the chords of a place; answers the bindings taken from other actions of its context.
    std::vector<Steal> assign(const Place& place, const std::vector<Chord>& chords);
    std::vector<Steal> bind(const Place& place, const Chord& chord);
    std::vector<Steal> replace(const Place& place, const Chord& old_chord, const Chord& new_chord);
    void unbind(const Place& place, const Chord& chord);
    // The place's default chords, in default order.
    std::vector<Steal> reset(const Place& place);
    // Replaces the whole list (reset-all, give back): index rebuilt, generation + 1.
    void replace_all(std::vector<Binding> bindings);

    std::vector<Chord> chords_in(const Place& place) const;
    std::vector<Chord> chords_of(const Action& action) const;
    std::optional<std::string> chord_label(const Action& action) const;
    // The MIDI note a bare key enters in a note column, for sounding it while no tracker is written.
    std::optional<std::uint8_t> preview_note(KeyCode code) const;
    bool is_all_default() const;
    bool key_binds_action(KeyCode code, std::optional<char32_t> character,
                          const std::function<bool(const Action&)>& predicate) const;

private:
    std::vector<Binding> bindings_;
    Index index_;
    std::uint64_t generation_ = 0;
};

}  // namespace vantel::keymap

template <>
struct vantel_core::notation::Codec<vantel::keymap::Context> {
    static void write(Writer& w, const vantel::keymap::Context& c);
    static void read(Reader& r, vantel::keymap::Context& c);
};
