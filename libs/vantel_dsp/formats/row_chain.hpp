#pragma once
// The stages of one chain of an imported track's row (gain, envelopes, pan), the fold of a
// polyphonic row output, and the voice bus that carries the track's sequencer outputs to its row
// through a teleport pair.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel_dsp/formats/imported_patch.hpp"
#include "vantel_dsp/formats/patch_layout.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"

namespace vantel_dsp::formats::import {

// The tracker sequencer's outputs, by port number.
enum class SeqOut : std::uint8_t { CV = 0, G = 1, V = 2, INS = 3, RT = 4, SO = 5, EP = 6, PN = 7 };

// One link of a voice bus: a sequencer output, read into an input.
struct Tap {
    SeqOut output = SeqOut::CV;
    std::optional<float> gain;
    InputAddr to;
};

struct VoiceBus {
    std::string label;  // "Voice {n}"
    std::vector<Tap> links;
    ModuleId source;  // the track's sequencer
    GridPos transmitter;
    GridPos receiver;

    // The transmitter below the sequencer and the receiver at the row, carrying exactly the
    // outputs some link reads, in output order.
    void wire(PatchLists& lists, std::vector<std::pair<ModuleId, ModuleId>>& teleports) &&;
};

// Where a chain's note signals (CV, G, V) come from: one group of a split row's Dispatcher, or the
// voice bus. Everything else always comes through the voice bus.
struct VoiceFeed {
    VoiceBus& bus;
    std::optional<std::pair<ModuleId, std::uint8_t>> dispatcher;  // (Dispatcher, group)

    void note(PatchLists& lists, SeqOut output, InputAddr to, std::optional<float> gain = std::nullopt);
    void link(SeqOut output, InputAddr to, std::optional<float> gain = std::nullopt);
};

// An envelope for a chain, with how the RetroMseg walks it and when its fade starts.
struct ChainEnvelope {
    modules::retro_mseg::EnvelopeBank bank;
    modules::retro_mseg::EnvelopeWalk walk = modules::retro_mseg::EnvelopeWalk::Wrapped;
    modules::retro_mseg::FadeStart fade_start = modules::retro_mseg::FadeStart::Released;
};

// Pitch pan: x = separation / 256 (a quarter of that with the scale flag) times (12 CV + 69 - centre).
struct PitchPan {
    bool quarter = false;
    std::int8_t separation = 0;
    std::uint8_t centre = 60;
};

struct ChainContext {
    PatchLists& lists;
    VoiceFeed& feed;
    const ChainCells& cells;
    std::vector<TickReader>& tick_readers;
};

ModuleId place_envelope(const ChainEnvelope& envelope, modules::retro_mseg::EnvelopeRole role, GridPos at,
                        GridPos ticks_at, ChainContext ctx);

// The chain's gain stage; `end` moves to its VCA when one is made.
void add_row_gain(bool machine, bool fasttracker_ramp, float gain, const std::optional<ChainEnvelope>& volume_envelope,
                  ModuleId sampler, OutputAddr& end, ChainContext ctx,
                  std::vector<std::pair<ModuleId, ModuleId>>& voice_hold_links);

// The chain's Pan module, the new output end (port 0).
ModuleId place_track_pan(const std::optional<ChainEnvelope>& pan_envelope, std::optional<float> pan_swing,
                         std::optional<PitchPan> pitch_pan, OutputAddr end, ChainContext ctx);

// A VoiceFold after a row that plays more than one voice; the row's output module.
ModuleId maybe_fold_track_voices(std::uint64_t voices, ModuleId output, GridPos at, PatchLists& lists);

}  // namespace vantel_dsp::formats::import
