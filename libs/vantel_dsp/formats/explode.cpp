/*
 * Turns a parsed MOD song into the shared song model, and reads and writes patterns and order
 * slots in the text notation. The expansion converts cells first, then copies each row's song-flow
 * effect across the row, then walks the order list and interns the patterns it names. That order
 * matters: interning compares whole cells and moves the source patterns away, and the channel list
 * is gathered from the interned result. Hashing and comparison both treat a cell as its raw bytes,
 * so they hold only while NoteEvent has no padding. The codecs report a refusal at the offset
 * where the bad value starts.
 */
#include "vantel_dsp/formats/explode.hpp"

#include "vantel_dsp/formats/mod_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

namespace vantel_dsp::formats::explode {

// The product is taken in 32 unsigned bits, because two 16-bit values would otherwise multiply as
// signed int and could overflow. The largest case, 65535 x 65535 = 4294836225, still fits.
Pattern Pattern::empty(std::uint16_t rows, std::uint16_t channels) {
    Pattern p;
    p.num_rows = rows;
    p.num_channels = channels;
    p.cells.assign(static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(channels), NoteEvent{});
    return p;
}

// Must agree with same_pattern: whatever makes two patterns differ there may enter the hash, and
// nothing else may. Words are loaded in the machine's byte order, so the value is fit for lookup
// in memory but not for saving.
std::size_t PatternHash::operator()(const Pattern& p) const noexcept {
    // The cells go in as the eight-byte words of their bytes: FNV-1a's step over words instead
    // of bytes, since an import hashes every pattern of every track it cuts.
    static_assert(std::has_unique_object_representations_v<NoteEvent>, "a cell's bytes are its value");
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](std::uint64_t word) {
        h ^= word;
        h *= 0x100000001b3ull;
        // Multiplication carries bits upwards only, so without this fold the high bytes of a word
        // would not reach the low bits of the hash.
        h ^= h >> 29;
    };
    // The shape goes in first, so that a 2 x 4 and a 4 x 2 pattern with the same cells hash apart.
    // 64 rows of 4 channels give 64 << 16 | 4 = 4194308.
    mix(std::uint64_t{p.num_rows} << 16 | p.num_channels);
    const auto* bytes = reinterpret_cast<const unsigned char*>(p.cells.data());
    const std::size_t n = p.cells.size() * sizeof(NoteEvent);
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + k, 8);
        mix(word);
    }
    // A cell is nine bytes, so the total need not divide by eight: a single cell leaves one byte
    // over. The word starts at zero so that the bytes not copied are defined and equal patterns
    // hash equally.
    if (k < n) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + k, n - k);
        mix(word);
    }
    // An empty icon name mixes in nothing and hashes like an absent one; same_pattern still tells
    // the two apart.
    if (p.icon)
        for (char c : *p.icon) mix(static_cast<unsigned char>(c));
    return static_cast<std::size_t>(h);
}

