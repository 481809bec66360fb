#pragma once
// The song model every tracker format is expanded into: patterns of note events, an order list
// of slots naming patterns, the source channels, and the expansion of each format's parsed file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/formats/effect.hpp"
#include "vantel_dsp/formats/types.hpp"

namespace vantel_dsp::formats::mod_parser {
struct RawModFile;
struct ModCell;
}  // namespace vantel_dsp::formats::mod_parser
namespace vantel_dsp::formats::s3m_parser {
struct RawS3mFile;
struct S3mCell;
}  // namespace vantel_dsp::formats::s3m_parser
namespace vantel_dsp::formats::xm_parser {
struct RawXmFile;
struct XmCell;
}  // namespace vantel_dsp::formats::xm_parser
namespace vantel_dsp::formats::it_parser {
struct RawItFile;
struct ItCell;
}  // namespace vantel_dsp::formats::it_parser

namespace vantel_dsp::formats::explode {

using effect::EffectCode;
using effect::VolCmd;
using types::SongRules;
using types::TrackerFormat;

inline constexpr std::uint8_t note_fade = 253;
inline constexpr std::uint8_t note_cut = 254;
inline constexpr std::uint8_t note_off = 255;
inline constexpr std::uint8_t no_volume = 255;

struct NoteEvent {
    std::uint8_t note = 0;  // 0 none, 1..119 notes (48 = C-4), 253 fade, 254 cut, 255 off
    std::uint8_t instrument = 0;
    std::uint8_t volume = no_volume;
    VolCmd vol_cmd = VolCmd::None;
    std::uint8_t vol_val = 0;
    EffectCode effect_cmd = EffectCode::None;
    std::uint8_t effect_val = 0;
    // A song-flow effect of the whole row, held in every cell of it (the MOD expansion's).
    EffectCode global_cmd = EffectCode::None;
    std::uint8_t global_val = 0;

    // The bytes at once: every walk asks it of every cell.
    bool is_empty() const noexcept;
    template <class V>
    void fields(V& v) {
        v.required("note", note);
        v.required("instrument", instrument);
        v.required("volume", volume);
        v.required("vol_cmd", vol_cmd);
        v.required("vol_val", vol_val);
        v.required("effect_cmd", effect_cmd);
        v.required("effect_val", effect_val);
        v.required("global_cmd", global_cmd);
        v.required("global_val", global_val);
    }
    bool operator==(const NoteEvent&) const = default;
};
static_assert(std::has_unique_object_representations_v<NoteEvent>, "a cell's bytes are its value");
inline bool NoteEvent::is_empty() const noexcept {
    static constexpr NoteEvent none{};
    return std::memcmp(this, &none, sizeof none) == 0;
}

struct Pattern {
    std::vector<NoteEvent> cells;  // row-major: row r, channel c at r x num_channels + c
    // The icon's saved name: kept and written back as it came until the icon set exists.
    std::optional<std::string> icon;
    std::uint16_t num_rows = 0;
    std::uint16_t num_channels = 0;

    static Pattern empty(std::uint16_t rows, std::uint16_t channels);
    std::size_t cell_count() const noexcept { return std::size_t{num_rows} * num_channels; }
    // Whether `cells` holds exactly rows x channels events, which every user relies on.
    bool is_whole() const noexcept { return cells.size() == cell_count(); }
    const NoteEvent& at(std::size_t row, std::size_t channel) const { return cells[row * num_channels + channel]; }
    NoteEvent& at(std::size_t row, std::size_t channel) { return cells[row * num_channels + channel]; }

    template <class V>
    void fields(V& v) {
        v.required("num_rows", num_rows);
        v.required("num_channels", num_channels);
        v.required("cells", cells);
        v("icon", icon);
    }
    bool operator==(const Pattern&) const = default;
};

struct PatternHash {
    std::size_t operator()(const Pattern& p) const noexcept;
};

struct SlotRef {
    std::uint16_t index = 0;
    bool muted = false;
    template <class V>
    void fields(V& v) {
        v.required("index", index);
        v.required("muted", muted);
    }
    bool operator==(const SlotRef&) const = default;
};

// One order-list entry: empty, or a reference to a pattern.
struct OrderSlot {
    std::optional<SlotRef> ref;

    static OrderSlot empty() noexcept { return {}; }
    static OrderSlot to(std::uint16_t index, bool muted = false) noexcept { return {SlotRef{index, muted}}; }
    bool operator==(const OrderSlot&) const = default;
};

inline constexpr std::string_view order_slot_expectation = "an order slot or a bare pattern index";

struct ChannelPan {
    struct Placed {
        float pan = 0.5f;  // 0 left .. 1 right
        bool operator==(const Placed&) const = default;
    };
    struct Surround {
        bool operator==(const Surround&) const = default;
    };
    std::variant<Placed, Surround> value = Placed{};

