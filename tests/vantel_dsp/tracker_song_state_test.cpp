// The tracker sequencer's saved song: it becomes the shared pattern data on loading and is
// written back on saving; a pattern that does not fill its rows fails the whole record.
#include <gtest/gtest.h>

#include <string>

#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/song_data.hpp"

namespace {
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::Module;
using K = vantel_dsp::modules::ModuleDiscriminants;

const char* kCell = "(note:48,instrument:2,volume:255,vol_cmd:None,vol_val:0,effect_cmd:None,effect_val:0,"
                    "global_cmd:None,global_val:0)";

TEST(TrackerSongState, SavedSongBecomesTheSharedSong) {
    Module t = Module::create(K::TrackerSequencer, ModuleId{4});
    const std::string text = std::string("(format: S3M, patterns: [(num_rows: 1, num_channels: 1, cells: [") + kCell +
                             "])], sequence: [0, None, Some((index: 0, muted: true))], lanes: [(lane_column: 0)])";
    ASSERT_TRUE(t.load(text)) << text;
    auto song = t.song_data_provider();
    ASSERT_TRUE(song);
    ASSERT_EQ(song->patterns.size(), 1u);
    EXPECT_EQ(song->patterns[0].cells[0].note, 48);
    EXPECT_EQ(song->sequence.size(), 3u);
    EXPECT_EQ(song->format, vantel_dsp::formats::types::TrackerFormat::S3M);
    EXPECT_EQ(song->pan_param, vantel_dsp::formats::explode::PanParam::Half);
    ASSERT_EQ(song->lanes.size(), 1u);
    const std::string dumped = t.dump();
    EXPECT_NE(dumped.find("format:S3M"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("Some((index:0,muted:true))"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("note:48"), std::string::npos) << dumped;
}

TEST(TrackerSongState, PatternThatDoesNotFillItsRowsFailsTheRecord) {
    Module t = Module::create(K::TrackerSequencer, ModuleId{4});
    const std::string text =
        std::string("(patterns: [(num_rows: 2, num_channels: 1, cells: [") + kCell + "])], sequence: [0])";
    auto st = t.load(text);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find("pattern 0: a pattern of 2 rows and 1 channels holds 1 cells"), std::string::npos)
        << st.error().message;
    EXPECT_TRUE(t.song_data_provider()->patterns.empty());
}

}  // namespace