// A pan of 0.25 gives 16 and 0.75 gives 48. The centre, 0.5, gives 32 as surround does, so the key
// alone cannot separate those two.
std::int16_t ChannelPan::key() const noexcept {
    if (is_surround()) return 32;
    const double scaled = std::round(static_cast<double>(std::get<Placed>(value).pan) * 64.0);
    // NaN would pass through the clamp, and converting it to an integer is undefined. Infinities
    // need no such test, since the clamp bounds them.
    if (std::isnan(scaled)) return 0;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// S3M and the formats other than MOD have a fixed answer; for MOD the reading is inferred from the
// values the whole song uses. With 0x10 and 0x70 the result is Half, with 0x10 and 0xF0 it is
// Full, and with nothing above 0x2F it is Ignored.
PanParam pan_param_for_song(TrackerFormat format, const std::vector<Pattern>& patterns) {
    if (format == TrackerFormat::S3M) return PanParam::Half;
    if (format != TrackerFormat::MOD) return PanParam::Full;
    bool any = false, low = false, high = false;
    unsigned largest = 0;
    for (const auto& p : patterns) {
        for (const auto& c : p.cells) {
            if (c.effect_cmd == EffectCode::SetPan) {
                const unsigned v = c.effect_val;
                any = true;
                largest = std::max(largest, v);
                if (v < 0x80) low = true;
                // Values from 0x80 to 0x8F, and 0xA4, count as neither low nor high: they raise
                // the largest value but do not rule out Half.
                if (v >= 0x90 && v != 0xA4) high = true;
            } else if (c.effect_cmd == EffectCode::Extended && (c.effect_val & 0xF0) == 0x80) {
                // The digit is scaled to the range of the full parameter, so 0x83 counts as 0x30
                // and is enough to avoid Ignored, while 0x82 counts as 0x20. Low and high stay
                // untouched, so a song with only these commands is never Half.
                any = true;
                largest = std::max(largest, (c.effect_val & 0x0Fu) * 16u);
            }
        }
    }
    if (!any) return PanParam::Full;
    if (largest < 0x30) return PanParam::Ignored;
    return low && !high ? PanParam::Half : PanParam::Full;
}

namespace {

// Equality as Pattern's own, with the cells compared as bytes (a cell has no padding).
bool same_pattern(const Pattern& a, const Pattern& b) noexcept {
    // The sizes are compared before the bytes, which keeps memcmp inside both arrays. Empty cell
    // lists skip the call because their data pointers may be null.
    return a.num_rows == b.num_rows && a.num_channels == b.num_channels && a.cells.size() == b.cells.size() &&
           (a.cells.empty() || std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(NoteEvent)) == 0) &&
           a.icon == b.icon;
}

}  // namespace

// Looks through the patterns with the same hash and compares each in full, since different
// patterns can share a hash. The argument is forwarded only when it is new: a duplicate returns
// earlier and leaves an rvalue argument unmoved.
template <class P>
std::uint16_t PatternInterner::add(P&& p) {
    const std::size_t hash = PatternHash{}(p);
    for (auto [it, end] = index_.equal_range(hash); it != end; ++it)
        if (same_pattern(patterns_[it->second], p)) return it->second;
    // Taken before the push, so the current size is the position the new pattern will get.
    const auto index = static_cast<std::uint16_t>(patterns_.size());
    index_.emplace(hash, index);
    patterns_.push_back(std::forward<P>(p));
    return index;
}

// Here P deduces to a const reference, so a new pattern is copied; the rvalue overload moves it
// instead.
std::uint16_t PatternInterner::intern(const Pattern& p) { return add(p); }
std::uint16_t PatternInterner::intern(Pattern&& p) { return add(std::move(p)); }

std::uint16_t SourceInterner::operator()(std::size_t index) {
    if (index >= source_.size()) vantel_core::fatal("an interned order names a source pattern");
    // In done_, -1 marks a source not yet interned; the wider signed type leaves room for it
    // beside every 16-bit index. Interning a source twice would read a pattern whose cells may
    // have been moved out, so repeats must take the stored index. The table is sized at
    // construction, so the source list must not grow afterwards.
    if (done_[index] < 0) done_[index] = interner_.intern(std::move(source_[index]));
    return static_cast<std::uint16_t>(done_[index]);
}

