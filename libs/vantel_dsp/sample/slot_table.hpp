#pragma once
// How the multi-sample players address their samples: slots (a sample with its name, level, pan,
// choke group and mute), a flat table of slots with choke groups (played by slot number), or a
// key-zone configuration whose note maps send every key to a slot and the note it sounds as.
// Configurations are built whole on the UI side (or the slot-drop loader), shared read-only by
// reference count and replaced whole; nothing changes a shared one.
//
// Also the voices that play a slot's sample (loops, sustain loops, ping-pong turns, queued slot
// changes, choke fades, four interpolation kernels) and the saved form of a configuration, which
// names each slot's sample by the content hash of its audio.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/sample/content_hash.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/playhead.hpp"

namespace vantel_dsp::sample::slot_table {

using data::SampleData;
using data::SharedSample;
using registry::ContentHash;

inline constexpr std::uint8_t kKeys = 120;

// A choke group by its index in the table's `groups`.
struct ChokeGroupId {
    std::uint8_t value = 0;
    auto operator<=>(const ChokeGroupId&) const = default;
    template <class V>
    void items(V& v) {
        v(value);
    }
};

struct ChokeAction {
    // The other voice is let go as if its gate had fallen.
    struct Release {
        static constexpr std::string_view variant_name = "Release";
        bool operator==(const Release&) const = default;
    };
    // The other voice stops at once.
    struct Cut {
        static constexpr std::string_view variant_name = "Cut";
        bool operator==(const Cut&) const = default;
    };
    // The other voice fades out linearly over `ms` milliseconds.
    struct Fade {
        static constexpr std::string_view variant_name = "Fade";
        float ms = 0.0f;
        template <class V>
        void fields(V& v) {
            v.required("ms", ms);
        }
        bool operator==(const Fade&) const = default;
    };
    std::variant<Release, Cut, Fade> v;
    bool operator==(const ChokeAction&) const = default;
};

// Frames of a choke fade of `ms` milliseconds at `sample_rate`: rounded (halves away from zero)
// and kept within 1..65535.
std::uint16_t fade_frames(float ms, float sample_rate) noexcept;

struct ChokeGroupDef {
    std::string name;
    ChokeAction action;
    template <class V>
    void fields(V& v) {
        v.required("name", name);
        v.required("action", action);
    }
    bool operator==(const ChokeGroupDef&) const = default;
};

struct Slot {
    std::string name;
    SharedSample sample;
    float volume = 1.0f;
    float pan = 0.0f;                   // -1 left to +1 right, clamped where it is used
    std::optional<ChokeGroupId> choke;  // meaningful in flat tables only
    bool muted = false;
    // Not saved: the kit conversions and the machine's pads read it.
    bool solo = false;

    static Slot make(std::string name, SharedSample sample);
    // Left and right gains: full level on both sides at the centre, no centre dip.
    std::pair<float, float> gains() const noexcept;
    // Holds a sample of at least one frame.
    bool playable() const noexcept { return sample && sample->frames > 0; }
};

struct SlotTable {
    std::vector<Slot> slots;
    std::vector<ChokeGroupDef> groups;

    static SlotTable from_samples(std::vector<std::pair<std::string, SharedSample>> samples);
    // The group's action; a group the table does not define breaks the caller's contract.
    const ChokeAction& action(ChokeGroupId group) const;
    const Slot* playable(std::size_t slot) const noexcept;
    std::string_view slot_name(std::size_t slot) const noexcept;
    // True when any slot is soloed: then only soloed slots sound.
    bool audibility() const noexcept;
};

struct NoteEntry {
    std::uint8_t slot = 0;
    std::uint8_t note = 0;  // 0..119; 69 plays the sample at its own pitch
    bool operator==(const NoteEntry&) const = default;
};

// A run of keys sharing a slot and a shift (note minus key).
struct NoteRun {
    std::uint8_t low = 0;
    std::uint8_t high = 0;  // inclusive
    std::uint8_t slot = 0;
    std::int16_t shift = 0;
    template <class V>
    void fields(V& v) {
        v.required("low", low);
        v.required("high", high);
        v.required("slot", slot);
        v.required("shift", shift);
    }
    bool operator==(const NoteRun&) const = default;
};

// A run as the panels show it: `root` is the key that plays the sample at its own pitch.
struct Zone {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::uint8_t root = 0;
    std::uint8_t slot = 0;
    bool operator==(const Zone&) const = default;
};

struct NoteMap {
    std::array<std::optional<NoteEntry>, kKeys> keys{};

