// The project file: its exact text, the reading rules, the older link shape, the checks made on
// reading, the cords screened before a world is built, and the data folder's names.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"

using namespace vantel::project;
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
using vantel_dsp::module::cordman::InputCordDto;
namespace notation = vantel_core::notation;
namespace fs = std::filesystem;

namespace {

// Lines joined with CR LF, no final line end.
std::string crlf(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) {
        // The separator goes in front of each line after the first, so `{"a", "b"}` gives a, CR
        // LF, b, and nothing follows the closing parenthesis that ends both expected texts.
        if (!out.empty()) out += "\r\n";
        out += l;
    }
    return out;
}

// Scale and view are optional in the record. Setting both here is what makes the writer produce
// `Some(...)` for them in the expected texts.
Project empty_saved() {
    Project p;
    p.scale = 1.0f;
    p.view = ViewPoint{0.0f, 0.0f};
    return p;
}

// Position, port flow and slot configuration stay at their defaults; a test that needs others sets
// them on the returned record. The id passed in wins over any id inside `cords`, so callers leave
// that one unset.
ProjectModule module(std::uint64_t id, ModuleDiscriminants kind, CordmanDto cords = {}) {
    ProjectModule m;
    m.module_state.discriminant = kind;
    m.module_state.state = "()";
    m.module_state.cordman = std::move(cords);
    // This has to follow the move above, which replaces the whole cordman and would take the id
    // with it.
    m.module_state.cordman.module_id = ModuleId{id};
    return m;
}

// One module as text, with `%ID%` standing where the id goes. Kind, state and position are fixed,
// so two modules made from it differ in their id alone.
const char* kModuleText =
    "(module_state: (discriminant: Sin, state: \"()\", cordman: (module_id: (%ID%), inputs: [], outputs: [])), "
    "panel_position: (x: 0, y: 0))";

// The 4 is the length of `%ID%`; a longer or shorter marker needs another count here.
// `module_text(12)` puts `(12)` after `module_id:`, the parentheses being part of the template.
std::string module_text(int id) {
    std::string s = kModuleText;
    s.replace(s.find("%ID%"), 4, std::to_string(id));
    return s;
}

}  // namespace

// The comparison covers layout as well as content: empty lists stay on one line, whole floats keep
// their `.0`, the last field has a trailing comma too, and lines end in CR LF.
TEST(ProjectFile, EmptyProjectIsWrittenByteForByte) {
    auto text = notation::to_text(empty_saved());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, crlf({"(", "    modules: [],", "    scale: Some(1.0),", "    view: Some((0.0, 0.0)),",
                           "    voice_holds: [],", "    voice_hold_links: [],", "    song_data: [],",
                           "    song_data_links: [],", "    sample_entries: [],", "    teleports: [],", ")"}));
}

