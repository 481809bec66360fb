#pragma once
// A decoded tracker sample as the shared sample record every sample player plays: the frames,
// their overview, the playback rate at the format's reference note, the source bit depth and the
// loops with their windows.
#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel_dsp::formats::import {

// A rate in Hz rounded to the nearest integer (halves away from zero) and held to 32 bits.
std::uint32_t sample_rate_of(double hz) noexcept;

sample::data::SharedSample mod_sample_to_sample_data(const mod_parser::ModSample& s);
sample::data::SharedSample s3m_sample_to_sample_data(const s3m_parser::S3mSample& s);
sample::data::SharedSample xm_sample_to_sample_data(const xm_parser::XmSample& s);
sample::data::SharedSample it_sample_to_sample_data(const it_parser::ItSample& s);

}  // namespace vantel_dsp::formats::import