    void fill_zone(std::uint8_t low, std::uint8_t high, std::uint8_t root, std::uint8_t slot);
    static NoteMap from_runs(std::span<const NoteRun> runs);
    // Non-overlapping, in key order; `from_runs` of them rebuilds the map.
    std::vector<NoteRun> runs() const;
    std::vector<Zone> zones() const;
    bool operator==(const NoteMap&) const = default;
};

using MapId = std::uint16_t;

struct NoteMapBank {
    std::vector<NoteMap> maps;   // never empty
    std::vector<MapId> by_slot;  // entry k: the map of map-select value k

    NoteMapBank() : maps(1), by_slot{0} {}
    static NoteMapBank single(NoteMap map);
    // Equal maps are kept once.
    static NoteMapBank from_slots(std::span<const NoteMap> maps);
    // From the saved form: ids past the maps become 0; no run list gives one empty map.
    static NoteMapBank from_recorded(std::span<const std::vector<NoteRun>> runs, std::span<const MapId> ids);
    // The map with that number, or map 0 past the end.
    const NoteMap& map(MapId id) const;
    bool operator==(const NoteMapBank&) const = default;
};

struct KeyzoneConfig {
    std::vector<Slot> slots;
    NoteMapBank bank;

    struct Resolved {
        const SharedSample* sample;  // the slot's own reference
        std::uint8_t slot;
        double offset;  // octaves
    };

    static KeyzoneConfig single(std::vector<Slot> slots, NoteMap map);
    // Spreads the samples over keys 36 to 83, one zone each (at most 256 are taken).
    static KeyzoneConfig scattered(std::vector<std::pair<std::string, SharedSample>> samples);
    // The slot a pitch (1.0 per octave, 0 = key 69) plays in map `map`, with the pitch offset
    // that keeps bends between keys. No allocation: it runs for every note start.
    std::optional<Resolved> resolve(MapId map, double pitch) const;
    std::vector<Zone> zones_of(MapId map) const;
    std::string_view slot_name(std::uint8_t slot) const noexcept;
};

using SharedTable = std::shared_ptr<const SlotTable>;
using SharedKeyzone = std::shared_ptr<const KeyzoneConfig>;

enum class SlotAddressing : std::uint8_t { Flat, Keyzone };
std::string_view name(SlotAddressing a) noexcept;

struct SlotDto;
struct SlotConfigDto;

// Given the shared sample data a slot holds, its content hash (as the registry took it).
using HashOf = std::function<ContentHash(const SampleData&)>;
// The registry's sample for a content hash, or none.
using SampleLookup = std::function<SharedSample(ContentHash)>;

struct SlotConfig {
    struct Flat {
        SharedTable table;
    };
    struct Keyzone {
        SharedKeyzone config;
    };
    std::variant<Flat, Keyzone> v;

    SlotAddressing addressing() const noexcept {
        return v.index() == 0 ? SlotAddressing::Flat : SlotAddressing::Keyzone;
    }
    const std::vector<Slot>& slots() const;
    // The saved form. A slot without a sample takes the sample hash of the same slot of `kept`
    // (the saved form it was restored from), so a sample that has not arrived is not lost.
    SlotConfigDto to_dto(const HashOf& hash_of, const SlotConfigDto* kept = nullptr) const;
};

// ---- voices ----

enum class InterpMode : std::uint8_t { Nearest, Linear, Hermite, Sinc };
// "Near", "Lin", "Herm", "Sinc": the selectors' labels.
std::string_view label(InterpMode m) noexcept;

enum class SlotChange : std::uint8_t { NextNote, AtLoopEnd, Continues };

// One frame of channel `ch` at position `x` of a sample of `n` frames; frame indices are
// clamped to n - 1.
float interpolate(InterpMode mode, std::span<const float> samples, std::uint8_t channels, std::uint64_t n, double x,
                  std::uint8_t ch) noexcept;

struct SlotVoice {
    struct Pending {
        std::uint64_t slot = 0;
        double start = 0.0;
        std::pair<float, float> gains{1.0f, 1.0f};
    };
    std::optional<Pending> pending;
    double position = 0.0;
    std::uint64_t slot = 0;
    std::pair<float, float> gains{1.0f, 1.0f};
    double pitch_cv = std::numeric_limits<double>::quiet_NaN();
    double pitch_ratio = 1.0;
    float gate = 0.0f;
    float retrigger = 0.0f;
    std::uint32_t serial = 0;
    std::uint16_t fade_left = 0;
    std::uint16_t fade_len = 0;
    bool active = false;
    std::int8_t direction = 0;

    // A note start on a playable slot.
    void start(std::uint64_t slot, std::pair<float, float> gains, double position) noexcept;
    // Choking by another slot of the group: `Cut` stops at once; a fade of n frames replaces a
    // running one unless that one has 1 to n frames left.
    void choke_cut() noexcept;
    void choke_fade(std::uint16_t frames) noexcept;

