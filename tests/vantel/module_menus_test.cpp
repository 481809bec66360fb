// The kinds' context menus, built from panels brought into a world the way a patch gets them:
// their rows are compared as text with the goldens under tests/golden/menus/, and the rows that
// act are chosen to see what they change or ask for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/widgets/module_ui/menus.hpp"
#include "vantel_dsp/modules/data/arranger_sections.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/song_data.hpp"

namespace fs = std::filesystem;
namespace menu = vantel::widgets::menu;
namespace mui = vantel::widgets::module_ui;
using vantel::keymap::action::Tag;
using vantel::world::Introduction;
using vantel::world::Landing;
using vantel::world::World;
using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::sample::data::SampleData;

namespace {

// One line a row: its mark ("(*)" "( )" radio, "[x]" "[ ]" check), label, key-cap subtitle,
// "(disabled)" and hint; "# " a caption, "---" a separator.
std::string text_of(const std::vector<menu::MenuItem>& rows) {
    std::string out;
    for (const menu::MenuItem& r : rows) {
        if (const auto* h = std::get_if<menu::MenuItem::Heading>(&r.v)) {
            out += "# " + h->label + "\n";
        } else if (const auto* e = r.entry()) {
            std::string mark = "   ";
            if (const auto* m = std::get_if<menu::RowIcon::Mark>(&e->icon.v))
                mark = m->radio ? (m->on ? "(*)" : "( )") : (m->on ? "[x]" : "[ ]");
            out += mark + " " + e->label;
            if (e->subtitle) out += "  [" + *e->subtitle + "]";
            if (e->disabled) out += "  (disabled)";
            if (e->hint) out += "  -- " + *e->hint;
            out += "\n";
        } else if (r.sub()) {
            out += "> " + r.sub()->label + "\n";
        } else {
            out += "---\n";
        }
    }
    return out;
}

void expect_golden_text(const std::vector<menu::MenuItem>& rows, const std::string& name) {
    const std::string got = text_of(rows);
    const fs::path golden = fs::path(VANTEL_SOURCE_DIR) / "tests" / "golden" / "menus" / (name + ".txt");
    if (const char* up = std::getenv("VANTEL_UPDATE_GOLDEN"); up && std::string(up) == "1") {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << got;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden text " << golden << " (VANTEL_UPDATE_GOLDEN=1 writes it)";
    const std::string want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, want) << name;
}

std::vector<std::string> labels_of(const std::vector<menu::MenuItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (const auto* e = r.entry()) out.push_back(e->label);
    return out;
}

const menu::MenuItem::Entry& entry_named(const std::vector<menu::MenuItem>& rows, std::string_view label) {
    for (const auto& r : rows)
        if (const auto* e = r.entry(); e && e->label == label) return *e;
    ADD_FAILURE() << "no row " << label;
    static const menu::MenuItem::Entry none{"", {}, {}, menu::MenuAction{menu::Run{}}};
    return none;
}

// A world of panels brought in by the world's own introduction, with the default key map.
struct Patch {
    World w = World::empty();
    vantel::keymap::KeyMap keys{vantel::keymap::defaults::default_bindings()};

    ModuleId add(ModuleDiscriminants kind, std::uint64_t id) {
        Introduction::of(w, false).introduce(Module::create(kind, ModuleId{id}),
                                             Landing{Landing::At{{static_cast<std::int32_t>(8 * id), 0}}},
                                             vantel_panel_decl::orient::PortFlow::Forward);
        return ModuleId{id};
    }
    menu::MenuBuildContext ctx(ModuleId m) const {
        return {&w.panels.at(m), &w.samples, &w.params, &w.teleports, &keys, m};
    }
    // The panel's whole menu as it opens, through the builder the layout gave the panel.
    std::vector<menu::MenuItem> opened(ModuleId m) const {
        const auto& builder = w.panels.at(m).menu;
        if (!builder || !*builder) return {};
        return (*builder)(ctx(m), menu::MenuContext{menu::MenuContext::Panel{m}}).items;
    }
    std::optional<menu::WidgetRequest> choose(ModuleId m, const std::vector<menu::MenuItem>& rows,
                                              std::string_view label) {
        const auto& e = entry_named(rows, label);
        const auto* run = std::get_if<menu::Run>(&e.action.v);
        if (!run || !*run) {
            ADD_FAILURE() << label << " has no callback";
            return std::nullopt;
        }
        bool dirty = false;
        menu::MenuActionContext a{&w.panels.at(m), &w.samples, &dirty, m};
        return (*run)(a);
    }
};

vantel_dsp::sample::data::SharedSample looped_stereo() {
    SampleData d = SampleData::from_values(std::vector<float>(2 * 22050, 0.25f), 2, 22050,
                                           vantel_dsp::sample::data::BitDepth::I16);
    d.loop = vantel_dsp::sample::data::SampleLoop{100, 2000, 0, vantel_dsp::sample::data::LoopMode::PingPong};
    d.add_loop_window();
    return std::move(d).into_arc();
}

}  // namespace

