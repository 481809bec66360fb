// Every real tracker file kept beside the repository: whole songs and one-rule behaviour files
// read; damaged files read with their faults clamped or are refused with a sentence.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/tracker_file.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"

namespace {
using namespace vantel_dsp::formats;

// The shared tracker corpus, wherever the checkout lies.
std::filesystem::path tracker_corpus() {
    for (std::filesystem::path p = VANTEL_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (std::filesystem::is_directory(p / "shared/corpus/tracker")) return p / "shared/corpus/tracker";
    return {};
}

template <class File>
void check_mod_like(const File& f) {
    for (const auto& s : f.samples) EXPECT_LE(s.loop_start + s.loop_length, s.data.size());
}

// The reader's refusal text, or empty when the file reads; the records' invariants are checked.
std::string read_one(const std::filesystem::path& path, Bytes bytes) {
    const std::string ext = path.extension().string();
    if (ext == ".mod") {
        auto r = mod_parser::parse_mod(bytes);
        if (!r) return r.error().message();
        EXPECT_EQ(r->samples.size(), 31u);
        check_mod_like(*r);
        for (const auto& p : r->patterns) EXPECT_EQ(p.row_count(), 64u);
        EXPECT_EQ(r->sample_shapes().size(), 32u);
    } else if (ext == ".s3m") {
        auto r = s3m_parser::parse_s3m(bytes);
        if (!r) return r.error().message();
        for (const auto& s : r->samples) {
            EXPECT_LE(s.loop_start, s.loop_end);
            EXPECT_LE(s.loop_end, s.data.size());
        }
        for (const auto& p : r->patterns) EXPECT_EQ(p.rows.size(), 64u);
    } else if (ext == ".xm") {
        auto r = xm_parser::parse_xm(bytes);
        if (!r) return r.error().message();
        for (const auto& p : r->patterns) {
            EXPECT_EQ(p.rows.size(), p.row_count);
            for (const auto& row : p.rows) EXPECT_EQ(row.size(), r->channel_count);
        }
        for (const auto& i : r->instruments) {
            for (const auto& s : i.samples) EXPECT_LE(std::size_t{s.loop_start} + s.loop_length, s.data.size());
        }
        EXPECT_EQ(r->sample_shapes().size(), r->instruments.size() + 1);
    } else if (ext == ".it") {
        auto r = it_parser::parse_it(bytes);
        if (!r) return r.error().message();
        for (const auto& s : r->samples) {
            EXPECT_LE(s.loop_begin, s.loop_end);
            EXPECT_LE(s.loop_end, s.data.size());
            EXPECT_LE(s.sustain_end, s.data.size());
        }
        for (const auto& p : r->patterns) {
            EXPECT_EQ(p.rows.size(), p.row_count);
            EXPECT_GE(p.row_count, 1);
            EXPECT_LE(p.row_count, 256);
        }
        EXPECT_EQ(r->sample_shapes().size(), r->voice_samples().size() + 1);
    } else {
        ADD_FAILURE() << "not a tracker file";
    }
    return {};
}

// Whole files the readers refuse: trackers' dialects outside the four formats as read (old
// 15-sample and other trackers' MOD tags, XM before version 1.04 or with a short header).
const std::map<std::string, std::string> refused = {
    {"songs/dontyou.xm", "unsupported XM version: 1.02"},
    {"behaviour/Gaffeltruck.mod", "unrecognized format tag: ['F', 'E', 'S', 'T']"},
    {"behaviour/ice113.mod", "unrecognized format tag: ['6', 'p', 'Z', 'X']"},
    {"behaviour/ice21.mod", "15-sample legacy format not supported"},
    {"behaviour/ice21_filter.mod", "15-sample legacy format not supported"},
    {"behaviour/ice22.mod", "15-sample legacy format not supported"},
    {"behaviour/ice22_filter.mod", "15-sample legacy format not supported"},
    {"behaviour/ice231.mod", "unrecognized format tag: ['A', 'c', ']', '`']"},
    {"behaviour/ice231_filterext.mod", "15-sample legacy format not supported"},
    {"behaviour/ice234_filter.mod", "15-sample legacy format not supported"},
    {"behaviour/ice21_ambiguous.xm", "not an XM file (bad signature or missing $1A)"},
    {"behaviour/pattern_jump_octalyser_break.mod", "unrecognized format tag: ['C', 'D', '6', '1']"},
    {"behaviour/pattern_loop_octalyser.mod", "unrecognized format tag: ['C', 'D', '6', '1']"},
    {"behaviour/pattern_loop_octalyser_breakjump.mod", "unrecognized format tag: ['C', 'D', '6', '1']"},
    {"behaviour/pattern_loop_dt.mod", "unrecognized format tag: ['F', 'A', '0', '6']"},
    {"behaviour/bidi_sync.xm", "XM truncated in header body: need 336 bytes, have 81"},
    {"behaviour/xm_no_cxx_dxx_memory.xm", "XM truncated in header body: need 336 bytes, have 81"},
    {"behaviour/test.xm", "XM truncated in header body: need 336 bytes, have 82"},
    {"behaviour/set_position_mid_pattdelay.xm", "XM truncated in header body: need 336 bytes, have 83"},
};

TEST(TrackerCorpus, EveryFileReadsOrIsRefusedWithASentence) {
    const auto corpus = tracker_corpus();
    if (corpus.empty()) GTEST_SKIP() << "no tracker corpus beside the checkout";
    std::size_t files = 0;
    for (const std::string folder : {"songs", "behaviour", "malformed"}) {
        for (const auto& e : std::filesystem::directory_iterator(corpus / folder)) {
            ++files;
            const std::string name = folder + "/" + e.path().filename().string();
            SCOPED_TRACE(name);
            auto bytes = read_tracker_file(e.path());
            ASSERT_TRUE(bytes) << bytes.error().message;
            const std::string refusal = read_one(e.path(), as_bytes(*bytes));
            if (folder == "malformed") continue;  // reads clamped, or any sentence
            const auto known = refused.find(name);
            EXPECT_EQ(refusal, known == refused.end() ? "" : known->second);
        }
    }
    EXPECT_GT(files, 100u);
}

// "M.K." songs whose size fits both 4 and 8 channels: crystals.mod is a real 8-channel one and
// its cells say so; the other songs of the tag stay at 4.
TEST(TrackerCorpus, ProTrackerTaggedSongsKeepTheirChannelCounts) {
    const auto corpus = tracker_corpus();
    if (corpus.empty()) GTEST_SKIP() << "no tracker corpus beside the checkout";
    for (const auto& [song, channels] : {std::pair{"crystals.mod", 8}, {"ZONE-2A.mod", 4}, {"nebulos.mod", 4}}) {
        SCOPED_TRACE(song);
        auto bytes = read_tracker_file(corpus / "songs" / song);
        ASSERT_TRUE(bytes) << bytes.error().message;
        auto r = mod_parser::parse_mod(as_bytes(*bytes));
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->channel_count, channels);
    }
}

// A 4-channel song with bytes appended of the size its patterns would take at 8 channels (here a
// copy of its last sample bytes) stays a 4-channel song with the same samples.
TEST(TrackerCorpus, AppendedBytesOfEightChannelSizeLeaveAFourChannelSong) {
    const auto corpus = tracker_corpus();
    if (corpus.empty()) GTEST_SKIP() << "no tracker corpus beside the checkout";
    auto bytes = read_tracker_file(corpus / "songs/ZONE-2A.mod");
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto song = mod_parser::parse_mod(as_bytes(*bytes));
    ASSERT_TRUE(song);
    ASSERT_EQ(song->channel_count, 4);
    std::vector<std::uint8_t> longer(bytes->begin(), bytes->end());
    const std::size_t extra = song->patterns.size() * 1024;
    ASSERT_LT(extra, bytes->size());
    longer.resize(bytes->size() + extra);
    std::copy(bytes->end() - static_cast<std::ptrdiff_t>(extra), bytes->end(),
              longer.begin() + static_cast<std::ptrdiff_t>(bytes->size()));
    auto r = mod_parser::parse_mod(longer);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->channel_count, 4);
    ASSERT_EQ(r->patterns.size(), song->patterns.size());
    EXPECT_EQ(r->patterns.back().channels, song->patterns.back().channels);
    EXPECT_EQ(r->patterns.back().cells, song->patterns.back().cells);
    for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(r->samples[i].data, song->samples[i].data) << "sample " << i;
}

}  // namespace
