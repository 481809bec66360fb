// A tracker file given with --import on the real binary: one that fails to read or parse ends a
// render with its sentence before anything is rendered, and leaves a playing run going on.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_vantel.hpp"
#include "small_song.hpp"

namespace {
using vantel_test::fresh_folder;
using vantel_test::run_vantel;
using vantel_test::key_off_song;
using vantel_test::offset_past_end_song;
using vantel_test::sample_mode_key_off_song;
using vantel_test::small_song;

TEST(ImportBinary, AFileThatDoesNotParseEndsTheRunBeforeTheRender) {
    const auto folder = fresh_folder("import_refused");
    const std::string xm = "Extended Module: " + std::string(20, 'a') + "\x1A" + std::string(20, ' ') + "\x03\x01";
    std::ofstream(folder / "old.xm", std::ios::binary) << xm;
    std::ofstream(folder / "tiny.mod", std::ios::binary) << "abc";
    struct Case {
        const char* file;
        std::string line;
    };
    const Case cases[] = {
        {"old.xm", "vantel: Failed to import XM file: XM parse error: unsupported XM version: 1.03\n"},
        {"tiny.mod", "vantel: Failed to import tracker file: file too small for MOD format\n"},
        {"missing.it", "vantel: Failed to read tracker file: No such file or directory (missing.it)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto run = run_vantel({"--app-dir", "app", "--import", c.file, "--render", "out.wav:0.1"}, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

// Without --render the program plays on with the project it had: the refusal is logged.
TEST(ImportBinary, AFileThatDoesNotParseLeavesAPlayingRunGoingOn) {
    const auto folder = fresh_folder("import_refused_playing");
    std::ofstream(folder / "tiny.mod", std::ios::binary) << "abc";
    vantel_test::Running vantel({"--app-dir", "app", "--import", "tiny.mod"}, folder, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(vantel.read_until("Failed to import tracker file: file too small for MOD format"));
    ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
    EXPECT_TRUE(vantel.running());
    const vantel_test::Run run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

TEST(ImportBinary, ASongImportsAndRenders) {
    const auto folder = fresh_folder("import_song");
    std::ofstream(folder / "song.mod", std::ios::binary) << small_song();
    struct Case {
        std::vector<std::string> extra;
        const char* line;
    };
    const Case cases[] = {
        {{}, "Imported tracker file along the instrument axis: 1 sequencers"},
        {{"--track-axis", "channel"}, "Imported tracker file along the channel axis: 1 sequencers"},
        {{"--extract"}, "A song of one row has nothing to re-cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove(folder / "out.wav");
        std::vector<std::string> args = {"--app-dir", "app", "--import", "song.mod", "--render", "out.wav:0.5"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = run_vantel(args, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE((run.out + run.err).find(c.line), std::string::npos) << run.out << run.err;
        EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));
    }
}

// Two channels playing one instrument come in as two rows along the channel axis; the re-cut by
// instrument brings them onto one track, and its run still renders.
TEST(ImportBinary, ExtractRegroupsTheRowsOfTheImportedSong) {
    const auto folder = fresh_folder("import_extract");
    std::ofstream(folder / "song.mod", std::ios::binary) << small_song(true);
    auto run = run_vantel(
        {"--app-dir", "app", "--import", "song.mod", "--track-axis", "channel", "--extract", "--render", "out.wav:0.5"},
        folder);
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.status, 0) << log;
    EXPECT_NE(log.find("Imported tracker file along the channel axis: 2 sequencers"), std::string::npos) << log;
    EXPECT_NE(log.find("2 rows became 1 track of "), std::string::npos) << log;
    EXPECT_NE(log.find("8 cells moved, 0 cuts written; "), std::string::npos) << log;
    EXPECT_NE(log.find(" modules taken out"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));
}

std::filesystem::path tracker_songs() {
    for (std::filesystem::path p = VANTEL_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (std::filesystem::is_directory(p / "shared/corpus/tracker/songs")) return p / "shared/corpus/tracker/songs";
    return {};
}

// The loudest sample of a 32-bit float WAV file, past its 44-byte-or-longer header.
float peak_of(const std::filesystem::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = bytes.find("data");
    if (data == std::string::npos) return 0.0f;
    float peak = 0.0f;
    for (std::size_t at = data + 8; at + 4 <= bytes.size(); at += 4) {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + at, 4);
        if (std::isfinite(v)) peak = std::max(peak, std::abs(v));
    }
    return peak;
}

// The left channel of a render (32-bit float stereo).
std::vector<float> left_channel(const std::filesystem::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    const auto data = bytes.find("data");
    if (data == std::string::npos) return left;
    for (std::size_t at = data + 8; at + 8 <= bytes.size(); at += 8) {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + at, 4);
        left.push_back(v);
    }
    return left;
}

// A key-off onto a release point of 0: the level ramps down over the tick the envelope glides
// through, and the voice is not stopped before it arrives, so no step is larger than the ramp's.
TEST(ImportBinary, KeyOffOntoASilentReleasePointRampsWithoutAClick) {
    const auto folder = fresh_folder("import_key_off");
    std::ofstream(folder / "keyoff.xm", std::ios::binary) << key_off_song();
    auto run = run_vantel({"--app-dir", "app", "--import", "keyoff.xm", "--render", "out.wav:1"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<float> left = left_channel(folder / "out.wav");
    constexpr std::size_t row = 5292, tick = 882;
    ASSERT_GT(left.size(), 8 * row);
    float level = 0.0f;
    for (std::size_t f = 0; f < 4 * row; ++f) level = std::max(level, std::abs(left[f]));
    ASSERT_GT(level, 0.05f);
    float step = 0.0f;
    std::size_t at = 0;
    for (std::size_t f = 4 * row - 100; f + 1 < 8 * row - 100; ++f) {
        if (const float d = std::abs(left[f + 1] - left[f]); d > step) step = d, at = f;
    }
    EXPECT_LE(step, 2.0f * level / static_cast<float>(tick)) << "a step of " << step << " at frame " << at;
}

float peak_between(const std::vector<float>& left, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t f = from; f < std::min(to, left.size()); ++f) peak = std::max(peak, std::abs(left[f]));
    return peak;
}

// The fidelity of the tracker formats' own rules through the import: an XM note whose sample
// offset lies past its sample's end sounds nothing until the next note (and the next, inside the
// sample, plays); an IT song without instruments plays on past a key-off, out of the sustain
// loop into the loop, until a new note on the channel cuts it.
TEST(ImportBinary, TheFormatsDecideWhatAnOffsetPastTheEndAndAKeyOffSound) {
    const auto folder = fresh_folder("import_format_rules");
    constexpr std::size_t row = 5292;
    struct Span {
        std::size_t from, to;  // rows
        bool sounds;
    };
    struct Case {
        const char* file;
        std::string bytes;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {"offset.xm", offset_past_end_song(), {{0, 4, false}, {4, 8, true}}},
        {"keyoff.it", sample_mode_key_off_song(), {{0, 4, true}, {5, 8, true}, {9, 16, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(folder / c.file, std::ios::binary) << c.bytes;
        std::filesystem::remove(folder / "out.wav");
        auto run = run_vantel({"--app-dir", "app", "--import", c.file, "--render", "out.wav:2"}, folder);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<float> left = left_channel(folder / "out.wav");
        ASSERT_GT(left.size(), 16 * row);
        for (const Span& s : c.spans) {
            // A row's first frames may still hold the ramp of the row before.
            const float peak = peak_between(left, s.from * row + 512, s.to * row);
            if (s.sounds)
                EXPECT_GT(peak, 0.02f) << "rows " << s.from << " to " << s.to;
            else
                EXPECT_LT(peak, 1e-4f) << "rows " << s.from << " to " << s.to;
        }
    }
}

// A corpus song cut along its channels comes in as two rows, which the re-cut folds into one
// track; the regrouped patch still plays the song.
TEST(ImportBinary, ExtractRegroupsACorpusSongAndItStillSounds) {
    const auto songs = tracker_songs();
    if (songs.empty()) GTEST_SKIP() << "no tracker corpus";
    const auto folder = fresh_folder("import_extract_corpus");
    auto run = run_vantel({"--app-dir", "app", "--import", (songs / "crystals.mod").string(), "--track-axis", "channel",
                           "--extract", "--render", "out.wav:4"},
                          folder);
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.status, 0) << log;
    EXPECT_NE(log.find("2 rows became 1 track of 8 lanes; 1479 cells moved, 0 cuts written; 12 modules taken out"),
              std::string::npos)
        << log;
    EXPECT_GT(peak_of(folder / "out.wav"), 0.01f);
}

// Corpus songs cut short: one that ends before the instruments or patterns its header declares is
// refused naming the file and where it was cut, with no render; one short only of its last
// sample's bytes imports, renders and logs one warning.
TEST(ImportBinary, ASongCutShortIsRefusedAndOneShortOfSampleBytesImportsWithAWarning) {
    const auto songs = tracker_songs();
    if (songs.empty()) GTEST_SKIP() << "no tracker corpus";
    const auto folder = fresh_folder("import_cut_short");
    struct Case {
        const char* song;
        std::int64_t keep;  // bytes kept; below 0, bytes dropped from the end
        const char* cut;
        std::string line;  // the refusal, or the warning
        bool refused;
    };
    const Case cases[] = {
        {"Fight2.it", 1000, "cut.it", "vantel: Failed to import IT file: cut.it ends inside instrument 1 of 10\n",
         true},
        {"inside_out.s3m", 1000, "cut.s3m",
         "vantel: Failed to import S3M file: cut.s3m ends inside instrument 10 of 31\n", true},
        {"Fight2.it", 14000, "cut.it", "vantel: Failed to import IT file: cut.it ends inside pattern 2 of 8\n", true},
        {"roadblas.xm", 5000, "cut.xm", "vantel: Failed to import XM file: cut.xm ends inside pattern 11 of 59\n",
         true},
        {"crystals.mod", 3000, "cut.mod",
         "vantel: Failed to import tracker file: cut.mod ends inside pattern 2 of 11\n", true},
        {"Fight2.it", -100, "cut.it",
         "cut.it ends inside the data of sample 10 of 84: the sample keeps only the frames the file holds", false},
        {"inside_out.s3m", -100, "cut.s3m",
         "cut.s3m ends inside the data of instrument 31 of 31: the sample keeps only the frames the file holds", false},
        {"ZONE-2A.mod", -100, "cut.mod",
         "cut.mod ends inside the data of sample 8 of 31: the sample keeps only the frames the file holds", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " " + std::to_string(c.keep));
        std::ifstream in(songs / c.song, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 20000u);
        bytes.resize(c.keep >= 0 ? static_cast<std::size_t>(c.keep) : bytes.size() - static_cast<std::size_t>(-c.keep));
        std::ofstream(folder / c.cut, std::ios::binary) << bytes;
        std::filesystem::remove(folder / "out.wav");
        auto run = run_vantel({"--app-dir", "app", "--import", c.cut, "--render", "out.wav:0.1"}, folder);
        const std::string log = run.out + run.err;
        if (c.refused) {
            EXPECT_EQ(run.status, 1) << log;
            EXPECT_NE(run.err.find(c.line), std::string::npos) << log;
            EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
        } else {
            EXPECT_EQ(run.status, 0) << log;
            EXPECT_TRUE(std::filesystem::exists(folder / "out.wav"));
            const auto at = log.find(c.line);
            EXPECT_NE(at, std::string::npos) << log;
            EXPECT_EQ(log.find(" ends inside", at + c.line.size()), std::string::npos) << "one warning: " << log;
        }
    }
}

}  // namespace
