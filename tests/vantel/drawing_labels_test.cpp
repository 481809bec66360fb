/*
 * Tests how modules get their text labels and how a reading finds its panel. A label is the name
 * in the parameter store or, when that is empty, the channels of the module's song; with neither
 * it stays empty. The lookup needs module id and incarnation to match together.
 */
#include <gtest/gtest.h>

#include <map>

#include "vantel/drawing/labels.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_dsp/song_data.hpp"

using namespace vantel::drawing;

TEST(ArrangementLabels, TrackNameWinsThenChannels) {
    // Channels count from 0 in the data and from 1 in the label, in any order: lowest 1 and
    // highest 4 give 2-5.
    EXPECT_EQ(channel_label(std::vector<std::uint8_t>{3, 1, 4, 2}), "Ch 2-5");
    EXPECT_EQ(channel_label(std::vector<std::uint8_t>{0, 0, 0}), "Ch 1");
    EXPECT_EQ(channel_label({}), "");

    using vantel_core::ids::ModuleId;
    using vantel_core::param::LayoutParamId;
    using vantel_core::param::ParamValue;
    vantel::engine::ui_param_store::UiParamStore store;
    vantel_dsp::layout_ctx::SongDataRegistry songs;
    const ModuleId named{1}, empty_name{2}, bare{3};
    for (ModuleId m : {named, empty_name}) store.declare(m, {});
    store.set_layout_param(named, LayoutParamId{3}, ParamValue::Str{"Drums"});
    store.set_layout_param(empty_name, LayoutParamId{3}, ParamValue::Str{""});
    songs.set(empty_name, std::make_shared<const vantel_dsp::song_data::SequencerPatternData>());
    // The last id was neither declared in the store nor given a song, and still gets an empty
    // label in its place.
    const ModuleId ids[3] = {named, empty_name, bare};
    EXPECT_EQ(arrangement_labels(ids, store, songs), (std::vector<std::string>{"Drums", "", ""}));

    // A song's lanes name the channels they carry.
    vantel_dsp::song_data::SequencerPatternData song;
    // Only channels 4 and 1 are carried; the label spans lowest to highest, gaps included.
    song.lanes = {{4, 0, 0.5f, 1.0f}, {1, 1, 0.5f, 1.0f}};
    songs.set(empty_name, std::make_shared<const vantel_dsp::song_data::SequencerPatternData>(song));
    EXPECT_EQ(arrangement_labels(ids, store, songs), (std::vector<std::string>{"Drums", "Ch 2-5", ""}));
}

TEST(Addressee, OnlyThePanelOfTheSameIncarnation) {
    struct Panel {
        vantel_core::ids::Incarnation inc;
        vantel_core::ids::Incarnation incarnation() const { return inc; }
    };
    struct Reading {
        vantel_core::ids::ModuleId module;
        vantel_core::ids::Incarnation incarnation;
    };
    const auto a = vantel_core::ids::Incarnation::mint(), b = vantel_core::ids::Incarnation::mint();
    std::map<vantel_core::ids::ModuleId, Panel> panels{{vantel_core::ids::ModuleId{7}, Panel{a}}};
    EXPECT_EQ(addressee(panels, Reading{vantel_core::ids::ModuleId{7}, a}), &panels.begin()->second);
    // A matching id is not enough: a reading from another incarnation finds no panel.
    EXPECT_EQ(addressee(panels, Reading{vantel_core::ids::ModuleId{7}, b}), nullptr);
    EXPECT_EQ(addressee(panels, Reading{vantel_core::ids::ModuleId{8}, a}), nullptr);
}