std::vector<std::uint8_t> collect_used_instruments(const std::vector<Pattern>& patterns, std::size_t channel) {
    std::array<bool, 256> used{};
    for (const auto& p : patterns) {
        // Without this test, at() would run past the end of the row and read a cell of the next
        // one, or past the last cell.
        if (p.num_channels <= channel) continue;
        for (std::size_t r = 0; r < p.num_rows; ++r) used[p.at(r, channel).instrument] = true;
    }
    std::vector<std::uint8_t> out;
    // Starts at 1 because instrument 0 means that the cell names none. Walking the table upwards
    // gives the ascending order without a sort.
    for (std::size_t i = 1; i < used.size(); ++i)
        if (used[i]) out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

std::string channel_name(std::size_t channel) { return "Ch " + std::to_string(channel + 1); }

namespace {

NoteEvent mod_cell_with_note(const mod_parser::ModCell& cell, std::uint8_t note) {
    NoteEvent e;
    e.note = note;
    e.instrument = cell.sample;
    const auto code = effect::from_mod_index(cell.effect);
    if (!code) vantel_core::fatal("MOD effect column is four bits wide");
    // A MOD cell with no effect holds effect 0 with parameter 0, which would otherwise read as an
    // arpeggio. An arpeggio with a nonzero parameter keeps its code.
    e.effect_cmd = *code == EffectCode::Arpeggio && cell.param == 0 ? EffectCode::None : *code;
    e.effect_val = cell.param;
    return e;
}

// The notes of the twelve-bit periods a MOD cell holds, each looked up once: a song has a few
// dozen distinct periods across thousands of cells.
class PeriodNotes {
public:
    PeriodNotes() { notes_.fill(unknown); }
    std::uint8_t operator()(std::uint16_t period) {
        // Periods beyond twelve bits fall outside the table and are converted directly, without
        // being remembered.
        if (period >= notes_.size()) return types::period_to_note(period).value_or(0);
        std::uint8_t& n = notes_[period];
        // A period with no note is stored as 0, which differs from the unknown mark, so failed
        // lookups are remembered too.
        if (n == unknown) n = types::period_to_note(period).value_or(0);
        return n;
    }

private:
    static constexpr std::uint8_t unknown = 0xFF;  // no period maps to it: notes stop at 119
    std::array<std::uint8_t, 4096> notes_;
};

}  // namespace

// Converts one cell without the period table; explode_mod gets the same notes through PeriodNotes.
NoteEvent mod_cell_to_note_event(const mod_parser::ModCell& cell) {
    return mod_cell_with_note(cell, types::period_to_note(cell.period).value_or(0));
}

// Each group of four channels is placed left, right, right, left, so channel 4 starts again at
// 0.25.
ChannelPan mod_default_panning(std::size_t channel) {
    const std::size_t m = channel % 4;
    return {ChannelPan::Placed{m == 0 || m == 3 ? 0.25f : 0.75f}};
}

namespace {

// The MOD row pass: the rightmost song-flow effect of each row rides in every cell of it.
void fill_global_column(Pattern& p) {
    for (std::size_t r = 0; r < p.num_rows; ++r) {
        // Scans from the right and stops at the first match. With SetSpeed in channel 0 and
        // PatternBreak in channel 2, every cell of the row gets the PatternBreak, while the
        // SetSpeed remains in its own cell's effect column. Rows without such an effect keep None.
        for (std::size_t c = p.num_channels; c-- > 0;) {
            const NoteEvent& e = p.at(r, c);
            if (e.effect_cmd != EffectCode::PositionJump && e.effect_cmd != EffectCode::PatternBreak &&
                e.effect_cmd != EffectCode::SetSpeed)
                continue;
            const EffectCode code = e.effect_cmd;
            const std::uint8_t value = e.effect_val;
            for (std::size_t k = 0; k < p.num_channels; ++k) {
                p.at(r, k).global_cmd = code;
                p.at(r, k).global_val = value;
            }
            break;
        }
    }
}

}  // namespace

void finish_channels(ParsedSong& song, std::size_t count, const std::function<ChannelPan(std::size_t)>& pan,
                     const std::function<float(std::size_t)>& volume) {
    // The song's patterns must already be in place, because each channel's instruments are
    // collected from them. Both callbacks receive the zero-based channel index.
    song.channels.clear();
    for (std::size_t i = 0; i < count; ++i)
        song.channels.push_back(
            ParsedChannel{channel_name(i), collect_used_instruments(song.patterns, i), pan(i), volume(i)});
}

ParsedSong explode_mod(const mod_parser::RawModFile& file) {
    const std::uint16_t channels = file.channel_count;
    std::vector<Pattern> converted;
    converted.reserve(file.patterns.size());
    PeriodNotes notes;
    for (const auto& mp : file.patterns) {
        Pattern p = Pattern::empty(static_cast<std::uint16_t>(mod_parser::mod_rows), channels);
        // Rows or channels absent from the source stay as empty cells, and any beyond the
        // pattern's size are dropped, so every converted pattern is whole.
        for (std::size_t r = 0; r < mp.row_count() && r < mod_parser::mod_rows; ++r) {
            const auto row = mp.row(r);
            for (std::size_t c = 0; c < row.size() && c < channels; ++c)
                p.at(r, c) = mod_cell_with_note(row[c], notes(row[c].period));
        }
        // Must come before interning, since the copied effect is part of the bytes by which
        // patterns are compared.
        fill_global_column(p);
        converted.push_back(std::move(p));
    }
    ParsedSong song;
    PatternInterner interner;
    // Holds references to both objects and sizes its table from the converted list, so it is made
    // only once that list is complete.
    SourceInterner by_source(converted, interner);
    // A song length above the 128-entry table reads as the whole table.
    const std::size_t length = std::min<std::size_t>(file.song_length, file.orders.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t index = file.orders[i];
        // Patterns are renumbered by first use: orders 5, 2, 5 become slots 0, 1, 0 if the two
        // differ in content. An entry naming no pattern becomes an empty slot rather than being
        // skipped, so later entries keep their positions. Patterns that no order names do not
        // enter the song.
        song.orders.push_back(index < converted.size() ? OrderSlot::to(by_source(index)) : OrderSlot::empty());
    }
    song.patterns = std::move(interner).take();
    finish_channels(song, channels, mod_default_panning, [](std::size_t) { return 1.0f; });
    song.name = file.title;
    song.tempo = 125.0f;
    song.speed = 6;
    song.restart = file.restart;
    song.rules = SongRules::of(TrackerFormat::MOD);
    // The file's own exceptions are applied after the format's rules, because assigning those
    // replaces the whole set.
    if (file.stretches_row_delay) song.rules.row_delay = types::RowDelay::Stretches;
    if (file.ignores_bare_instrument) song.rules.bare_instrument = types::BareInstrument::Ignored;
    return song;
}

}  // namespace vantel_dsp::formats::explode

