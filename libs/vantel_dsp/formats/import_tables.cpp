// What each format makes of its instruments: the sequencer's per-instrument tables, the key maps,
// the envelopes and the sound of one instrument.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "vantel_dsp/formats/import_pipeline.hpp"
#include "vantel_dsp/formats/sample_conversion.hpp"

namespace vantel_dsp::formats::import {

using types::AutoVibrato;
using types::NewNoteAction;

namespace {

// A rate below 2 stands for 1, so no division runs away.
float slide_reference(double numerator, std::uint32_t rate) {
    const double r = rate <= 1 ? 1.0 : static_cast<double>(rate);
    return static_cast<float>(numerator / r);
}

// Shared by the S3M, XM and IT tables, while MOD divides a numerator of its own.
// kNoInstrumentSlide in the header is this number over 28130, so a change here has to be carried
// over there.
constexpr double kPeriodClock = 14317456.0;

AutoVibrato zero_vibrato() { return AutoVibrato{}; }

// There are 96 finetune steps to the octave, eight to the semitone. Finetune 0 gives 27868, for
// which mod_instrument_tables gets a slide reference of about 509.1.
std::uint32_t mod_rate(const mod_parser::ModSample& s) {
    return sample_rate_of(27868.0 * std::exp2(s.finetune / 96.0));
}
// A c5_speed of 0 counts as 1 before the shift of 1.75 octaves. A c5_speed of 8363 comes to about
// 28129.7, which is where the 28130 behind kNoInstrumentSlide sits.
std::uint32_t s3m_rate(const s3m_parser::S3mSample& s) {
    return sample_rate_of(std::max<std::uint32_t>(s.c5_speed, 1) * std::exp2(1.75));
}
// The 21 semitones are the same 1.75 octaves that s3m_rate adds, so relative note 0 with finetune
// 0 also lands near 28129.7. Finetune has 1536 steps to the octave, 128 to the semitone.
std::uint32_t xm_rate(const xm_parser::XmSample& s) {
    return sample_rate_of(8363.0 * std::exp2((s.relative_note + 21) / 12.0 + s.finetune / 1536.0));
}

// An empty string counts as blank, because all_of holds over an empty range. The unsigned char
// parameter keeps bytes above 127 from reaching isspace as negative values, which would be
// undefined.
bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The range test has to come first, since keymap values are taken as they stand in the file and
// may point past the sample list.
bool valid_xm_sample(const xm_parser::XmInstrument& inst, std::size_t s) {
    return s < inst.samples.size() && !inst.samples[s].data.empty();
}

// The sample an instrument plays at C-4.
const xm_parser::XmSample* c4_sample(const xm_parser::XmInstrument& inst) {
    // Null means the instrument has no samples. With a single sample the keymap is not consulted
    // at all.
    if (inst.samples.empty()) return nullptr;
    if (inst.samples.size() == 1) return &inst.samples[0];
    // Keys count from 0, so four octaves of twelve put C-4 at 48. An index past the sample list
    // falls back to the first sample instead of giving null.
    const std::size_t s = inst.keymap[48];
    return &inst.samples[s < inst.samples.size() ? s : 0];
}

// Where the format's player stops a sample: the loop's end when it loops, else its last frame.
float xm_sample_end(const xm_parser::XmSample& s) {
    // A loop that is empty or runs past the data is ignored as a whole, not shortened. With 120
    // frames, a loop at 100 of length 50 would end at 150, so the result is 120; with length 10 it
    // is 110.
    const std::uint32_t end = s.loop_start + s.loop_length;
    const bool loops = s.loop_type != 0 && end > s.loop_start && end <= s.data.size();
    return static_cast<float>(loops ? end : s.data.size());
}

std::string xm_sample_name(const xm_parser::XmInstrument& inst, const xm_parser::XmSample& s) {
    return blank(s.name) ? inst.name : s.name;
}

// The pointer refers into the caller's vector and is good only as long as that vector stays
// unchanged.
const it_parser::ItSample* it_sample_at(const std::vector<it_parser::ItSample>& samples, std::size_t i) {
    return i < samples.size() ? &samples[i] : nullptr;
}

// The sample an IT instrument plays for C-5, by index; none when the index is past the samples.
std::optional<std::size_t> it_voice_index(const it_parser::RawItFile& file, const it_parser::ItInstrument& inst) {
    // Entry 60 is C-5, and its sample number is 1-based: number 5 gives index 4. A table too short
    // to have that entry, or a 0 in it, leaves index 0, so the first sample stands in if there is
    // one.
    std::size_t i = 0;
    if (inst.note_samples.size() > 60 && inst.note_samples[60].second != 0) i = inst.note_samples[60].second - 1u;
    if (i < file.samples.size()) return i;
    return std::nullopt;
}

// The entry's sample, by the table's 1-based number (0 reads as the first).
const it_parser::ItSample* it_entry_sample(const std::vector<it_parser::ItSample>& samples, std::uint8_t s) {
    // This differs from it_keymap and it_plain_over, which skip entries numbered 0. The byte is
    // widened before the subtraction, and 0 is handled apart so that it cannot wrap.
    return it_sample_at(samples, s == 0 ? 0 : s - 1u);
}

AutoVibrato it_vibrato(const it_parser::ItSample* s) {
    // A missing sample still yields a value, so the caller can push one entry per voice and keep
    // the table's numbering.
    if (s == nullptr) return zero_vibrato();
    static constexpr types::ItWaveform waves[8] = {
        types::ItWaveform::Sine,   types::ItWaveform::RampDown, types::ItWaveform::Square, types::ItWaveform::Random,
        types::ItWaveform::RampUp, types::ItWaveform::Sine,     types::ItWaveform::Sine,   types::ItWaveform::Sine};
    AutoVibrato v;
    // The remainder keeps the index inside the eight-entry table, whose last three entries repeat
    // the sine.
    v.shape = types::VibratoShapes::It{waves[s->vibrato_type % 8], s->vibrato_rate};
    // Only the low seven bits count as depth: 200 becomes 72.
    v.depth = s->vibrato_depth & 0x7F;
    v.rate = s->vibrato_speed;
    return v;
}

// 32 gives 0.5, and values above 64 are held at 1.0.
float pan_of(std::uint8_t pan) { return static_cast<float>(std::min<std::uint8_t>(pan, 64)) / 64.0f; }

}  // namespace

// The tables are parallel and indexed by the 1-based instrument number. Entry 0 goes in first and
// each sample then adds one entry to both, so skipping a push would shift the instruments after
// it.
InstrumentVoices mod_instrument_tables(const mod_parser::RawModFile& file) {
    InstrumentVoices t;
    t.slide_references.push_back({PerNotes::Flat{kNoInstrumentSlide}});
    t.instrument_volumes.push_back(1.0f);
    for (const auto& s : file.samples) {
        t.slide_references.push_back({PerNotes::Flat{slide_reference(14187580.0, mod_rate(s))}});
        t.instrument_volumes.push_back(static_cast<float>(std::min<std::uint8_t>(s.volume, 64)) / 64.0f);
    }
    return t;
}

InstrumentVoices s3m_instrument_tables(const s3m_parser::RawS3mFile& file) {
    InstrumentVoices t;
    t.slide_references.push_back({PerNotes::Flat{kNoInstrumentSlide}});
    t.instrument_volumes.push_back(1.0f);
    for (const auto& s : file.samples) {
        t.slide_references.push_back({PerNotes::Flat{slide_reference(kPeriodClock, s3m_rate(s))}});
        // Full level is 63 here, not 64 as in the other formats, so a volume of 64 also gives 1.0
        // and 32 gives about 0.508.
        t.instrument_volumes.push_back(static_cast<float>(std::min<std::uint8_t>(s.volume, 63)) / 63.0f);
    }
    return t;
}

// Counts only samples that keys actually reach and that hold data. An instrument with two samples,
// one of them empty or named by no key, is still treated as single.
bool xm_multi_sample(const xm_parser::XmInstrument& inst) {
    if (inst.samples.size() < 2) return false;
    std::optional<std::size_t> first;
    for (const std::uint8_t s : inst.keymap) {
        if (!valid_xm_sample(inst, s)) continue;
        if (!first)
            first = s;
        else if (*first != s)
            return true;
    }
    return false;
}

// Slots are numbered in the order the keys first reach them, and met remembers the outcome for
// each sample index, so a sample is converted once however many keys share it. Keys naming samples
// 2, 2, 0 make slot 0 from sample 2 and slot 1 from sample 0.
Keymap xm_keymap(const xm_parser::XmInstrument& inst) {
    Keymap map;
    for (std::size_t n = 0; n < inst.keymap.size(); ++n) {
        const std::uint32_t s = inst.keymap[n];
        const auto met = std::find_if(map.met.begin(), map.met.end(), [&](const auto& m) { return m.first == s; });
        if (met != map.met.end()) {
            if (met->second) map.keys[n] = KeyEntry{*met->second, static_cast<std::uint8_t>(n)};
            continue;
        }
        if (!valid_xm_sample(inst, s)) {
            // Remembering the failure lets later keys with the same index leave early; their
            // entries in keys stay untouched, as this one does.
            map.met.emplace_back(s, std::nullopt);
            continue;
        }
        // Taken before the push, while the size is still the index the new slot will get.
        const auto slot = static_cast<std::uint8_t>(map.slots.size());
        const auto& sample = inst.samples[s];
        map.slots.push_back(Slot::make(xm_sample_name(inst, sample), xm_sample_to_sample_data(sample)));
        map.met.emplace_back(s, slot);
        map.keys[n] = KeyEntry{slot, static_cast<std::uint8_t>(n)};
    }
    return map;
}

std::optional<OneSample> xm_instrument_audio(const std::vector<xm_parser::XmInstrument>& instruments,
                                             std::size_t number) {
    // Instrument numbers are 1-based with 0 for none, so the upper test lets the number equal the
    // list's size.
    if (number == 0 || number > instruments.size()) return std::nullopt;
    const auto& inst = instruments[number - 1];
    const xm_parser::XmSample* s = c4_sample(inst);
    if (s == nullptr) return std::nullopt;
    return OneSample{xm_sample_name(inst, *s), xm_sample_to_sample_data(*s), 1.0f, 1.0f};
}

std::optional<EnvelopeData> xm_volume_envelope_data(const xm_parser::XmInstrument& inst) {
    // Bit 0 of the type switches the envelope on, bit 1 the sustain and bit 2 the loop. When it is
    // off or has no points, the fadeout is not returned either, unlike in it_volume_envelope_data.
    if (!(inst.volume_type & 1) || inst.volume_envelope.points.empty()) return std::nullopt;
    EnvelopeData d;
    for (const auto& [tick, value] : inst.volume_envelope.points) d.points.emplace_back(tick, value / 64.0f);
    // Full level is 32768, so a fadeout of 1024 takes 0.03125 per tick and reaches silence in 32
    // ticks.
    d.fadeout_per_tick = inst.fadeout / 32768.0f;
    d.disabled_value = 1.0f;
    d.enabled = true;
    d.sustain_on = inst.volume_type & 2;
    d.loop_on = inst.volume_type & 4;
    d.sustain_point = inst.volume_envelope.sustain;
    d.loop_start = inst.volume_envelope.loop_start;
    d.loop_end = inst.volume_envelope.loop_end;
    return d;
}

std::optional<PanEnvelope> xm_pan_swing(const xm_parser::XmInstrument& inst) {
    const auto& points = inst.pan_envelope.points;
    // A pan envelope resting at the centre, 32, moves nothing and is dropped. The test also holds
    // for an empty list, so an enabled envelope without points gives none as well.
    if (!(inst.pan_type & 1) || std::all_of(points.begin(), points.end(), [](const auto& p) { return p.second == 32; }))
        return std::nullopt;
    PanEnvelope e;
    // Maps 0 to -1, 32 to 0 and 48 to 0.5.
    for (const auto& [tick, value] : points) e.points.emplace_back(tick, (static_cast<float>(value) - 32.0f) / 32.0f);
    e.sustain_on = inst.pan_type & 2;
    e.loop_on = inst.pan_type & 4;
    e.sustain_point = inst.pan_envelope.sustain;
    e.loop_start = inst.pan_envelope.loop_start;
    e.loop_end = inst.pan_envelope.loop_end;
    return e;
}

// Seven tables grow in step, one entry per instrument after entry 0. Both branches below must
// therefore push to the same tables, an empty list standing in where a single-sample instrument
// has no per-key values.
InstrumentVoices xm_instrument_tables(const xm_parser::RawXmFile& file) {
    InstrumentVoices t;
    t.slide_references.push_back({PerNotes::Flat{kNoInstrumentSlide}});
    t.instrument_volumes.push_back(1.0f);
    t.instrument_note_volumes.emplace_back();
    t.instrument_vibrato.push_back(zero_vibrato());
    t.instrument_panning.emplace_back();
    t.instrument_note_panning.emplace_back();
    t.sample_ends.push_back({PerNotes::Flat{0.0f}});
    for (const auto& inst : file.instruments) {
        const bool multi = xm_multi_sample(inst);
        const xm_parser::XmSample* c4 = c4_sample(inst);
        auto named = [&](std::size_t n) -> const xm_parser::XmSample* {
            const std::size_t s = inst.keymap[n];
            return s < inst.samples.size() ? &inst.samples[s] : nullptr;
        };
        // Each list gets one value per key, with neutral values where the key names no sample, so
        // that it can be indexed by key. The flat volume is then 1.0, since the sample volumes are
        // in the per-key list.
        if (multi) {
            PerNotes::Keymapped refs;
            std::vector<float> volumes;
            std::vector<std::optional<float>> pans;
            PerNotes::Keymapped ends;
            for (std::size_t n = 0; n < inst.keymap.size(); ++n) {
                const auto* s = named(n);
                refs.values.push_back(s ? slide_reference(kPeriodClock, xm_rate(*s)) : kNoInstrumentSlide);
                ends.values.push_back(s ? xm_sample_end(*s) : 0.0f);
                volumes.push_back(s ? static_cast<float>(std::min<std::uint8_t>(s->volume, 64)) / 64.0f : 1.0f);
                pans.push_back(s ? std::optional<float>(s->panning / 256.0f) : std::nullopt);
            }
            t.slide_references.push_back({std::move(refs)});
            t.sample_ends.push_back({std::move(ends)});
            t.instrument_volumes.push_back(1.0f);
            t.instrument_note_volumes.push_back(std::move(volumes));
            t.instrument_note_panning.push_back(std::move(pans));
        } else {
            t.slide_references.push_back(
                {PerNotes::Flat{c4 ? slide_reference(kPeriodClock, xm_rate(*c4)) : kNoInstrumentSlide}});
            t.sample_ends.push_back({PerNotes::Flat{c4 ? xm_sample_end(*c4) : 0.0f}});
            t.instrument_volumes.push_back(c4 ? static_cast<float>(std::min<std::uint8_t>(c4->volume, 64)) / 64.0f
                                              : 1.0f);
            t.instrument_note_volumes.emplace_back();
            t.instrument_note_panning.emplace_back();
        }
        // The flat panning comes from the C-4 sample in both cases, even when the per-key list is
        // filled too. Here 128 is the centre, 0.5.
        t.instrument_panning.push_back(c4 ? std::optional<float>(c4->panning / 256.0f) : std::nullopt);
        AutoVibrato v;
        // The mask keeps the waveform number within 0 to 3 before the cast.
        v.shape = types::VibratoShapes::Ft2{static_cast<types::Ft2Waveform>(inst.vibrato_type & 3), inst.vibrato_sweep};
        v.depth = inst.vibrato_depth;
        v.rate = inst.vibrato_rate;
        t.instrument_vibrato.push_back(v);
    }
    return t;
}

// One octave below s3m_rate for the same speed: 8363 comes to about 14064.8.
std::uint32_t it_reference_rate(std::uint32_t c5_speed) noexcept {
    return sample_rate_of(std::max<std::uint32_t>(c5_speed, 1) * std::exp2(0.75));
}

namespace {

// Plain means that the usable entries name one sample and transpose nothing. Entries without a
// number or without sample data do not count, so an instrument with no usable entry is plain too.
// Key 60 sounding note 62 makes it not plain, but a note of 120 or above is not taken as a
// transposition.
bool it_plain_over(const std::vector<it_parser::ItSample>& samples, const it_parser::ItInstrument& inst) {
    std::optional<std::uint8_t> first;
    for (std::size_t k = 0; k < inst.note_samples.size() && k <= 119; ++k) {
        const auto [note, s] = inst.note_samples[k];
        if (s == 0) continue;
        const auto* sample = it_sample_at(samples, s - 1u);
        if (sample == nullptr || sample->data.empty()) continue;
        if (note != k && note < 120) return false;
        if (first && *first != s) return false;
        first = s;
    }
    return true;
}

}  // namespace

bool it_plain(const std::vector<it_parser::ItSample>& samples, const it_parser::ItInstrument& inst) {
    return it_plain_over(samples, inst);
}

// Works like xm_keymap, except that met is keyed by the 1-based sample number and each key takes
// its note from the table. If entry 60 holds note 72, key 60 plays its slot at 72.
Keymap it_keymap(const std::vector<it_parser::ItSample>& samples, const it_parser::ItInstrument& inst) {
    Keymap map;
    for (std::size_t i = 0; i < inst.note_samples.size() && i <= 119; ++i) {
        const auto [note, s] = inst.note_samples[i];
        if (s == 0) continue;
        const auto met = std::find_if(map.met.begin(), map.met.end(), [&](const auto& m) { return m.first == s; });
        if (met != map.met.end()) {
            if (met->second) map.keys[i] = KeyEntry{*met->second, note};
            continue;
        }
        const auto* sample = it_sample_at(samples, s - 1u);
        if (sample == nullptr || sample->data.empty()) {
            map.met.emplace_back(s, std::nullopt);
            continue;
        }
        const auto slot = static_cast<std::uint8_t>(map.slots.size());
        Slot made = Slot::make(sample->name, it_sample_to_sample_data(*sample));
        // Sample and instrument global volumes multiply: 32 of 64 and 64 of 128 give 0.25. The
        // sample's default volume is not part of this; it goes into the sequencer tables.
        made.volume = std::max(0.0f, sample->global_volume / 64.0f * (inst.global_volume / 128.0f));
        map.slots.push_back(std::move(made));
        map.met.emplace_back(s, slot);
        map.keys[i] = KeyEntry{slot, note};
    }
    return map;
}

std::optional<EnvelopeData> it_volume_envelope_data(const it_parser::ItInstrument& inst) {
    const auto& env = inst.volume_envelope;
    // The factor makes 1024 the full fade, so a fadeout of 64 takes 0.0625 per tick and lasts 16
    // ticks.
    const float fade = static_cast<float>(inst.fadeout) * 32.0f / 32768.0f;
    EnvelopeData d;
    d.disabled_value = 1.0f;
    d.fadeout_per_tick = fade;
    if (env.on && !env.nodes.empty()) {
        for (const auto& [tick, value] : env.nodes)
            d.points.emplace_back(
                tick, static_cast<float>(std::min<std::uint8_t>(static_cast<std::uint8_t>(value), 64)) / 64.0f);
        d.enabled = true;
        d.sustain_on = env.sustain_on;
        d.loop_on = env.loop_on;
        d.sustain_point = env.sustain_begin;
        d.loop_start = env.loop_begin;
        d.loop_end = env.loop_end;
        return d;
    }
    // A fadeout matters even without a running envelope, so it is returned with no points. None
    // comes back only when there is neither.
    if (fade > 0.0f) return d;
    return std::nullopt;
}

std::optional<PanEnvelope> it_pan_swing(const it_parser::ItInstrument& inst) {
    const auto& env = inst.pan_envelope;
    if (!env.on) return std::nullopt;
    PanEnvelope e;
    bool moves = false;
    for (const auto& [tick, value] : env.nodes) {
        // IT pan nodes are already centred on 0, unlike the XM ones, so 16 gives 0.5 with no
        // offset.
        const float v = std::clamp(static_cast<float>(value) / 32.0f, -1.0f, 1.0f);
        moves = moves || v != 0.0f;
        e.points.emplace_back(tick, v);
    }
    // Nodes that all sit at the centre, or no nodes, give nothing. A constant position off the
    // centre is kept.
    if (!moves) return std::nullopt;
    e.sustain_on = env.sustain_on;
    e.loop_on = env.loop_on;
    e.sustain_point = env.sustain_begin;
    e.loop_start = env.loop_begin;
    e.loop_end = env.loop_end;
    return e;
}

InstrumentVoices it_instrument_tables(const it_parser::RawItFile& file) {
    InstrumentVoices t;
    t.slide_references.push_back({PerNotes::Flat{kNoInstrumentSlide}});
    t.instrument_volumes.push_back(1.0f);
    t.instrument_vibrato.push_back(zero_vibrato());
    t.instrument_panning.emplace_back();
    // Without instruments the pattern numbers stand for samples, so the tables get one entry per
    // sample and the per-note, new-note and duplicate tables stay wholly empty.
    const bool instrument_mode = file.uses_instruments() && !file.instruments.empty();
    if (!instrument_mode) {
        for (const auto& s : file.samples) {
            t.slide_references.push_back(
                {PerNotes::Flat{slide_reference(kPeriodClock, it_reference_rate(s.c5_speed))}});
            t.instrument_volumes.push_back(s.default_volume / 64.0f);
            t.instrument_vibrato.push_back(it_vibrato(&s));
            t.instrument_panning.push_back(s.default_pan_on ? std::optional<float>(pan_of(s.default_pan))
                                                            : std::nullopt);
        }
        return t;
    }
    t.instrument_note_volumes.emplace_back();
    t.instrument_note_panning.emplace_back();
    t.instrument_nna.push_back(NewNoteAction::Cut);
    t.instrument_duplicates.emplace_back();
    for (const auto& inst : file.instruments) {
        const bool plain = it_plain_over(file.samples, inst);
        const auto voice = it_voice_index(file, inst);
        const it_parser::ItSample* vs = voice ? &file.samples[*voice] : nullptr;
        // A plain instrument carries its sample's volume here and leaves its per-note lists empty.
        // Otherwise this is 1.0 and the per-note list holds the volumes.
        t.instrument_volumes.push_back(plain && vs ? vs->default_volume / 64.0f : 1.0f);
        // The sample's own default pan comes before the instrument's, which is used only when the
        // sample has none or there is no sample.
        if (vs && vs->default_pan_on)
            t.instrument_panning.push_back(pan_of(vs->default_pan));
        else if (inst.default_pan_on)
            t.instrument_panning.push_back(pan_of(inst.default_pan));
        else
            t.instrument_panning.emplace_back();
        std::vector<float> volumes;
        std::vector<std::optional<float>> pans;
        PerNotes::Keymapped refs;
        for (std::size_t i = 0; i < inst.note_samples.size(); ++i) {
            const auto [note, s] = inst.note_samples[i];
            const auto* sample = it_entry_sample(file.samples, s);
            if (!plain) {
                volumes.push_back(sample ? sample->default_volume / 64.0f : 1.0f);
                pans.push_back(sample && sample->default_pan_on ? std::optional<float>(pan_of(sample->default_pan))
                                                                : std::nullopt);
            }
            // The reference also absorbs the table's transposition. At a c5_speed of 8363, key 60
            // on note 60 gets about 1018, and on note 72 half of that, about 509. The key is made
            // a double before subtracting because an unsigned difference would wrap when the note
            // is higher.
            refs.values.push_back(
                sample ? static_cast<float>(std::exp2((static_cast<double>(i) - note) / 12.0) * kPeriodClock /
                                            std::max<double>(1.0, it_reference_rate(sample->c5_speed)))
                       : kNoInstrumentSlide);
        }
        t.instrument_note_volumes.push_back(std::move(volumes));
        t.instrument_note_panning.push_back(std::move(pans));
        t.slide_references.push_back({std::move(refs)});
        t.instrument_nna.push_back(inst.new_note_action);
        t.instrument_duplicates.push_back(inst.duplicate_rule);
    }
    // Filled in a pass of its own from voice_samples(), not from the voice chosen in the loop.
    // Entry 0 is already there, so the first voice lands at entry 1.
    for (const auto* s : file.voice_samples()) t.instrument_vibrato.push_back(it_vibrato(s));
    return t;
}

std::pair<float, std::uint8_t> mod_initial_tempo(const mod_parser::RawModFile& file) {
    float tempo = 125.0f;
    std::uint8_t speed = 6;
    const std::size_t first = file.orders[0];
    // A first order that names no stored pattern, or one without rows, leaves the defaults of
    // tempo 125 and speed 6.
    if (first >= file.patterns.size() || file.patterns[first].row_count() == 0) return {tempo, speed};
    const auto row = file.patterns[first].row(0);
    // Channels run from last to first, so when several set the same value the lowest channel's is
    // the one kept. Testing before the decrement stops the unsigned index at 0.
    for (std::size_t c = row.size(); c-- > 0;) {
        const auto& cell = row[c];
        if (cell.effect != 15 || cell.param == 0) continue;
        // One effect serves both: 6 sets the speed, 140 the tempo, with 32 as the first tempo. Two
        // channels can set one each.
        if (cell.param < 32)
            speed = cell.param;
        else
            tempo = static_cast<float>(cell.param);
    }
    return {tempo, speed};
}

}  // namespace vantel_dsp::formats::import