TEST(ProjectFile, ModulesLinksAndTeleportsAreWrittenByteForByte) {
    Project p = empty_saved();
    // This scale, the view's coordinates and the gain of 0.5 below are all exact in binary, so
    // neither the short decimals in the text nor the equality after reading back depends on
    // rounding.
    p.scale = 1.5f;
    p.view = ViewPoint{10.0f, -2.5f};
    CordmanDto cords;
    // The outer list has one element for each input port, the inner one holds the cords into that
    // port. Here input 0 takes one cord, from output 0 of module 1. Module 1 is not in the
    // project, and neither writing nor reading objects: cord ends are looked at by `screen_cords`,
    // not by the parser.
    cords.inputs = {{InputCordDto{OutputAddr{ModuleId{1}, {0}}, 0.5f}}};
    ProjectModule m = module(3, ModuleDiscriminants::Sin, cords);
    // Quotes inside a state string must be escaped in the file, since the state is itself written
    // as a quoted string. The expected line below shows each one with a backslash before it.
    m.module_state.state = "(amp:\"x\")";
    m.panel_position = GridPos{2, -1};
    m.port_flow = PortFlow::Reversed;
    p.modules.push_back(m);
    p.voice_hold_links = {CrossLink{{ModuleId{3}, 1}, {ModuleId{4}, 0}}};
    p.teleports = {ModulePair{ModuleId{7}, ModuleId{6}}};

    auto text = notation::to_text(p);
    ASSERT_TRUE(text.ok());
    // Named records spread over one line a field, while a teleport pair stays on a single line.
    // Ids are one-element tuples, `(3)`, and a port index carries a unit beside its number, `(0,
    // ())`. Changing any of these changes the files users already have.
    EXPECT_EQ(*text, crlf({"(",
                           "    modules: [",
                           "        (",
                           "            module_state: (",
                           "                discriminant: Sin,",
                           "                state: \"(amp:\\\"x\\\")\",",
                           "                cordman: (",
                           "                    module_id: (3),",
                           "                    inputs: [",
                           "                        [",
                           "                            (",
                           "                                src: (",
                           "                                    module_id: (1),",
                           "                                    port_idx: (0, ()),",
                           "                                ),",
                           "                                coef: 0.5,",
                           "                            ),",
                           "                        ],",
                           "                    ],",
                           "                    outputs: [],",
                           "                ),",
                           "            ),",
                           "            panel_position: (",
                           "                x: 2,",
                           "                y: -1,",
                           "            ),",
                           "            port_flow: Reversed,",
                           "            slot_config: None,",
                           "        ),",
                           "    ],",
                           "    scale: Some(1.5),",
                           "    view: Some((10.0, -2.5)),",
                           "    voice_holds: [],",
                           "    voice_hold_links: [",
                           "        (",
                           "            from: (",
                           "                module: (3),",
                           "                channel: 1,",
                           "            ),",
                           "            to: (",
                           "                module: (4),",
                           "                channel: 0,",
                           "            ),",
                           "        ),",
                           "    ],",
                           "    song_data: [],",
                           "    song_data_links: [],",
                           "    sample_entries: [],",
                           "    teleports: [",
                           "        ((7), (6)),",
                           "    ],",
                           ")"}));

    // Reading the same text back ties the two directions together: a field that is written but not
    // read, or read into another place, fails here even when the text above matches.
    auto back = notation::from_text<Project>(*text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, p);
}

// `bare` is the yardstick for the cases after it: the named form must read to an equal project,
// which is why both use module id 2.
TEST(ProjectFile, ReadingRules) {
    // A bare list of modules: every optional field at its default.
    auto bare = notation::from_text<Project>("Project(modules: [" + module_text(2) + "])");
    ASSERT_TRUE(bare.ok()) << bare.error().message;
    EXPECT_EQ(bare->modules.size(), 1u);
    EXPECT_EQ(bare->modules[0].port_flow, PortFlow::Forward);
    EXPECT_FALSE(bare->modules[0].slot_config.has_value());
    EXPECT_FALSE(bare->scale.has_value());
    EXPECT_FALSE(bare->view.has_value());
    EXPECT_TRUE(bare->voice_hold_links.empty() && bare->teleports.empty() && bare->sample_entries.empty());

    // Record names before their parentheses are accepted and change nothing.
    auto named = notation::from_text<Project>(
        "Project(modules: [ProjectModule(module_state: ModuleState(discriminant: Sin, state: \"()\", "
        "cordman: CordmanDto(module_id: ModuleId(2), inputs: [], outputs: [])), panel_position: GridPos(x: 0, y: 0))])");
    ASSERT_TRUE(named.ok()) << named.error().message;
    EXPECT_EQ(*named, *bare);

    // Only a record's own name: a foreign one is refused where it stands.
    const auto foreign = notation::from_text<Project>(
        "Project(modules: [ProjectModule(module_state: ModuleState(discriminant: Sin, state: \"()\", "
        "cordman: CordmanDto(module_id: Module(2), inputs: [], outputs: [])), panel_position: GridPos(x: 0, y: 0))])");
    ASSERT_FALSE(foreign.ok());
    // The prefix is line and column, both counted from 1. The adjacent literals join into one
    // line: 90 characters from the first and 31 from the second come before `Module`, so its first
    // letter stands at column 122.
    EXPECT_EQ(foreign.error().message, "1:122: expected tuple struct ModuleId, found the record name `Module`");
    // The rule holds for the outermost record as well: `Project` may stand there or be left out,
    // but no other name.
    EXPECT_FALSE(notation::from_text<Project>("Patch(modules: [])").ok());

    // An unknown field is skipped together with its whole nested value, and fields may come in any
    // order. This lets a file with additional fields still open.
    auto extra = notation::from_text<Project>("(future: [1, (a: 2)], modules: [], scale: Some(2.0))");
    ASSERT_TRUE(extra.ok()) << extra.error().message;
    // An optional compared with a plain value is unequal when empty, so this checks both that the
    // scale was read and that it is 2.0.
    EXPECT_EQ(extra->scale, 2.0f);

    struct Bad {
        const char* text;
        const char* reason;
    };
    // Missing fields are reported at whatever depth they occur, from `modules` at the top to `y`
    // inside a position. A repeated field is an error instead of the last one winning. The final
    // row puts a second record after a complete one: the reader must account for the entire text,
    // not stop at the first closing parenthesis.
    for (const Bad& b : {
             Bad{"(scale: Some(1.0))", "missing field `modules`"},
             Bad{"(modules: [], scale: Some(1.0), scale: Some(2.0))", "duplicate field `scale`"},
             Bad{"(modules: [(module_state: (discriminant: Sin, state: \"\", cordman: (module_id: (1), inputs: [], "
                 "outputs: [])))])",
                 "missing field `panel_position`"},
             Bad{"(modules: [(module_state: (discriminant: Sin, state: \"\"), panel_position: (x: 0, y: 0))])",
                 "missing field `cordman`"},
             Bad{"(modules: [(module_state: (discriminant: Sine, state: \"\", cordman: (module_id: (1), inputs: [], "
                 "outputs: [])), panel_position: (x: 0, y: 0))])",
                 "unknown variant `Sine`"},
             Bad{"(modules: [(module_state: (discriminant: Sin, state: \"\", cordman: (module_id: (1), inputs: [], "
                 "outputs: [])), panel_position: (x: 0))])",
                 "missing field `y`"},
             Bad{"(modules: []) (modules: [])", ""},
         }) {
        auto r = notation::from_text<Project>(b.text);
        // This has to stop the test on failure, because the next line reads the error, which is
        // there only when reading failed.
        ASSERT_FALSE(r.ok()) << b.text;
        EXPECT_NE(r.error().message.find(b.reason), std::string::npos) << r.error().message;
    }
}