namespace vantel_core::notation {

using vantel_dsp::formats::explode::order_slot_expectation;
using vantel_dsp::formats::explode::OrderSlot;
using vantel_dsp::formats::explode::Pattern;
using vantel_dsp::formats::explode::SlotRef;

void Codec<Pattern>::write(Writer& w, const Pattern& p) { detail::write_fields(w, p); }

void Codec<Pattern>::read(Reader& r, Pattern& p) {
    r.skip_space();
    // Kept so that a wrong cell count is reported at the start of the pattern and not at its end,
    // where the reader stands by then.
    const std::size_t start = r.offset();
    detail::read_record(r, p);
    if (!p.is_whole())
        r.fail_at(start, "a pattern of " + std::to_string(p.num_rows) + " rows and " + std::to_string(p.num_channels) +
                             " channels holds " + std::to_string(p.cells.size()) + " cells where it needs " +
                             std::to_string(p.cell_count()));
}

void Codec<std::vector<Pattern>>::write(Writer& w, const std::vector<Pattern>& ps) {
    w.begin_list();
    for (const auto& p : ps) {
        w.item();
        write_value(w, p);
    }
    w.end_list();
}

void Codec<std::vector<Pattern>>::read(Reader& r, std::vector<Pattern>& ps) {
    ps.clear();
    r.open('[', "to open a list");
    for (bool first = true; r.next_member(']', first); first = false) {
        // A fresh pattern for each item, so nothing read for one carries over into the next.
        Pattern p;
        try {
            read_value(r, p);
        } catch (ReadFailure& failure) {
            // The list's size is the zero-based number of the failing pattern, as only finished
            // ones have been added. Catching by reference and rethrowing keeps the rest of the
            // failure as it was.
            failure.message = "pattern " + std::to_string(ps.size()) + ": " + failure.message;
            throw;
        }
        ps.push_back(std::move(p));
    }
    r.close(']');
}

void Codec<OrderSlot>::write(Writer& w, const OrderSlot& s) { write_value(w, s.ref); }

namespace {

// Does not return, which the switch in the slot reader relies on: its refusing cases have no
// break.
[[noreturn]] void refuse(Reader& r, std::size_t at, const std::string& what) {
    r.fail_at(at, what + ", expected " + std::string(order_slot_expectation));
}

bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The number token at `at`: its text up to the next character that cannot be part of a number.
std::string_view number_token(std::string_view text, std::size_t at) {
    // A sign counts only at the front, so 1e-5 yields the token 1e, which is still enough to
    // recognise a float.
    std::size_t end = at;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    while (end < text.size() && (ident_char(text[end]) || text[end] == '.')) ++end;
    return text.substr(at, end - at);
}

bool is_float_token(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    if (t == "inf" || t == "NaN") return true;
    if (t.find('.') != std::string_view::npos) return true;
    // In a number with a radix prefix, e can be a digit: 0x1e is an integer, while 1e5 is a float.
    const bool radix = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b');
    return !radix && (t.find('e') != std::string_view::npos || t.find('E') != std::string_view::npos);
}

// The shape of a parenthesised group that is not a slot: fields make it a map, values a sequence.
std::string group_kind(Reader& r) {
    const std::size_t at = r.offset();
    const int depth = r.depth();
    r.open('(', "to open a group");
    const bool named = r.named_fields_follow();
    // Only looks ahead: the position and nesting depth saved above are restored, so the reader
    // stands at the parenthesis again.
    r.rewind(at, depth);
    return named ? "invalid type: map" : "invalid type: sequence";
}

}  // namespace

// Accepts Some(...), a bare number, () or a bare name, and refuses the rest with a message naming
// the kind found. The slot is assigned only after its text has been read in full, so a refusal
// leaves it unchanged.
void Codec<OrderSlot>::read(Reader& r, OrderSlot& s) {
    const Peek peek = r.peek();
    const std::size_t at = r.offset();
    const std::string_view text = r.text();
    switch (peek) {
        case Peek::Ident: {
            const std::string_view id = r.peek_ident();
            // These are spelled like names, and would otherwise pass as an empty slot under the
            // rule for bare names below.
            if (id == "true" || id == "false") refuse(r, at, "invalid type: boolean `" + std::string(id) + "`");
            if (id == "Some") {
                r.ident("Some");
                SlotRef ref;
                r.open('(', "after `Some`");
                read_value(r, ref);
                r.eat(',');
                r.close(')');
                s.ref = ref;
                return;
            }
            if (id == "inf" || id == "NaN") refuse(r, at, "invalid type: floating point `" + std::string(id) + "`");
            r.ident("a name");
            // A name followed by a group carries data that an empty slot would silently lose, so
            // it is refused, with the position of the name.
            if (r.peek() == Peek::Paren) refuse(r, at, group_kind(r));
            // Any other bare name (None among them) stands for an empty slot.
            s.ref.reset();
            return;
        }
        case Peek::Paren:
            // Only the two characters side by side count as a unit value; with a space between
            // them the group is refused.
            if (at + 1 < text.size() && text[at + 1] == ')') {
                r.open('(', "to open a unit value");
                r.close(')');
                s.ref.reset();
                return;
            }
            refuse(r, at, group_kind(r));
        case Peek::Bracket: refuse(r, at, "invalid type: sequence");
        case Peek::Brace: refuse(r, at, "invalid type: map");
        case Peek::String: refuse(r, at, "invalid type: string");
        case Peek::Char: refuse(r, at, "invalid type: character");
        case Peek::Number: {
            const std::string_view token = number_token(text, at);
            if (is_float_token(token)) refuse(r, at, "invalid type: floating point `" + std::string(token) + "`");
            std::int64_t n = 0;
            try {
                // Reads over the full 64-bit range so that a number such as 70000 gets this
                // codec's own message below. A number the reader itself rejects is reported by its
                // text instead.
                n = r.read_int(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
            } catch (const ReadFailure&) {
                refuse(r, at, "invalid value: the number `" + std::string(token) + "`");
            }
            if (n < 0 || n > 65535) refuse(r, at, "invalid value: the number " + std::to_string(n));
            // A bare index carries no mute flag, so 7 reads as pattern 7, not muted.
            s.ref = SlotRef{static_cast<std::uint16_t>(n), false};
            return;
        }
        case Peek::End:
        case Peek::Other: break;
    }
    refuse(r, at, "unexpected character " + r.found());
}

}  // namespace vantel_core::notation
