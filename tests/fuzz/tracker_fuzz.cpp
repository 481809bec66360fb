// Any bytes: each tracker reader answers a file or an error sentence, never reads outside the
// bytes it was given, and keeps its records' own invariants.
#include <cstdint>
#include <cstdlib>

#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"

namespace {

// Aborts in every build type, where assert would vanish under NDEBUG, and libFuzzer then reports
// the input that led here.
void require(bool holds) {
    if (!holds) std::abort();
}

// Tells a refusal from an answer, and holds each refusal to carrying some message. Only after
// false may the caller dereference the result.
template <class R>
bool refused(const R& r) {
    if (r.ok()) return false;
    require(!r.error().message().empty());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace f = vantel_dsp::formats;
    const f::Bytes bytes(data, size);
    if (auto mod = f::mod_parser::parse_mod(bytes); !refused(mod)) {
        // The loop may end exactly at the data's end: start 2 and length 6 need at least 8
        // entries.
        for (const auto& s : mod->samples) require(s.loop_start + s.loop_length <= s.data.size());
    }
    if (auto s3m = f::s3m_parser::parse_s3m(bytes); !refused(s3m)) {
        for (const auto& s : s3m->samples) require(s.loop_start <= s.loop_end && s.loop_end <= s.data.size());
        for (const auto& p : s3m->patterns) require(p.rows.size() == f::s3m_parser::s3m_rows);
    }
    if (auto xm = f::xm_parser::parse_xm(bytes); !refused(xm)) {
        for (const auto& p : xm->patterns) require(p.rows.size() == p.row_count && p.row_count <= 1024);
        // Widening the start first makes the sum run in size_t, so fields narrower than that
        // cannot wrap and pass the check falsely.
        for (const auto& i : xm->instruments)
            for (const auto& s : i.samples) require(std::size_t{s.loop_start} + s.loop_length <= s.data.size());
        // One shape more than there are instruments, so a file with none must still give one.
        require(xm->sample_shapes().size() == xm->instruments.size() + 1);
    }
    if (auto it = f::it_parser::parse_it(bytes); !refused(it)) {
        for (const auto& s : it->samples)
            require(s.loop_begin <= s.loop_end && s.loop_end <= s.data.size() && s.sustain_end <= s.data.size());
        for (const auto& p : it->patterns)
            require(p.rows.size() == p.row_count && p.row_count >= 1 && p.row_count <= 256);
        require(it->sample_shapes().size() == it->voice_samples().size() + 1);
    }
    return 0;
}