// The repeated id 4 has module 5 between its two uses, so a check of neighbours alone would miss
// it. The refusal comes from reading itself; no separate screening call is needed.
TEST(ProjectFile, TwoModulesUnderOneIdAreRefused) {
    auto r = notation::from_text<Project>("(modules: [" + module_text(4) + ", " + module_text(5) + ", " +
                                          module_text(4) + "])");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("the project lists module 4 twice"), std::string::npos) << r.error().message;
}

// A zoom or view point that no view can take is replaced, with one notice a field naming it and
// its value; a usable one passes unchanged and unremarked.
TEST(ProjectFile, AScaleOrViewNoViewCanTakeIsReplacedWithANotice) {
    // `fields` is spliced into a project with no modules. `scale` and `view` are what must remain
    // after screening, `view` telling only whether a point is left, and `notices` lists the
    // messages in their expected order.
    struct Case {
        const char* fields;
        std::optional<float> scale;
        bool view;
        std::vector<std::string> notices;
    };
    const std::string centres = "not a point on the canvas; the view centres on the patch";
    // A finite scale outside the range moves to the nearer end: -1.0 becomes 0.25 and 40.0 becomes
    // 16.0. NaN and inf are cleared instead, so inf does not become 16.0. One bad coordinate drops
    // the whole view, but a distant finite one such as -1.0e6 stays. When both fields are bad, the
    // scale's notice comes first.
    const Case cases[] = {
        {"scale: Some(1.5), view: Some((1.0, 2.0))", 1.5f, true, {}},
        {"scale: Some(0.25), view: Some((-1.0e6, 2.0))", 0.25f, true, {}},
        {"scale: Some(-1.0)", 0.25f, false, {"scale is -1.0, outside the zooms from 0.25 to 16.0; using 0.25"}},
        {"scale: Some(0.0)", 0.25f, false, {"scale is 0.0, outside the zooms from 0.25 to 16.0; using 0.25"}},
        {"scale: Some(40.0)", 16.0f, false, {"scale is 40.0, outside the zooms from 0.25 to 16.0; using 16.0"}},
        {"scale: Some(NaN), view: Some((1.0, 2.0))",
         std::nullopt,
         true,
         {"scale is NaN, not a zoom; the view keeps its zoom"}},
        {"scale: Some(inf), view: Some((1.0, -inf))",
         std::nullopt,
         false,
         {"scale is inf, not a zoom; the view keeps its zoom", "view is (1.0, -inf), " + centres}},
        {"scale: Some(0.5), view: Some((NaN, 2.0))", 0.5f, false, {"view is (NaN, 2.0), " + centres}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        auto r = notation::from_text<Project>(std::string("(modules: [], ") + c.fields + ")");
        ASSERT_TRUE(r.ok()) << r.error().message;
        // `screen_view` changes the project in place as well as returning its notices, so it must
        // run before the two checks below.
        EXPECT_EQ(vantel::project::screen_view(*r), c.notices);
        EXPECT_EQ(r->scale, c.scale);
        EXPECT_EQ(r->view.has_value(), c.view);
    }
}

// `cross_links` takes the newer links first and the older pairs second, and its callers need not
// know which of the two a file held.
TEST(ProjectFile, OlderPairsBecomeLinksOnChannelZero) {
    auto older =
        notation::from_text<Project>("(modules: [], voice_holds: [((3), (5))], song_data: [((1), (2)), ((1), (4))])");
    ASSERT_TRUE(older.ok()) << older.error().message;
    using Link = std::pair<CrossEnd, CrossEnd>;
    EXPECT_EQ(cross_links(older->voice_hold_links, older->voice_holds),
              (std::vector<Link>{{{ModuleId{3}, 0}, {ModuleId{5}, 0}}}));
    // Module 1 stands first in both pairs and gives two links, in the order of the file; pairs
    // sharing an end are not merged.
    EXPECT_EQ(cross_links(older->song_data_links, older->song_data),
              (std::vector<Link>{{{ModuleId{1}, 0}, {ModuleId{2}, 0}}, {{ModuleId{1}, 0}, {ModuleId{4}, 0}}}));

    // Beside links, the pairs are ignored.
    auto both = notation::from_text<Project>(
        "(modules: [], voice_holds: [((3), (5))], "
        "voice_hold_links: [(from: (module: (8), channel: 2), to: (module: (9), channel: 1))])");
    ASSERT_TRUE(both.ok()) << both.error().message;
    // Channels 2 and 1 can only have come from the link, as a pair always gives channel 0. The
    // link from 3 to 5 is absent, so the two lists are not joined either.
    EXPECT_EQ(cross_links(both->voice_hold_links, both->voice_holds),
              (std::vector<Link>{{{ModuleId{8}, 2}, {ModuleId{9}, 1}}}));
}

TEST(ProjectFile, SampleEntriesAndSlotConfigurationsPassThroughTheFile) {
    // The hash is the largest unsigned 64-bit value, so passing it through a signed or floating
    // type on the way would change it. The name holds escaped quotes, and the entry nests variants
    // with and without contents, such as `Flac(...)` and `None`.
    const std::string entry =
        "SampleEntry(entry_id: (3), hash: (18446744073709551615), name: \"kick \\\"1\\\"\", sample_rate: 8000, "
        "frames: 4, channels: 1, source_bit_depth: 16, loop_mode: None, loop_start: 0, loop_end: 0, "
        "storage: Embedded(codec: Flac(stored_bits: 16), data: \"QUJD\"), consumers: [(1)], "
        "source_path: Some(\"a/b.wav\"))";
    auto r = notation::from_text<Project>(
        "(modules: [(module_state: (discriminant: Machine, state: \"\", cordman: (module_id: (1), inputs: [], "
        "outputs: [])), panel_position: (x: 0, y: 0), slot_config: Some(Flat(slots: [(name: \"a\", volume: 1.0, pan: 0.0)])))], "
        "sample_entries: [" +
        entry + "])");
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->sample_entries.size(), 1u);
    EXPECT_EQ(r->sample_entries[0].name, "kick \"1\"");
    EXPECT_EQ(r->sample_entries[0].consumers, (std::vector<ModuleId>{ModuleId{1}}));
    ASSERT_TRUE(r->modules[0].slot_config);
    auto written = notation::to_text(*r);
    ASSERT_TRUE(written.ok());
    // The round trip compares records, not texts: the input above is on one line and uses record
    // names, which is not the writer's layout.
    auto again = notation::from_text<Project>(*written);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *r);
    // A broken entry makes the whole file unreadable.
    EXPECT_FALSE(notation::from_text<Project>("(modules: [], sample_entries: [(entry_id: (1))])").ok());
}