TEST(ModuleMenus, EveryKindWithAMenuGetsItsBuilderOnItsPanel) {
    const std::map<ModuleDiscriminants, std::string> first_row = {
        {ModuleDiscriminants::Machine, "Play as a roller"},
        {ModuleDiscriminants::Roller, "Play as a drum kit"},
        {ModuleDiscriminants::Dispatcher, "Implode into one slot table"},
        {ModuleDiscriminants::Sampler, "No sample loaded"},
        {ModuleDiscriminants::TrackerSequencer, "Format: MOD"},
        {ModuleDiscriminants::TeleTx, "Show Spare Ports"},
        {ModuleDiscriminants::TeleRx, "No transmitters in this patch"},
    };
    std::size_t hooked = 0;
    for (std::size_t k = 0; k < vantel_dsp::modules::kModuleKindCount; ++k) {
        const auto kind = static_cast<ModuleDiscriminants>(k);
        hooked += mui::menu_hook_for(kind) ? 1 : 0;
        const bool has = first_row.contains(kind) || kind == ModuleDiscriminants::Arranger;
        EXPECT_EQ(static_cast<bool>(mui::menu_hook_for(kind)), has) << vantel_dsp::modules::name(kind);
    }
    EXPECT_EQ(hooked, 8u);
    // Introduced panels carry them: the first row each shows on opening.
    Patch p;
    std::uint64_t id = 1;
    for (const auto& [kind, label] : first_row) {
        const ModuleId m = p.add(kind, id++);
        const auto rows = p.opened(m);
        ASSERT_FALSE(rows.empty()) << vantel_dsp::modules::name(kind);
        const auto* h = std::get_if<menu::MenuItem::Heading>(&rows.front().v);
        EXPECT_EQ(h ? h->label : rows.front().entry()->label, label) << vantel_dsp::modules::name(kind);
    }
    // A Sin has no menu at all; an Arranger's reads what its matrix shows, its sizes first.
    EXPECT_FALSE(p.w.panels.at(p.add(ModuleDiscriminants::Sin, 20)).menu);
    const auto arranger = p.opened(p.add(ModuleDiscriminants::Arranger, 21));
    ASSERT_FALSE(arranger.empty());
    const auto* sizes = std::get_if<menu::MenuItem::Heading>(&arranger.front().v);
    EXPECT_TRUE(sizes && sizes->label == "Visible positions");
}

TEST(ModuleMenus, ASamplerWithoutSampleStillOffersStorageAndCodec) {
    Patch p;
    const ModuleId s = p.add(ModuleDiscriminants::Sampler, 1);
    const auto rows = mui::sampler_menu(p.ctx(s));
    expect_golden_text(rows, "sampler_empty");
    // Nothing to act on: choosing a storage or codec row changes nothing and asks nothing.
    EXPECT_FALSE(p.choose(s, rows, "Embed"));
    EXPECT_FALSE(p.choose(s, rows, "FLAC"));
    EXPECT_EQ(p.w.samples.get_entry_for_module(s), nullptr);
}

TEST(ModuleMenus, ASharedSampleOffersMakeUniqueAndItsRowsActOnTheRegistry) {
    Patch p;
    const ModuleId a = p.add(ModuleDiscriminants::Sampler, 1);
    const ModuleId b = p.add(ModuleDiscriminants::Sampler, 2);
    const ModuleId c = p.add(ModuleDiscriminants::Sampler, 3);
    const auto data = looped_stereo();
    for (ModuleId m : {a, b, c}) p.w.samples.register_sample(m, data, "pad", std::string("/s/pad.wav"));
    ASSERT_EQ(p.w.samples.consumer_count(a), 3u);

    auto rows = mui::sampler_menu(p.ctx(a));
    expect_golden_text(rows, "sampler_shared");
    EXPECT_FALSE(p.choose(a, rows, "Absolute"));
    EXPECT_FALSE(p.choose(a, rows, "Ogg"));
    EXPECT_EQ(p.w.samples.get_entry_for_module(a)->storage_mode, vantel_dsp::sample::storage::StorageMode::Absolute);
    EXPECT_EQ(p.w.samples.get_entry_for_module(b)->codec_pref, vantel_dsp::sample::storage::CodecPref::OggVorbis);

    EXPECT_FALSE(p.choose(a, rows, "Make unique"));
    EXPECT_EQ(p.w.samples.consumer_count(a), 1u);
    EXPECT_EQ(p.w.samples.consumer_count(b), 2u);
    // Chosen again off the stale menu, the row finds nothing left to share and does nothing.
    EXPECT_FALSE(p.choose(a, rows, "Make unique"));
    EXPECT_EQ(p.w.samples.consumer_count(a), 1u);

    // Now the lone copy can join the other two again.
    rows = mui::sampler_menu(p.ctx(a));
    EXPECT_EQ(entry_named(rows, "Dedup").subtitle, std::optional<std::string>("+2 others"));
    EXPECT_EQ(labels_of(rows).back(), "Dedup");
    EXPECT_FALSE(p.choose(a, rows, "Dedup"));
    EXPECT_EQ(p.w.samples.consumer_count(a), 3u);
}

