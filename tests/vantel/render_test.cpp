/*
 * Checks offline rendering from the bottom up: header bytes, the rounding of seconds to frames and
 * the summary text are compared with fixed values, then render_offline runs on small sources and
 * the files it leaves are read back. The last tests start the program itself in a fresh folder and
 * judge it by exit status, output streams and the files found. A frame is two 32-bit floats behind
 * a 68-byte header, so the expected size is 68 + frames * 8, and most file checks rest on that
 * sum.
 */
#include "vantel/render/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/render/wav.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel::render;

// The header of a one-second file, byte by byte.
const std::uint8_t one_second_header[68] = {
    'R',  'I',  'F',  'F',  0x5C, 0x62, 0x05, 0x00, 'W',  'A', 'V',  'E',  'f',  'm',  't',  ' ',  40,
    0,    0,    0,    0xFE, 0xFF, 2,    0,    0x44, 0xAC, 0,   0,    0x20, 0x62, 0x05, 0x00, 8,    0,
    32,   0,    22,   0,    32,   0,    3,    0,    0,    0,   0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
    0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71, 'd', 'a',  't',  'a',  0x20, 0x62, 0x05, 0x00,
};

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, so a comparison fails instead of the helper throwing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The length is passed because the header holds zero bytes; built from the pointer alone, the
// string would end after seven characters.
std::string one_second_header_text() { return std::string(reinterpret_cast<const char*>(one_second_header), 68); }

TEST(WavHeader, MatchesTheExtensibleFloatLayout) {
    auto h = wav::header(44100);
    EXPECT_EQ(std::string(h.begin(), h.end()), one_second_header_text());
    auto empty = wav::header(0);
    // The RIFF size counts what follows its own field: 68 - 8 = 60 with no samples, and 352800 +
    // 60 = 352860, or 0x0005625C, for one second.
    EXPECT_EQ(empty[4], 60);  // RIFF size of a file with no samples
    // The lowest byte of the data length, which sits right behind the "data" tag at offsets 60 to
    // 63.
    EXPECT_EQ(empty[64], 0);
    // 0xFFFFFFFC less 60 is 4294967232 bytes of samples, or 536870904 frames. One more frame adds
    // 8 and no longer fits in 32 bits.
    auto largest = wav::header(max_wav_frames);
    EXPECT_EQ(std::vector<std::uint8_t>(largest.begin() + 4, largest.begin() + 8),
              (std::vector<std::uint8_t>{0xFC, 0xFF, 0xFF, 0xFF}))
        << "the last frame count whose RIFF size still fits";
}

// 1e-6 s is 0.0441 of a frame and rounds to none, while exactly half a frame rounds up to one.
// Negative and NaN lengths count as zero, and 1e300 must be clamped before the conversion, since
// casting a double beyond the integer's range is undefined.
TEST(FrameCount, RoundsHalvesAwayAndSaturates) {
    const std::pair<double, std::uint64_t> cases[] = {
        {1.0, 44100},
        {0.5, 22050},
        {1e-6, 0},
        {0.5 / 44100.0, 1},  // exactly half a frame
        {-1.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [seconds, frames] : cases) EXPECT_EQ(frame_count(seconds), frames) << seconds;
}

TEST(RenderStatsText, ShowsLengthWallTimeAndRatio) {
    using std::chrono::milliseconds;
    // 44100 frames at 44100 Hz last 1.0 s, and 1.0 / 0.5 gives the ratio 2. A wall time of zero
    // must print as infinite, and zero frames as a ratio of 0.
    EXPECT_EQ(to_text({milliseconds(500), 44100, 44100.0f}), "1.0s of audio in 0.50s (2x realtime)");
    EXPECT_EQ(to_text({milliseconds(0), 44100, 44100.0f}), "1.0s of audio in 0.00s (infx realtime)");
    EXPECT_EQ(to_text({milliseconds(10), 0, 44100.0f}), "0.0s of audio in 0.01s (0x realtime)");
}

// Blocks of a fixed length whose samples count up, so the file shows which frames reached it.
class CountingSource final : public StereoSource {
public:
    explicit CountingSource(std::size_t length) : length_(length) {}
    // Writes and answers a whole block even when fewer frames are left, so the cutting is up to
    // the caller, and `out` must have room for length_ * 2 floats.
    std::size_t fill(std::span<float> out, std::uint64_t frames_left) override {
        for (std::size_t i = 0; i < length_ * 2; ++i) out[i] = static_cast<float>(next_++);
        ++blocks;
        // Counts the calls that were told the rest fits into this block; a correct countdown makes
        // that happen once per render.
        if (frames_left <= length_) ++final_blocks;
        return length_;
    }
    int blocks = 0;
    int final_blocks = 0;

private:
    std::size_t length_;
    // Counts floats, not frames: frame n carries 2n and 2n + 1. The values stay far below 2^24, so
    // each converts to float exactly.
    std::uint32_t next_ = 0;
};

TEST(RenderOffline, StreamsWholeBlocksAndCutsTheLastOne) {
    auto folder = vantel_test::fresh_folder("render-partial");
    CountingSource source(64);
    const double seconds = 150.0 / 44100.0;  // 150 frames: two whole blocks and part of a third
    auto stats = render_offline(source, folder / "a.wav", seconds);
    ASSERT_TRUE(stats.ok()) << stats.error().message;
    EXPECT_EQ(stats->frames, 150u);
    EXPECT_EQ(source.blocks, 3);
    // With blocks of 64 the frames left run 150, 86, 22, and only the last is within one block.
    EXPECT_EQ(source.final_blocks, 1);
    std::string file = slurp(folder / "a.wav");
    // 68 + 1200 = 1268 bytes; the third block's surplus of 42 frames must not reach the file.
    ASSERT_EQ(file.size(), 68u + 150u * 8u);
    EXPECT_EQ(file.substr(0, 68), std::string(reinterpret_cast<const char*>(wav::header(150).data()), 68));
    std::vector<float> samples(300);
    std::memcpy(samples.data(), file.data() + 68, 300 * sizeof(float));
    // Stops at the first wrong sample, whose index tells which block was lost, repeated or cut in
    // the wrong place.
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], static_cast<float>(i)) << i;
}