TEST(ProjectFile, ScreeningDropsCordsOnPortsAndModulesThatDoNotExist) {
    Project p;
    // Sin has one input and one output; Out one input and none out.
    CordmanDto sin_cords;
    // The position in the outer list is the port on this module, and each address inside is the
    // far end. The first list is therefore for input 0 and the second for input 1, which Sin
    // lacks.
    sin_cords.inputs = {{InputCordDto{OutputAddr{ModuleId{1}, {0}}, 1.0f},    // Sin 1 out 0: kept
                         InputCordDto{OutputAddr{ModuleId{1}, {3}}, 1.0f},    // no output 3
                         InputCordDto{OutputAddr{ModuleId{9}, {0}}, 1.0f}},   // no module 9
                        {InputCordDto{OutputAddr{ModuleId{1}, {0}}, 1.0f}}};  // no input 1
    // Outputs are listed from the source's side, so these addresses are destinations. Input 0 of
    // module 2 exists and stays; input 1 does not, and that cord is dropped.
    sin_cords.outputs = {{InputAddr{ModuleId{2}, {0}}, InputAddr{ModuleId{2}, {1}}}};
    p.modules.push_back(module(1, ModuleDiscriminants::Sin, sin_cords));
    CordmanDto out_cords;
    out_cords.outputs = {{InputAddr{ModuleId{1}, {0}}}};  // Out has no outputs
    p.modules.push_back(module(2, ModuleDiscriminants::Out, out_cords));

    std::vector<std::string> notices = screen_cords(p);
    // Three notices come from Sin's inputs (output 3, module 9, input 1), one from its output into
    // input 1 of module 2, and one from the output Out does not have.
    EXPECT_EQ(notices.size(), 5u);
    const CordmanDto& sin = p.modules[0].module_state.cordman;
    // The list for the missing input 1 is removed, not just emptied, so the number of lists
    // matches the ports the module has. For Out that leaves no output lists at all.
    ASSERT_EQ(sin.inputs.size(), 1u);
    EXPECT_EQ(sin.inputs[0], (std::vector<InputCordDto>{InputCordDto{OutputAddr{ModuleId{1}, {0}}, 1.0f}}));
    EXPECT_EQ(sin.outputs[0], (std::vector<InputAddr>{InputAddr{ModuleId{2}, {0}}}));
    EXPECT_TRUE(p.modules[1].module_state.cordman.outputs.empty());
    // Cord ends read as module:port, source first. The index pins the order too: two notices come
    // before this one, although it is the second bad cord in the lists above.
    EXPECT_EQ(notices[2], "the cord from 9:0 to 1:0 names a module the project does not hold; it is dropped");

    // Screening edits the project it is given, so a second pass sees the repaired lists and must
    // find nothing more to say.
    EXPECT_TRUE(screen_cords(p).empty()) << "a screened project passes unchanged";
}

// The data folder is the project's path without its extension, so it sits beside the file, and
// samples go in a folder inside it. Only names are computed here; the test creates nothing on
// disk.
TEST(ProjectFile, DataFolder) {
    EXPECT_EQ(data_dir("songs/Night.vntl"), fs::path("songs/Night"));
    EXPECT_EQ(samples_dir(data_dir("songs/Night.vntl")), fs::path("songs/Night/samples"));
}

TEST(ProjectFile, SavedAndLoadedThroughTheFile) {
    // `dir` refers to a path held by `t`, so `t` has to live until the last file access of the
    // test.
    const vantel_test::TempDir t;
    const fs::path& dir = t.path();
    Project p = empty_saved();
    // Id 0 is an ordinary module id and must survive saving like any other; it does not mean that
    // there is no module.
    p.modules.push_back(module(0, ModuleDiscriminants::TeleRx));
    ASSERT_TRUE(vantel::saved::save_to_file(p, dir / "vantel-project.vntl"));
    auto back = vantel::saved::load_from_file<Project>(dir / "vantel-project.vntl");
    // The loader gives back an optional, without the parser's message, so a failure here shows
    // only that nothing could be loaded.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);
}