TEST(ModuleMenus, TrackerRowSizesFollowTheLongestPattern) {
    struct Case {
        std::uint16_t longest;
        std::vector<std::uint16_t> sizes;
    };
    const Case cases[] = {
        {64, {8, 16, 32, 48, 64}}, {128, {16, 32, 48, 64, 128}}, {3, {3}}, {4, {2, 4}},
        {16, {2, 4, 8, 16}},       {50, {6, 12, 25, 48, 50}},
    };
    for (const Case& c : cases) EXPECT_EQ(mui::tracker_row_sizes(c.longest), c.sizes) << c.longest;
}

TEST(ModuleMenus, ATrackerMenuReadsItsFollowModeAndWritesWhatItsRowsName) {
    Patch p;
    const ModuleId t = p.add(ModuleDiscriminants::TrackerSequencer, 1);
    // Its pattern display shows 32 rows of an XM song whose longest pattern has 64, with
    // instrument numbers picking lanes.
    for (auto& widget : p.w.panels.at(t).widgets)
        if (auto* kind = widget.kind.get_if<vantel::widgets::display::DisplayKind>();
            kind && kind->kind() == vantel::widgets::DisplayKindDiscriminant::TrackerPattern) {
            auto* d = &std::get<vantel::widgets::tracker_pattern::TrackerPatternWidget>(kind->v);
            vantel_dsp::song_data::SequencerPatternData song;
            song.patterns = {vantel_dsp::song_data::Pattern::empty(16, 4),
                             vantel_dsp::song_data::Pattern::empty(64, 4)};
            song.format = vantel_dsp::song_data::TrackerFormat::XM;
            song.lane_meaning = vantel_dsp::song_data::LaneMeanings::Instrument{};
            d->song = std::move(song);
            d->visible_rows = 32;
        }
    // A follow mode out of range counts as "Off".
    p.w.params.set_param(t, ParamId{0}, ParamValue::U8{5});
    const auto rows = mui::tracker_menu(p.ctx(t));
    expect_golden_text(rows, "tracker_follow_5");

    const auto follow = p.choose(t, rows, "Edge");
    ASSERT_TRUE(follow);
    EXPECT_EQ(std::get<menu::request::SetParam>(follow->v), (menu::request::SetParam{ParamId{0}, ParamValue::U8{1}}));
    const auto size = p.choose(t, rows, "16 rows");
    ASSERT_TRUE(size);
    EXPECT_EQ(std::get<menu::request::SetLayout>(size->v),
              (menu::request::SetLayout{LayoutParamId{0}, ParamValue::U16{16}}));
    const auto lane = p.choose(t, rows, "Out on INS");
    ASSERT_TRUE(lane);
    EXPECT_EQ(std::get<menu::request::Perform>(lane->v).action.tag(), Tag::InstrumentPicksSample);

    p.w.params.set_param(t, ParamId{0}, ParamValue::F32{1.0f});
    EXPECT_FATAL(mui::tracker_menu(p.ctx(t)), "a tracker's follow mode is a byte");
}