TEST(RenderOffline, ARenderOverAnEarlierOneReplacesItAndLeavesNothingBeside) {
    auto folder = vantel_test::fresh_folder("render-over");
    { std::ofstream(folder / "a.wav") << "the earlier render"; }
    // A second name for the same file contents. Writing into a.wav in place would change kept.wav
    // too, so the check after the loop shows that the render made a new file and moved it over the
    // name.
    fs::create_hard_link(folder / "a.wav", folder / "kept.wav");
    // The first round replaces foreign text, the second a file that a render wrote itself.
    for (int round = 0; round < 2; ++round) {
        CountingSource source(64);
        auto stats = render_offline(source, folder / "a.wav", 150.0 / 44100.0);
        ASSERT_TRUE(stats.ok()) << stats.error().message;
        EXPECT_EQ(slurp(folder / "a.wav").size(), 68u + 150u * 8u) << round;
    }
    EXPECT_EQ(slurp(folder / "kept.wav"), "the earlier render") << "another name of the earlier file keeps it";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "kept.wav"}));
}

// The earlier file is handed over only once the new render holds the name, whole and under a
// temporary's name beside it; a new name hands nothing over.
TEST(RenderOffline, AnEarlierRenderIsHandedToTheDiscardWholeOnceTheNewOneIsInPlace) {
    for (const bool over_earlier : {true, false}) {
        SCOPED_TRACE(over_earlier ? "over an earlier file" : "a new name");
        auto folder = vantel_test::fresh_folder("render-discard");
        if (over_earlier) std::ofstream(folder / "a.wav") << "the earlier render";
        std::vector<fs::path> handed;
        CountingSource source(64);
        // The callback runs inside render_offline, so its checks see the folder at the moment of
        // the handover.
        auto stats = render_offline(source, folder / "a.wav", 150.0 / 44100.0, [&](fs::path earlier) {
            EXPECT_EQ(earlier.parent_path(), folder);
            EXPECT_EQ(slurp(earlier), "the earlier render");
            EXPECT_EQ(slurp(folder / "a.wav").size(), 68u + 150u * 8u) << "the new render is in place first";
            handed.push_back(std::move(earlier));
        });
        ASSERT_TRUE(stats.ok()) << stats.error().message;
        ASSERT_EQ(handed.size(), over_earlier ? 1u : 0u);
        // Whoever takes the earlier file must also remove it. The test does that here, which is
        // why the listing below may hold a.wav alone.
        for (const fs::path& f : handed) fs::remove(f);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"a.wav"});
    }
}

TEST(RenderOffline, ZeroFramesGiveTheBareHeader) {
    auto folder = vantel_test::fresh_folder("render-empty");
    SilentSource silence;
    // A length that rounds to zero frames is a valid render, not an error.
    auto stats = render_offline(silence, folder / "empty.wav", 1e-6);
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->frames, 0u);
    EXPECT_EQ(slurp(folder / "empty.wav"), std::string(reinterpret_cast<const char*>(wav::header(0).data()), 68));
}