    bool is_surround() const noexcept { return std::holds_alternative<Surround>(value); }
    // The pan a lane starts from: the centre for surround.
    float position() const noexcept { return is_surround() ? 0.5f : std::get<Placed>(value).pan; }
    // 32 for surround, else the pan x 64 rounded half away from zero.
    std::int16_t key() const noexcept;
    bool operator==(const ChannelPan&) const = default;
};

struct ParsedChannel {
    std::string name;                       // "Ch " and the 1-based number
    std::vector<std::uint8_t> instruments;  // distinct non-zero numbers the channel plays, ascending
    ChannelPan pan;
    float volume = 1.0f;
    bool operator==(const ParsedChannel&) const = default;
};

struct ParsedSong {
    std::string name;
    std::vector<ParsedChannel> channels;
    std::vector<Pattern> patterns;
    std::vector<OrderSlot> orders;
    float tempo = 125.0f;
    std::uint16_t restart = 0;
    SongRules rules;
    std::uint8_t speed = 6;
    bool operator==(const ParsedSong&) const = default;
};

// How a set-pan parameter is read.
enum class PanParam : std::uint8_t { Full, Half, Ignored };
PanParam pan_param_for_song(TrackerFormat format, const std::vector<Pattern>& patterns);

// Patterns of equal content share one index, numbered in order of first use.
class PatternInterner {
public:
    std::uint16_t intern(const Pattern& p);
    std::uint16_t intern(Pattern&& p);
    std::vector<Pattern> take() && { return std::move(patterns_); }
    const std::vector<Pattern>& patterns() const noexcept { return patterns_; }

private:
    template <class P>
    std::uint16_t add(P&& p);
    std::vector<Pattern> patterns_;
    // Keyed by the hash alone, so that a pattern is hashed once: a table of patterns would hash
    // every one of them again each time it grows.
    std::unordered_multimap<std::size_t, std::uint16_t> index_;
};

// An order list's interning: each source pattern is looked up once, however many orders name it,
// and moves into the interner then (its cells are not copied into fresh memory): a source pattern
// is read through here alone, and its place keeps only its count.
class SourceInterner {
public:
    SourceInterner(std::vector<Pattern>& source, PatternInterner& interner)
        : source_(source), interner_(interner), done_(source.size(), -1) {}
    std::uint16_t operator()(std::size_t index);

private:
    std::vector<Pattern>& source_;
    PatternInterner& interner_;
    std::vector<std::int32_t> done_;
};

// The ascending distinct non-zero instruments the channel's cells carry.
std::vector<std::uint8_t> collect_used_instruments(const std::vector<Pattern>& patterns, std::size_t channel);
// "Ch " and the channel's 1-based number.
std::string channel_name(std::size_t channel);

NoteEvent mod_cell_to_note_event(const mod_parser::ModCell& cell);
ChannelPan mod_default_panning(std::size_t channel);
ParsedSong explode_mod(const mod_parser::RawModFile& file);

NoteEvent s3m_cell_to_note_event(const s3m_parser::S3mCell& cell);
ChannelPan s3m_default_panning(const s3m_parser::RawS3mFile& file, std::size_t channel);
ParsedSong explode_s3m(const s3m_parser::RawS3mFile& file);
NoteEvent xm_cell_to_note_event(const xm_parser::XmCell& cell);
ParsedSong explode_xm(const xm_parser::RawXmFile& file);
NoteEvent it_cell_to_note_event(const it_parser::ItCell& cell);
ChannelPan it_default_panning(const it_parser::RawItFile& file, std::size_t channel);
ParsedSong explode_it(const it_parser::RawItFile& file);

// The channels of an exploded song from its interned patterns, with each format's pan and volume.
void finish_channels(ParsedSong& song, std::size_t count, const std::function<ChannelPan(std::size_t)>& pan,
                     const std::function<float(std::size_t)>& volume);

}  // namespace vantel_dsp::formats::explode

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::explode::PanParam> {
    static constexpr std::string_view name = "PanParam";
    static constexpr std::array<std::string_view, 3> variants{"Full", "Half", "Ignored"};
};

// A saved pattern whose cells do not fill its rows x channels is refused: every user addresses
// the cells by that product, the audio path included.
template <>
struct vantel_core::notation::Codec<vantel_dsp::formats::explode::Pattern> {
    static void write(Writer& w, const vantel_dsp::formats::explode::Pattern& p);
    static void read(Reader& r, vantel_dsp::formats::explode::Pattern& p);
};
// A pattern list names the pattern that failed to read.
template <>
struct vantel_core::notation::Codec<std::vector<vantel_dsp::formats::explode::Pattern>> {
    static void write(Writer& w, const std::vector<vantel_dsp::formats::explode::Pattern>& ps);
    static void read(Reader& r, std::vector<vantel_dsp::formats::explode::Pattern>& ps);
};
template <>
struct vantel_core::notation::Codec<vantel_dsp::formats::explode::OrderSlot> {
    static void write(Writer& w, const vantel_dsp::formats::explode::OrderSlot& s);
    static void read(Reader& r, vantel_dsp::formats::explode::OrderSlot& s);
};
