#pragma once
// The model behind the key binding views: the filter (query and contexts), the row or chord that
// waits for a key, the notice of a chord taken from another action, and the listing of every
// action by category with the parameterised families folded into one summary row each.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "vantel/files/saved.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/rebind/notice.hpp"

namespace vantel::keymap::editor {

using Notice = rebind::Notice<KeyMap, Place, Action>;

struct Armed {
    Place place;
    std::optional<Chord> chord;  // none: the next key adds a chord
    bool operator==(const Armed&) const = default;
};

enum class Family : std::uint8_t { Note, Hex, Effect, EditStep };
std::string_view family_label(Family family) noexcept;

struct Chords {
    std::vector<Chord> chords;
    Place place;
    bool at_default = false;
    bool operator==(const Chords&) const = default;
};
struct Summary {
    std::string summary;
    Family family;
    bool operator==(const Summary&) const = default;
};
struct SpawnNew {
    bool operator==(const SpawnNew&) const = default;
};
using Line = std::variant<Chords, Summary, SpawnNew>;

struct Row {
    std::string label;
    Line line;
    std::optional<Context> shown_context;
    action::Category category = action::Category::App;
    std::set<Context> contexts;  // what the context filter matches
};

struct Listed {
    action::Category category;
    std::vector<Row> rows;
};

struct Listing {
    std::vector<Listed> listed;
    std::vector<Context> contexts;  // the chips
    std::size_t shown = 0;
    std::size_t total = 0;
};

struct Basis {
    std::string query;
    std::uint64_t generation = 0;
    std::set<Context> contexts;
    std::optional<Place> armed;
    bool operator==(const Basis&) const = default;
};

// The row label: the action's label, a leading "Tracker: " dropped from the tracker actions.
std::string label(const Action& action);
// The summary of a family's bindings: "Z-M / Q-P", "0-9 A-F", "Ctrl+0-9".
std::string summary(Family family, const std::vector<Binding>& bindings);

class Editor {
public:
    using SavedMap = saved::Saved<KeyMap>;

    bool set_query(std::string text);
    const std::string& query() const noexcept { return query_; }
    void toggle_context(const Context& context);
    const std::set<Context>& contexts() const noexcept { return contexts_; }

    void arm(Place place, std::optional<Chord> chord = std::nullopt) { armed_ = Armed{std::move(place), chord}; }
    void disarm() { armed_.reset(); }
    const std::optional<Armed>& armed() const noexcept { return armed_; }

    // The next key press while armed; the caller passes no lone modifier keys and no repeats.
    void key(KeyCode code, std::optional<char32_t> character, chord::Mods mods, SavedMap& map);
    void remove(const Place& place, const Chord& chord, SavedMap& map);
    void reset(const Place& place, SavedMap& map);
    void reset_all(SavedMap& map);
    void give_back(SavedMap& map);

    // The notice while it stands.
    const Notice* notice(const KeyMap& map) const;
    std::shared_ptr<const Listing> listing(const KeyMap& map);

private:
    void take_notice(std::vector<Steal> steals, KeyMap before, const Place& place, const KeyMap& after);

    std::string query_;
    std::optional<Notice> notice_;
    std::optional<std::pair<Basis, std::shared_ptr<const Listing>>> cache_;
    std::optional<Armed> armed_;
    std::set<Context> contexts_;
};

// Builds a listing afresh (the editor caches it by its basis).
Listing build_listing(const KeyMap& map, const Basis& basis);

}  // namespace vantel::keymap::editor
