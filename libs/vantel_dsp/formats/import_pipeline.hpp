#pragma once
// A tracker file turned into an imported patch: read, exploded, cut along the track axis, laid out
// as one row per track with its sequencer, then the master section, the clock and the transport.
// Each format adds its instrument tables, its sample players and its clock start.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/import.hpp"
#include "vantel_dsp/formats/import_entry.hpp"
#include "vantel_dsp/formats/imported_patch.hpp"
#include "vantel_dsp/formats/row_build.hpp"
#include "vantel_dsp/formats/types.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

namespace vantel_dsp::formats::import {

using extract::TrackAxis;

// The tracker sequencer's per-instrument tables, which every imported sequencer receives a copy
// of; entry 0 stands for no instrument.
using modules::tracker_sequencer::InstrumentVoices;
using modules::tracker_sequencer::PerNote;
using modules::tracker_sequencer::PerNotes;

// The float nearest 14317456 / 28130, the slide reference of no instrument.
inline constexpr float kNoInstrumentSlide = 508.98059f;

InstrumentVoices mod_instrument_tables(const mod_parser::RawModFile& file);
InstrumentVoices s3m_instrument_tables(const s3m_parser::RawS3mFile& file);
InstrumentVoices xm_instrument_tables(const xm_parser::RawXmFile& file);
InstrumentVoices it_instrument_tables(const it_parser::RawItFile& file);

// MOD's clock start: the speed and tempo effects of the first row the song plays.
std::pair<float, std::uint8_t> mod_initial_tempo(const mod_parser::RawModFile& file);

// XM instruments.
Keymap xm_keymap(const xm_parser::XmInstrument& instrument);
bool xm_multi_sample(const xm_parser::XmInstrument& instrument);
std::optional<OneSample> xm_instrument_audio(const std::vector<xm_parser::XmInstrument>& instruments,
                                             std::size_t number);
std::optional<EnvelopeData> xm_volume_envelope_data(const xm_parser::XmInstrument& instrument);
std::optional<PanEnvelope> xm_pan_swing(const xm_parser::XmInstrument& instrument);

// IT instruments.
bool it_plain(const std::vector<it_parser::ItSample>& samples, const it_parser::ItInstrument& instrument);
Keymap it_keymap(const std::vector<it_parser::ItSample>& samples, const it_parser::ItInstrument& instrument);
std::optional<EnvelopeData> it_volume_envelope_data(const it_parser::ItInstrument& instrument);
std::optional<PanEnvelope> it_pan_swing(const it_parser::ItInstrument& instrument);
std::uint32_t it_reference_rate(std::uint32_t c5_speed) noexcept;

// The rest of an import once the file is parsed; it cannot fail.
ImportedPatch import_parsed(const RawTrackerFile& file, ModuleId first, std::int32_t ox, std::int32_t oy,
                            TrackAxis axis, MasterHighPass high_pass);

// The four entries over a file's bytes.
vantel_core::Result<ImportedPatch, mod_parser::ModError> import_mod_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                         std::int32_t oy, TrackAxis axis,
                                                                         MasterHighPass high_pass);
vantel_core::Result<ImportedPatch, S3mImportError> import_s3m_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                   std::int32_t oy, TrackAxis axis,
                                                                   MasterHighPass high_pass);
vantel_core::Result<ImportedPatch, XmImportError> import_xm_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                 std::int32_t oy, TrackAxis axis,
                                                                 MasterHighPass high_pass);
vantel_core::Result<ImportedPatch, ItImportError> import_it_file(Bytes bytes, ModuleId first, std::int32_t ox,
                                                                 std::int32_t oy, TrackAxis axis,
                                                                 MasterHighPass high_pass);

}  // namespace vantel_dsp::formats::import
