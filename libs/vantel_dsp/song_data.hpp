#pragma once
// A track's song as the running patch holds it: patterns, order list, lanes and the few song
// rules playing it needs, shared by reference count between the tracker sequencer, the clock,
// the arranger and the UI. It is never changed while shared: the UI edits a copy and hands the
// copy over whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"

namespace vantel_dsp::song_data {

using formats::explode::OrderSlot;
using formats::explode::PanParam;
using formats::explode::Pattern;
using formats::types::RowDelay;
using formats::types::TrackerFormat;

// Bit i for lane i.
using LaneMask = std::uint64_t;

struct LaneInfo {
    std::uint64_t source_channel = 0;  // the imported song's channel the lane carries
    std::uint64_t lane_column = 0;     // the pattern column that holds the lane
    float default_pan = 0.5f;          // 0 left .. 1 right
    float default_volume = 1.0f;
    template <class V>
    void fields(V& v) {
        v("source_channel", source_channel);
        v("lane_column", lane_column);
        v("default_pan", default_pan);
        v("default_volume", default_volume);
    }
    // A NaN pan or volume is equal to nothing.
    bool operator==(const LaneInfo&) const = default;
};

// The instrument number each pad of a kit plays, with the first pad of each instrument.
struct PadMap {
    std::vector<std::uint8_t> pads;
    std::vector<std::optional<std::size_t>> first_pad;  // largest instrument number + 1 entries

    static PadMap from(std::vector<std::uint8_t> pads);
    bool operator==(const PadMap&) const = default;
};

struct LaneMeanings {
    struct Voice {
        static constexpr std::string_view variant_name = "Voice";
        bool operator==(const Voice&) const = default;
    };
    struct Instrument {
        static constexpr std::string_view variant_name = "Instrument";
        PadMap pads;
        template <class V>
        void fields(V& v) {
            v.required("pads", pads);
        }
        bool operator==(const Instrument&) const = default;
    };
};
// Whether a track's lanes are voices or the pads of a kit.
using LaneMeaning = std::variant<LaneMeanings::Voice, LaneMeanings::Instrument>;

struct SequencerPatternData {
    std::vector<Pattern> patterns;  // each with one column per lane
    std::vector<OrderSlot> sequence;
    std::vector<LaneInfo> lanes;
    LaneMeaning lane_meaning = LaneMeanings::Voice{};
    // Voices the pool holds beyond the lanes for notes that ring on after a new note.
    std::uint64_t extra_voices = 0;
    RowDelay row_delay = RowDelay::Repeats;
    PanParam pan_param = PanParam::Full;
    TrackerFormat format = TrackerFormat::IT;

    SequencerPatternData clone() const { return *this; }
    // The first order position from `start` on (wrapping) whose slot names an existing pattern.
    // Audio path: only reads.
    std::optional<std::size_t> playing_position_from(std::size_t start) const noexcept;
    // Pad i plays instrument i, up to the highest instrument any cell names.
    PadMap named_pads() const;
    bool operator==(const SequencerPatternData&) const = default;
};

using SharedSong = std::shared_ptr<const SequencerPatternData>;

class TransportCue;
struct TrackList;  // transport_state.hpp

class SongDataConsumer {
public:
    virtual ~SongDataConsumer() = default;
    // One optional song per track, with loop lists made for them; answers the list and the loop
    // lists it replaces. Allocates nothing when the loop lists were made for these tracks.
    virtual TrackList set_tracks(TrackList tracks) = 0;
    // The transport group's shared cue, with the role in it (0 drives, 1 follows); answers the
    // cue it replaces.
    virtual std::shared_ptr<TransportCue> set_transport_cue(std::shared_ptr<TransportCue> cue, std::uint8_t role) = 0;
};

}  // namespace vantel_dsp::song_data

// A pad map is saved as its pad list; the inverse table is rebuilt on reading.
template <>
struct vantel_core::notation::Codec<vantel_dsp::song_data::PadMap> {
    static void write(Writer& w, const vantel_dsp::song_data::PadMap& m) { write_value(w, m.pads); }
    static void read(Reader& r, vantel_dsp::song_data::PadMap& m) {
        std::vector<std::uint8_t> pads;
        read_value(r, pads);
        m = vantel_dsp::song_data::PadMap::from(std::move(pads));
    }
};
