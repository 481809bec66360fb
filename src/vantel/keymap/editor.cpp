/*
 * Builds the rows of the key-binding editor and applies the user's edits to the saved key map.
 * build_listing merges current and factory bindings into rows, then filters and groups them;
 * Editor::listing caches the result until the query, the contexts, the armed place or the map's
 * generation changes. For an edit, a place is armed first and key then binds the next key press to
 * it. If that takes a chord from another action, a notice keeps the map from before the edit, and
 * give_back restores it.
 */
#include "vantel/keymap/editor.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "vantel/keymap/defaults.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::keymap::editor {

namespace {

using action::Category;
using action::Tag;

// The context is hashed through IndexKeyHash with an empty chord, so the chord part is the same
// for every place and only action and context tell places apart.
struct PlaceHash {
    std::size_t operator()(const Place& p) const noexcept {
        return std::hash<Action>{}(p.action) * 31 + IndexKeyHash{}(IndexKey{p.context, Chord{}});
    }
};
using ChordsByPlace = std::unordered_map<Place, std::vector<Chord>, PlaceHash>;

// Chords of one place keep the order of the binding list, which is the order a row shows them in.
ChordsByPlace chords_by_place(const std::vector<Binding>& bindings) {
    ChordsByPlace out;
    for (const Binding& b : bindings) out[Place{b.action, b.context}].push_back(b.chord);
    return out;
}

// Two sets compare with Chord's own equality, not with the comparator, so the chords must be made
// canonical before they are inserted. Order and repeats in the input then make no difference.
std::set<Chord, bool (*)(const Chord&, const Chord&)> canonical_set(const std::vector<Chord>& chords) {
    // Ordered by the hash value's inputs; only equality of the sets matters here.
    auto less = [](const Chord& a, const Chord& b) {
        auto key = [](const Chord& c) {
            const Chord k = c.canonical();
            return std::tuple(k.key.kind, k.key.code, k.key.ch, k.mods.shift, k.mods.ctrl, k.mods.alt,
                              k.mods.super_key);
        };
        return key(a) < key(b);
    };
    std::set<Chord, bool (*)(const Chord&, const Chord&)> out(less);
    for (const Chord& c : chords) out.insert(c.canonical());
    return out;
}

// Actions of these tags differ only in their payload and have many bindings, so the listing folds
// each family into one summary row.
std::optional<Family> family_of(Tag tag) {
    switch (tag) {
        case Tag::NoteEnter: return Family::Note;
        case Tag::HexDigit: return Family::Hex;
        case Tag::FxCommand: return Family::Effect;
        case Tag::EditStepSet: return Family::EditStep;
        default: return std::nullopt;
    }
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The one code point of a text that holds exactly one.
std::optional<char32_t> single_code_point(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length, which must equal the whole text's size; "Esc" starts with a
    // one-byte lead but has three bytes, so it gives nothing. The text is taken to be valid UTF-8.
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() != len) return std::nullopt;
    if (len == 1) return lead;
    // The shift leaves just the lead byte's payload bits: for two bytes 0xFF >> 3 is 0x1F, so 0xC3
    // 0xA9 gives 3, then (3 << 6) | 0x29, which is U+00E9.
    char32_t c = lead & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

// Names the lowest and highest white key with low <= semitone < high, or gives an empty text if
// there is none. With the factory notes, 0 to 12 gives Z-M and 12 to 255 gives Q-P.
std::string piano_range(const std::vector<std::pair<Chord, unsigned>>& notes, unsigned low, unsigned high) {
    std::vector<std::pair<Chord, unsigned>> white;
    for (const auto& n : notes) {
        const unsigned m = n.second % 12;
        const bool is_white = m == 0 || m == 2 || m == 4 || m == 5 || m == 7 || m == 9 || m == 11;
        if (n.second >= low && n.second < high && is_white) white.push_back(n);
    }
    if (white.empty()) return {};
    // A stable sort lets binding order decide between keys of the same semitone: the first bound
    // names the low end, the last bound the high end.
    std::stable_sort(white.begin(), white.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string first = chord::key_label(white.front().first.key);
    const std::string last = chord::key_label(white.back().first.key);
    return first == last ? first : first + "-" + last;
}

}  // namespace

std::string_view family_label(Family family) noexcept {
    switch (family) {
        case Family::Note: return "Enter note (piano rows)";
        case Family::Hex: return "Enter hex digit";
        case Family::Effect: return "Enter effect command";
        case Family::EditStep: break;
    }
    return "Set edit step";
}

std::string label(const Action& action) {
    std::string text = action.label();
    constexpr std::string_view prefix = "Tracker: ";
    // The comparison relies on the order of Tag: the prefix is cut only from TrackerToggleWrite
    // onwards, and an earlier tag keeps its label whole.
    if (action.tag() >= Tag::TrackerToggleWrite && text.starts_with(prefix)) {
        text.erase(0, prefix.size());
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// Condenses the keys of a family into one short text, empty if none is bound. The factory bindings
// give "Z-M / Q-P" for notes, "0-9 A-F" for hex digits and "Ctrl+0-9" for the edit step.
std::string summary(Family family, const std::vector<Binding>& bindings) {
    auto in_family = [&](const Binding& b) { return family_of(b.action.tag()) == family; };
    if (family == Family::Note) {
        std::vector<std::pair<Chord, unsigned>> notes;
        for (const Binding& b : bindings)
            if (in_family(b)) notes.emplace_back(b.chord, b.action.number());
        std::string out;
        for (const std::string& range : {piano_range(notes, 0, 12), piano_range(notes, 12, 255)}) {
            if (range.empty()) continue;
            if (!out.empty()) out += " / ";
            out += range;
        }
        return out;
    }
    std::vector<char32_t> chars;
    std::vector<std::string> others;
    // Points into bindings. The modifiers of this first binding are written before the whole text,
    // whatever the later ones hold.
    const Chord* first = nullptr;
    for (const Binding& b : bindings) {
        if (!in_family(b)) continue;
        if (!first) first = &b.chord;
        std::string key = chord::key_label(b.chord.key);
        if (auto c = single_code_point(key))
            chars.push_back(*c);
        else if (std::find(others.begin(), others.end(), key) == others.end())
            others.push_back(std::move(key));
    }
    if (!first) return {};
    std::sort(chars.begin(), chars.end());
    // unique drops only neighbours, hence the sort. Repeats are normal: 'a' and 'A' are both
    // labelled A, and a digit may be bound by character and by position.
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    std::vector<std::string> items;
    for (std::size_t i = 0; i < chars.size();) {
        std::size_t j = i;
        while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) ++j;
        // A run needs at least three characters to become a range: 1 2 3 gives "1-3", but 1 2
        // stays "1 2".
        if (j - i >= 2) {
            items.push_back(chord::utf8(chars[i]) + "-" + chord::utf8(chars[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k) items.push_back(chord::utf8(chars[k]));
        }
        i = j + 1;
    }
    for (std::string& o : others) items.push_back(std::move(o));
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : " ") + item;
    if (first->mods.any()) return chord::to_text(first->mods) + "+" + joined;
    return joined;
}

// Works in steps that depend on their order: make all rows, take the totals and the context list
// from them, then filter, and last move the kept rows into their categories.
Listing build_listing(const KeyMap& map, const Basis& basis) {
    const std::vector<Binding> defaults = defaults::default_bindings();
    const std::vector<Binding>& current = map.bindings();

    // Factory bindings count too, so an action whose chord was removed or taken keeps its row in
    // the factory context and can be bound again.
    std::unordered_map<Action, std::set<Context>> contexts_of;
    for (const auto* list : {&current, &defaults})
        for (const Binding& b : *list) contexts_of[b.action].insert(b.context);
    const ChordsByPlace now = chords_by_place(current);
    const ChordsByPlace factory = chords_by_place(defaults);

    std::vector<Row> rows;
    auto place_rows = [&](const Action& action) {
        auto it = contexts_of.find(action);
        // An action bound in neither list still gets one row, under Global.
        const std::set<Context> contexts = it != contexts_of.end() ? it->second : std::set<Context>{context::Global};
        for (const Context& c : contexts) {
            const Place place{action, c};
            auto n = now.find(place);
            auto f = factory.find(place);
            std::vector<Chord> chords = n != now.end() ? n->second : std::vector<Chord>{};
            // Comparing canonical sets means that rebinding the same chords in another order still
            // counts as the default.
            const bool at_default =
                canonical_set(chords) == canonical_set(f != factory.end() ? f->second : std::vector<Chord>{});
            // The context is shown where the label alone is ambiguous: ToggleClocks has factory
            // chords under both Global and TrackerWrite, so it gets two tagged rows.
            const bool tagged = contexts.size() >= 2 || c.is_module();
            rows.push_back(Row{label(action),
                               Chords{std::move(chords), place, at_default},
                               tagged ? std::optional<Context>(c) : std::nullopt,
                               action.category(),
                               {c}});
        }
    };

    for (std::size_t i = 0; i < action::tag_count; ++i) {
        const auto tag = static_cast<Tag>(i);
        // Spawn rows depend on the module kind, so they are made after this loop, one for each
        // bound kind.
        if (tag == Tag::SpawnModule) continue;
        if (tag == Tag::CursorJumpQuarter) {
            for (std::uint8_t q = 0; q < 4; ++q) place_rows(Action::cursor_jump_quarter(q));
        } else if (auto family = family_of(tag)) {
            // The row gathers the contexts of every member of the family, so that the context
            // filter finds it through any of them.
            std::set<Context> contexts;
            for (const auto& [action, set] : contexts_of)
                if (family_of(action.tag()) == family) contexts.insert(set.begin(), set.end());
            rows.push_back(Row{std::string(family_label(*family)), Summary{summary(*family, current), *family},
                               std::nullopt, Category::TrackerEdit, std::move(contexts)});
        } else {
            place_rows(Action(tag));
        }
    }

    std::vector<ModuleDiscriminants> kinds;
    for (const Binding& b : current)
        if (b.action.tag() == Tag::SpawnModule) kinds.push_back(b.action.kind());
    // An armed spawn action may have no binding yet; without this its row would be missing while
    // it waits for a key.
    if (basis.armed && basis.armed->action.tag() == Tag::SpawnModule) kinds.push_back(basis.armed->action.kind());
    std::stable_sort(kinds.begin(), kinds.end(), [](ModuleDiscriminants a, ModuleDiscriminants b) {
        return vantel_dsp::modules::name(a) < vantel_dsp::modules::name(b);
    });
    // Works because the sort by name has put equal kinds side by side.
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    for (ModuleDiscriminants k : kinds) place_rows(Action::spawn_module(k));
    rows.push_back(Row{"Spawn module...", SpawnNew{}, std::nullopt, Category::Spawning, {context::Global}});

    Listing listing;
    // The row that offers a new spawn binding is no action, so neither total nor shown counts it.
    listing.total = rows.size() - 1;
    for (ContextKind kind : ContextIter{}) listing.contexts.push_back(kind);
    std::vector<Context> modules;
    for (const Row& r : rows)
        for (const Context& c : r.contexts)
            if (c.is_module()) modules.push_back(c);
    // Module contexts follow the fixed kinds in label order. They may repeat across rows, so each
    // is added below only if not yet present.
    std::stable_sort(modules.begin(), modules.end(),
                     [](const Context& a, const Context& b) { return a.label() < b.label(); });
    for (const Context& c : modules)
        if (std::find(listing.contexts.begin(), listing.contexts.end(), c) == listing.contexts.end())
            listing.contexts.push_back(c);

    std::vector<std::string> words;
    {
        // The query and the searched text are lowered alike, ASCII letters only, so "ctrl+q" finds
        // a row with the chord Ctrl+Q.
        const std::string q = lower(basis.query);
        std::size_t i = 0;
        while (i < q.size()) {
            while (i < q.size() && std::isspace(static_cast<unsigned char>(q[i]))) ++i;
            std::size_t j = i;
            while (j < q.size() && !std::isspace(static_cast<unsigned char>(q[j]))) ++j;
            if (j > i) words.push_back(q.substr(i, j - i));
            i = j;
        }
    }
    auto keep = [&](const Row& r) {
        // The armed row passes every filter, so it cannot disappear while it waits for a key.
        if (const auto* c = std::get_if<Chords>(&r.line); c && basis.armed && c->place == *basis.armed) return true;
        if (!basis.contexts.empty() && std::none_of(r.contexts.begin(), r.contexts.end(),
                                                    [&](const Context& c) { return basis.contexts.contains(c); }))
            return false;
        if (words.empty()) return true;
        // Spaces between the parts keep a word from matching across the end of one and the start
        // of the next. Every word of the query must occur somewhere in this text, in any order.
        std::string hay = r.label;
        for (const Context& c : r.contexts) hay += " " + c.label();
        if (const auto* s = std::get_if<Summary>(&r.line)) hay += " " + s->summary;
        if (const auto* c = std::get_if<Chords>(&r.line))
            for (const Chord& chord : c->chords) hay += " " + chord.label();
        hay = lower(std::move(hay));
        return std::all_of(words.begin(), words.end(),
                           [&](const std::string& w) { return hay.find(w) != std::string::npos; });
    };

    std::map<Category, std::vector<Row>> by_category;
    for (Row& r : rows) {
        if (!keep(r)) continue;
        if (!std::holds_alternative<SpawnNew>(r.line)) ++listing.shown;
        // The rows are moved from here on, so nothing below may read rows again. The map keeps the
        // categories in the order of their enum.
        by_category[r.category].push_back(std::move(r));
    }
    for (auto& [category, kept] : by_category) {
        // A category left with just the add row is dropped, so a search that finds no spawn action
        // shows no nearly empty group.
        const bool only_add = std::all_of(kept.begin(), kept.end(),
                                          [](const Row& r) { return std::holds_alternative<SpawnNew>(r.line); });
        if (!only_add) listing.listed.push_back(Listed{category, std::move(kept)});
    }
    return listing;
}

// Returns whether the text changed, so a caller can tell an edit from a repeat.
bool Editor::set_query(std::string text) {
    if (text == query_) return false;
    query_ = std::move(text);
    return true;
}

void Editor::toggle_context(const Context& context) {
    // erase returns 0 if the context was not picked, and only then is it inserted.
    if (!contexts_.erase(context)) contexts_.insert(context);
}

// Must run after the edit, since it records the generation the edit produced. An edit that takes
// nothing clears the previous notice; if several chords were taken, the notice names just the
// first action.
void Editor::take_notice(std::vector<Steal> steals, KeyMap before, const Place& place, const KeyMap& after) {
    if (steals.empty()) {
        notice_.reset();
        return;
    }
    notice_ = Notice{std::move(before), after.generation(), place, steals.front().action};
}

// Binds the pressed key to the armed place. A capital arrives as the character 'A' and is kept
// without Shift, Alt+Q becomes KeyQ with Alt, and a key without a character, such as F1, keeps all
// its modifiers.
void Editor::key(KeyCode code, std::optional<char32_t> character, chord::Mods mods, SavedMap& map) {
    VANTEL_ASSERT(armed_.has_value(), "only an armed editor takes a key");
    const Armed armed = *armed_;
    // Disarmed before anything else, so each press ends the wait. Escape only cancels and
    // therefore cannot be bound this way.
    armed_.reset();
    if (code == KeyCode::Escape) return;
    // A character chord carries no Shift (the character says it) and never Alt, which changes the
    // character on many layouts: with Alt the key's position is what the user means.
    const Chord chord = character && !mods.alt
                            ? Chord::character(*character, chord::Mods{false, mods.ctrl, false, mods.super_key})
                            : Chord::physical(code, mods);
    // Copied before the edit, because keys is changed in place and give_back needs the old
    // bindings.
    KeyMap before = map.value();
    KeyMap& keys = map.edit();
    // An armed chord is swapped for the new one; without one, the new chord joins those the place
    // already has.
    auto steals = armed.chord ? keys.replace(armed.place, *armed.chord, chord) : keys.bind(armed.place, chord);
    take_notice(std::move(steals), std::move(before), armed.place, keys);
}

void Editor::remove(const Place& place, const Chord& chord, SavedMap& map) {
    armed_.reset();
    map.edit().unbind(place, chord);
    // give_back puts back a whole map, so an older notice would also undo this removal; it is
    // dropped.
    notice_.reset();
}

// Factory chords may by now belong to other actions, so a reset can take chords and leave a notice
// just as key does.
void Editor::reset(const Place& place, SavedMap& map) {
    armed_.reset();
    KeyMap before = map.value();
    KeyMap& keys = map.edit();
    auto steals = keys.reset(place);
    take_notice(std::move(steals), std::move(before), place, keys);
}

void Editor::reset_all(SavedMap& map) {
    armed_.reset();
    notice_.reset();
    map.edit().replace_all(defaults::default_bindings());
}

// Restores every binding from before the edit, so the edit that took the chord is undone with it.
// Call it only while notice gives a non-null result for this map.
void Editor::give_back(SavedMap& map) {
    VANTEL_ASSERT(notice_.has_value(), "a chord is given back from its notice");
    Notice notice = std::move(*notice_);
    notice_.reset();
    VANTEL_ASSERT(notice.stands(map.value()), "a notice is given back only while it stands");
    map.edit().replace_all(notice.before.bindings());
}

// The pointer leads into the editor and is good only until the next call that changes or clears
// the notice.
const Notice* Editor::notice(const KeyMap& map) const {
    if (notice_ && notice_->stands(map)) return &*notice_;
    return nullptr;
}

// The map enters the basis as its generation, and the armed state as its place alone, because
// build_listing reads no more of it. A caller may keep the returned listing after the cache has
// moved on.
std::shared_ptr<const Listing> Editor::listing(const KeyMap& map) {
    Basis basis{query_, map.generation(), contexts_, armed_ ? std::optional<Place>(armed_->place) : std::nullopt};
    if (!cache_ || !(cache_->first == basis)) {
        // Built before the basis is moved into the cache, since build_listing still reads it.
        auto built = std::make_shared<const Listing>(build_listing(map, basis));
        cache_.emplace(std::move(basis), std::move(built));
    }
    VANTEL_ASSERT(cache_.has_value(), "worked out above");
    return cache_->second;
}

}  // namespace vantel::keymap::editor