TEST(ModuleMenus, MatrixSizesOfferTheTableUpToTheLimitAndTheCurrent) {
    const std::uint16_t positions[] = {6, 8, 12, 16, 24, 32};
    const std::uint16_t tracks[] = {2, 4, 6, 8, 12, 16, 24};
    struct Case {
        std::span<const std::uint16_t> table;
        std::uint16_t limit, current;
        std::vector<std::uint16_t> sizes;
    };
    const Case cases[] = {
        {positions, 10, 8, {6, 8, 12}},
        {positions, 10, 20, {6, 8, 12, 20}},
        {positions, 40, 6, {6, 8, 12, 16, 24, 32}},
        {positions, 0, 6, {6}},
        {tracks, 1, 1, {1, 2}},
        {tracks, 1, 3, {2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(mui::matrix_sizes(c.table, c.limit, c.current), c.sizes) << c.limit;
}

TEST(ModuleMenus, AnArrangersRowsReadTheStoreAndFallBackOnOddValues) {
    Patch p;
    const ModuleId a = p.add(ModuleDiscriminants::Arranger, 1);
    // Wrong variant and out of range: Instant and "16 lines".
    p.w.params.set_layout_param(a, LayoutParamId{4}, ParamValue::U16{1});
    p.w.params.set_layout_param(a, LayoutParamId{5}, ParamValue::U8{9});
    const auto rows =
        mui::arranger_rows({.tracks = 1, .total_positions = 10, .shown_positions = 16, .shown_tracks = 1}, p.ctx(a));
    expect_golden_text(rows, "arranger_10_positions_1_track");
    const auto tracks = p.choose(a, rows, "2 tracks");
    ASSERT_TRUE(tracks);
    EXPECT_EQ(std::get<menu::request::SetLayout>(tracks->v),
              (menu::request::SetLayout{LayoutParamId{1}, ParamValue::U16{2}}));
    const auto sync = p.choose(a, rows, "Sync");
    ASSERT_TRUE(sync);
    EXPECT_EQ(std::get<menu::request::SetLayout>(sync->v),
              (menu::request::SetLayout{LayoutParamId{4}, ParamValue::U8{1}}));
    const auto line = p.choose(a, rows, "1 line");
    ASSERT_TRUE(line);
    EXPECT_EQ(std::get<menu::request::SetLayout>(line->v),
              (menu::request::SetLayout{LayoutParamId{5}, ParamValue::U8{6}}));

    p.w.params.set_layout_param(a, LayoutParamId{4}, ParamValue::U8{1});
    p.w.params.set_layout_param(a, LayoutParamId{5}, ParamValue::U8{0});
    const auto set =
        mui::arranger_rows({.tracks = 3, .total_positions = 40, .shown_positions = 8, .shown_tracks = 4}, p.ctx(a));
    EXPECT_TRUE(std::get<menu::RowIcon::Mark>(entry_named(set, "Sync").icon.v).on);
    EXPECT_TRUE(std::get<menu::RowIcon::Mark>(entry_named(set, "Pattern").icon.v).on);
    EXPECT_FALSE(std::get<menu::RowIcon::Mark>(entry_named(set, "16 lines").icon.v).on);
}

TEST(ModuleMenus, TheSparePortsRowShowsAndFlipsLayoutParameterTwo) {
    struct Case {
        std::optional<ParamValue> stored;
        bool checked;
        std::uint8_t written;
    };
    const Case cases[] = {
        {std::nullopt, true, 1},      {ParamValue::U8{1}, false, 0}, {ParamValue::U8{0}, true, 1},
        {ParamValue::U8{7}, true, 1}, {ParamValue::U16{1}, true, 1},
    };
    for (const Case& c : cases) {
        Patch p;
        const ModuleId tx = p.add(ModuleDiscriminants::TeleTx, 1);
        if (c.stored) p.w.params.set_layout_param(tx, LayoutParamId{2}, *c.stored);
        const auto rows = mui::tele_tx_menu(p.ctx(tx));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::get<menu::RowIcon::Mark>(rows[0].entry()->icon.v), (menu::RowIcon::Mark{false, c.checked}));
        const auto asked = p.choose(tx, rows, "Show Spare Ports");
        ASSERT_TRUE(asked);
        EXPECT_EQ(std::get<menu::request::SetLayout>(asked->v),
                  (menu::request::SetLayout{LayoutParamId{2}, ParamValue::U8{c.written}}));
    }
    Patch p;
    expect_golden_text(mui::tele_tx_menu(p.ctx(p.add(ModuleDiscriminants::TeleTx, 1))), "tele_tx");
}

TEST(ModuleMenus, AReceiverListsTheTransmittersAndTunes) {
    Patch p;
    const ModuleId rx = p.add(ModuleDiscriminants::TeleRx, 1);
    expect_golden_text(mui::tele_rx_menu(p.ctx(rx)), "tele_rx_alone");

    const ModuleId named = p.add(ModuleDiscriminants::TeleTx, 7);
    const ModuleId bare = p.add(ModuleDiscriminants::TeleTx, 3);
    p.w.params.set_layout_param(named, LayoutParamId{0}, ParamValue::Str{"Drums"});
    p.w.params.set_layout_param(bare, LayoutParamId{0}, ParamValue::U8{4});  // not a text: no title
    p.w.teleports.replace({named, bare}, {}, {{rx, bare}});
    const auto rows = mui::tele_rx_menu(p.ctx(rx));
    expect_golden_text(rows, "tele_rx_tuned");
    const auto to_named = p.choose(rx, rows, "Drums");
    ASSERT_TRUE(to_named);
    EXPECT_EQ(std::get<menu::request::Tune>(to_named->v), (menu::request::Tune{named}));
    const auto off = p.choose(rx, rows, "Tune to nothing");
    ASSERT_TRUE(off);
    EXPECT_EQ(std::get<menu::request::Tune>(off->v), (menu::request::Tune{std::nullopt}));

    // Listening to none: no way to tune to nothing.
    p.w.teleports.replace({named, bare}, {}, {});
    EXPECT_EQ(labels_of(mui::tele_rx_menu(p.ctx(rx))), (std::vector<std::string>{"Drums", "Untitled (3)"}));
}

TEST(ModuleMenus, ActionRowsPerformTheirActionAndShowItsChord) {
    Patch p;
    const ModuleId machine = p.add(ModuleDiscriminants::Machine, 1);
    const ModuleId roller = p.add(ModuleDiscriminants::Roller, 2);
    const ModuleId dispatcher = p.add(ModuleDiscriminants::Dispatcher, 3);
    expect_golden_text(mui::slot_sampler_menu(p.ctx(machine)), "machine");
    EXPECT_EQ(labels_of(mui::slot_sampler_menu(p.ctx(roller))).front(), "Play as a drum kit");
    const auto rows = mui::dispatcher_menu(p.ctx(dispatcher));
    const auto asked = p.choose(dispatcher, rows, "Implode into one slot table");
    ASSERT_TRUE(asked);
    EXPECT_EQ(std::get<menu::request::Perform>(asked->v).action.tag(), Tag::ImplodeDispatcher);

    // The subtitle is the bound chord, and none without a binding or a key map.
    const vantel::keymap::action::Action implode(Tag::ImplodeDispatcher);
    EXPECT_EQ(mui::action_row("x", implode, &p.keys).entry()->subtitle, p.keys.chord_label(implode));
    const vantel::keymap::KeyMap unbound;
    EXPECT_EQ(mui::action_row("x", implode, &unbound).entry()->subtitle, std::nullopt);
    EXPECT_EQ(mui::action_row("x", implode, nullptr).entry()->subtitle, std::nullopt);
}

TEST(ModuleMenus, TheMatrixMenuOffersSectionRowsByWhereTheColumnStands) {
    using vantel_dsp::modules::arranger::SectionMarks;
    using vantel_dsp::modules::arranger::Sections;
    // "A" runs from 0 and is cut off at 12; nothing holds the positions from 12 on.
    const Sections sections(Sections::Marks{{0, SectionMarks::Start{"A"}}, {12, SectionMarks::End{}}});
    using T = mui::MatrixTarget;
    const std::vector<std::string> columns = {"Insert column", "Duplicate column", "Delete column",
                                              "Loop this position"};
    struct Case {
        std::uint16_t p;
        bool selection;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {0, false, {"Rename section", "Loop this section", "Remove section"}},
        {4, false, {"New section here", "Cut section here", "Loop this section"}},
        {4, true, {"New section over selection", "Cut section here", "Loop this section"}},
        {12, false, {"Rejoin section"}},
        {20, false, {"New section here"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want = columns;
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(labels_of(mui::matrix_menu({T::Kind::Column, c.p}, &sections, c.selection, nullptr)), want) << c.p;
    }
    EXPECT_EQ(labels_of(mui::matrix_menu({T::Kind::Column, 0}, nullptr, true, nullptr)), columns);
    EXPECT_EQ(labels_of(mui::matrix_menu({T::Kind::Slot, 0}, &sections, true, nullptr)),
              (std::vector<std::string>{"Make unique", "Icon", "Mute slot", "Clear", "Split run here",
                                        "Loop this position"}));

    // Rejoining and removing are one action.
    Patch p;
    const ModuleId a = p.add(ModuleDiscriminants::Arranger, 1);
    for (auto [at, label] : {std::pair<std::uint16_t, std::string_view>{12, "Rejoin section"}, {0, "Remove section"}}) {
        const auto asked = p.choose(a, mui::matrix_menu({T::Kind::Column, at}, &sections, false, nullptr), label);
        ASSERT_TRUE(asked);
        EXPECT_EQ(std::get<menu::request::Perform>(asked->v).action.tag(), Tag::MatrixRemoveSection);
    }
}