    // One output frame (left, right), then the playhead moves by `rate` frames of the sample and
    // the loop, turn, queued change or end is handled. Nothing when the voice is silent. Runs on
    // the audio path: arithmetic and array reads only.
    std::optional<std::pair<float, float>> render(const SampleData& sample, double rate, InterpMode mode) noexcept;
    // `render` for up to `frames` frames, frame i moving the playhead by rates[i], each written to
    // `out` (left, right; frames `stride` apart) when `write` holds. Stops after a frame that
    // silences the voice or moves it to another slot; answers the frames rendered. A caller that
    // knows no rate has its sign bit set (`unsigned_rates`) spares the run looking.
    std::size_t render_run(const SampleData& sample, const double* rates, std::size_t frames, InterpMode mode,
                           float* out, std::size_t stride, bool write, bool unsigned_rates = false) noexcept;
    // Moves the voice to another slot by the change rule. `sample` is that slot's, or null.
    void select(std::uint64_t slot, std::pair<float, float> gains, const SampleData* sample,
                SlotChange change) noexcept;
    std::uint64_t next_slot() const noexcept { return pending ? pending->slot : slot; }
    std::optional<Playhead> playhead(std::uint64_t frames) const noexcept;
    std::optional<float> progress(std::uint64_t frames) const noexcept;
};

// ---- saved form ----

struct SlotDto {
    std::string name;
    std::optional<ContentHash> sample;
    float volume = 1.0f;
    float pan = 0.0f;
    std::optional<ChokeGroupId> choke;
    bool muted = false;
    template <class V>
    void fields(V& v) {
        v.required("name", name);
        v("sample", sample);
        v.required("volume", volume);
        v.required("pan", pan);
        v("choke", choke);
        v("muted", muted);
    }
    bool operator==(const SlotDto&) const = default;

    static SlotDto from_slot(const Slot& slot, const HashOf& hash_of);
    // The key-zone rule: the choke group is kept as saved.
    Slot to_slot(const SampleLookup& lookup) const;
};

struct SlotConfigDto {
    struct Flat {
        static constexpr std::string_view variant_name = "Flat";
        std::vector<SlotDto> slots;
        std::vector<ChokeGroupDef> groups;
        template <class V>
        void fields(V& v) {
            v.required("slots", slots);
            v("groups", groups);
        }
        bool operator==(const Flat&) const = default;
    };
    struct Keyzone {
        static constexpr std::string_view variant_name = "Keyzone";
        std::vector<SlotDto> slots;
        std::vector<std::vector<NoteRun>> maps;
        std::vector<MapId> by_slot;
        template <class V>
        void fields(V& v) {
            v.required("slots", slots);
            v.required("maps", maps);
            v.required("by_slot", by_slot);
        }
        bool operator==(const Keyzone&) const = default;
    };
    std::variant<Flat, Keyzone> v;
    bool operator==(const SlotConfigDto&) const = default;

    SlotAddressing addressing() const noexcept {
        return v.index() == 0 ? SlotAddressing::Flat : SlotAddressing::Keyzone;
    }
    const std::vector<SlotDto>& slots() const;
    // Never fails: a sample the lookup does not find leaves its slot silent.
    SlotConfig restore(const SampleLookup& lookup) const;
};

}  // namespace vantel_dsp::sample::slot_table

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::sample::slot_table::InterpMode> {
    static constexpr std::string_view name = "InterpMode";
    static constexpr std::array<std::string_view, 4> variants{"Nearest", "Linear", "Hermite", "Sinc"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::sample::slot_table::SlotChange> {
    static constexpr std::string_view name = "SlotChange";
    static constexpr std::array<std::string_view, 3> variants{"NextNote", "AtLoopEnd", "Continues"};
};
template <>
struct vantel_core::notation::Codec<vantel_dsp::sample::slot_table::ChokeAction> {
    static void write(Writer& w, const vantel_dsp::sample::slot_table::ChokeAction& a) { write_value(w, a.v); }
    static void read(Reader& r, vantel_dsp::sample::slot_table::ChokeAction& a) { read_value(r, a.v); }
};
template <>
struct vantel_core::notation::Codec<vantel_dsp::sample::slot_table::SlotConfigDto> {
    static void write(Writer& w, const vantel_dsp::sample::slot_table::SlotConfigDto& d) { write_value(w, d.v); }
    static void read(Reader& r, vantel_dsp::sample::slot_table::SlotConfigDto& d) { read_value(r, d.v); }
};