TEST(RenderOffline, AFileThatCannotBeWrittenIsAnError) {
    auto folder = vantel_test::fresh_folder("render-unwritable");
    { std::ofstream(folder / "plain-file") << "x"; }
    SilentSource silence;
    // A plain file cannot have children, so this path fails whatever rights the test runs with.
    auto under_a_file = render_offline(silence, folder / "plain-file" / "out.wav", 1.0);
    ASSERT_FALSE(under_a_file.ok());
    EXPECT_TRUE(under_a_file.error().message.starts_with("Failed to write " +
                                                         (folder / "plain-file" / "out.wav").string() + ": "))
        << under_a_file.error().message;
    auto a_folder = render_offline(silence, folder, 1.0);
    EXPECT_FALSE(a_folder.ok());
    // 13000 s are 573300000 frames, above the limit of 536870904 that a WAV header can state.
    auto too_long = render_offline(silence, folder / "long.wav", 13000.0);
    EXPECT_FALSE(too_long.ok());
    EXPECT_FALSE(fs::exists(folder / "long.wav")) << "refused before the file is made";
}

TEST(HeadlessRender, WritesTheFileTheCommandLineNames) {
    struct Case {
        std::string value;
        std::string file;
        std::uintmax_t bytes;
    };
    // One second is 68 + 352800 bytes and half a second 68 + 176400. The default length of 30 s
    // comes to 10584068.
    const Case cases[] = {
        {"out.wav:1", "out.wav", 352'868},
        {"sub/dir/out.wav:0.5", "sub/dir/out.wav", 176'468},
        // A colon followed by a folder is the path's own, and the length the default.
        {"a:b/out.wav", "a:b/out.wav", 68 + 30ull * 44100 * 8},
    };
    for (const Case& c : cases) {
        auto folder = vantel_test::fresh_folder("headless");
        auto run = vantel_test::run_vantel({"--app-dir", "app", "--render", c.value}, folder);
        EXPECT_EQ(run.status, 0) << c.value << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.value;
        ASSERT_TRUE(fs::exists(folder / c.file)) << c.value;
        EXPECT_EQ(fs::file_size(folder / c.file), c.bytes) << c.value;
        EXPECT_FALSE(fs::exists(folder / "app")) << "a render writes nothing under the app folder";
        // The list covers the whole folder, so a leftover temporary or a second output would show
        // here as well.
        EXPECT_EQ(vantel_test::files_below(folder), std::vector<std::string>{c.file});
        if (c.value == "out.wav:1") {
            EXPECT_EQ(slurp(folder / c.file).substr(0, 68), one_second_header_text());
        }
    }
}

TEST(HeadlessRender, AModuleWhoseStateDoesNotReadKeepsItsDefaultsAndIsToldOnce) {
    auto folder = vantel_test::fresh_folder("headless-defaults");
    auto project = vantel::world::default_patch();
    // The bracket is never closed, so the state text cannot be parsed, while the project file
    // around it stays readable.
    project.modules[3].module_state.state = "(gain: [)";
    ASSERT_TRUE(vantel::saved::save_to_file(project, folder / "p.vntl"));
    auto run = vantel_test::run_vantel({"--app-dir", "app", "--render", "out.wav:0.1", "p.vntl"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "out.wav"));
    // Logged where it happened, and shown once as an error notice.
    std::size_t shown = 0;
    // Advancing by one after a match keeps the search from finding the same place again; the loop
    // ends when nothing more is found.
    for (std::size_t at = 0; (at = run.out.find("WARN vantel::messages", at)) != std::string::npos; ++at) ++shown;
    EXPECT_EQ(shown, 1u) << run.out;
    EXPECT_NE(run.out.find("WARN vantel::messages: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": Attn #3 kept its defaults: "), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder / "app")) << "a render writes nothing back";
}

TEST(HeadlessRender, AnUnwritableFileEndsWithStatusOne) {
    auto folder = vantel_test::fresh_folder("headless-unwritable");
    { std::ofstream(folder / "plain-file") << "x"; }
    auto run = vantel_test::run_vantel({"--render", "plain-file/out.wav:1"}, folder);
    EXPECT_EQ(run.status, 1);
    // The message repeats the path as it was typed, relative to the folder the program ran in.
    EXPECT_TRUE(run.err.starts_with("vantel: Failed to write plain-file/out.wav: ")) << run.err;
}

}  // namespace
