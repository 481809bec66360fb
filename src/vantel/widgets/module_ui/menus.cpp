/*
 * Builds the context-menu rows that module kinds add, and those of the arranger's matrix.
 * menu_hook_for picks the function for a kind, and that function reads the build context once to
 * decide which rows appear, which are marked and which are disabled. Choosing a row runs its
 * closure, which either returns a WidgetRequest for the handler or acts on the sample registry
 * directly. The closures hold copies and no pointer from the build context; whatever else they
 * need comes from the action context passed when they run.
 */
#include "vantel/widgets/module_ui/menus.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/data/arranger_sections.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer_layout.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel::widgets::module_ui {

namespace {

using keymap::action::Action;
using keymap::action::Tag;
using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::sample::storage::CodecPref;
using vantel_dsp::sample::storage::StorageMode;
using widgets::menu::MenuActionContext;
using widgets::menu::RowIcon;
using widgets::menu::Run;
using widgets::menu::WidgetRequest;
namespace rq = widgets::menu::request;

// A row that acts on the registry (or the panel) itself and asks nothing of the handler.
template <class F>
Run quietly(F f) {
    // The return type is spelled out because nullopt alone would be deduced as its own type and
    // not as an empty request. The closure is not mutable, so f needs a call operator that is
    // const.
    return [f = std::move(f)](MenuActionContext& ctx) -> std::optional<WidgetRequest> {
        f(ctx);
        return std::nullopt;
    };
}

Run asks(WidgetRequest request) {
    // The stored request is returned as a copy, so running the row again gives the same request.
    return [request = std::move(request)](MenuActionContext&) -> std::optional<WidgetRequest> { return request; };
}

Run writes_layout(LayoutParamId param, ParamValue value) {
    return asks(WidgetRequest{rq::SetLayout{param, std::move(value)}});
}

// Marks a row on or off as the caller says. Nothing here ties the rows of a group together, so
// each caller has to derive all its marks from one current value.
MenuItem radio(std::string label, bool on, Run run, std::optional<std::string> hint = std::nullopt) {
    MenuItemBuilder b(std::move(label));
    b.icon(RowIcon::mark(true, on)).action(std::move(run));
    if (hint) b.with_hint(std::move(*hint));
    return b.build();
}

std::optional<ParamValue> layout_value(const MenuBuildContext& ctx, std::uint16_t id) {
    // A menu built without a store and a store without the value look the same to callers, so one
    // fallback covers both.
    if (!ctx.store) return std::nullopt;
    return ctx.store->get_layout_param(ctx.module, LayoutParamId{id});
}

// A layout byte read as a choice: anything but a U8 up to `max` is `fallback`.
std::uint8_t layout_choice(const MenuBuildContext& ctx, std::uint16_t id, std::uint8_t max, std::uint8_t fallback) {
    const std::optional<ParamValue> v = layout_value(ctx, id);
    const auto* b = v ? v->get_if<ParamValue::U8>() : nullptr;
    // Presence, form and range are tested in that order. With max 6 and fallback 1, a stored U8 of
    // 6 stays 6, while a U8 of 7 or a U16 of 3 gives 1.
    return b && b->value <= max ? b->value : fallback;
}

// ---- Sampler ----

constexpr std::string_view kLoopModeNames[] = {"None", "Forward", "PingPong"};

// The enumerator's value is the index, so kLoopModeNames needs a name for each mode, in the
// enumeration's order.
std::string_view loop_mode_name(vantel_dsp::sample::data::LoopMode mode) {
    return kLoopModeNames[static_cast<std::size_t>(mode)];
}

void sample_facts(std::vector<MenuItem>& rows, const vantel_dsp::sample::data::SampleData* sample) {
    if (!sample) {
        rows.push_back(MenuItem::heading("No sample loaded"));
        return;
    }
    // The depth is stored as a step, not as a number of bits: 0 gives 8, 1 gives 8 * 1 + 8 = 16,
    // and 2 gives 24.
    const unsigned bits = 8u * static_cast<unsigned>(sample->source_bit_depth) + 8u;
    const double rate = static_cast<double>(sample->sample_rate);
    rows.push_back(MenuItem::heading(
        fmt::format("{}-bit {} {:.1f} kHz", bits, sample->channels == 1 ? "mono" : "stereo", rate / 1000.0)));
    // A sample rate of zero shows as 0.000s instead of dividing by zero.
    const double seconds = rate > 0.0 ? static_cast<double>(sample->frames) / rate : 0.0;
    // This is the size in memory at 4 bytes a value, not the size of the source file: 2048 values
    // show as 8.0 KB.
    const double kb = static_cast<double>(sample->samples.size()) * 4.0 / 1024.0;
    rows.push_back(MenuItem::heading(fmt::format("{} frames, {:.3f}s, {:.1f} KB", sample->frames, seconds, kb)));
    const auto loop_row = [&](std::string_view what, const vantel_dsp::sample::data::SampleLoop& l) {
        rows.push_back(MenuItem::heading(fmt::format("{}: {} {}-{}", what, loop_mode_name(l.mode), l.start, l.end)));
    };
    if (sample->loop) loop_row("Loop", *sample->loop);
    if (sample->sustain_loop) loop_row("Sustain loop", *sample->sustain_loop);
}

// One storage choice. The texts are views of literals, so sampler_menu copies them into strings
// for the rows, whose order is that of the table.
struct StorageRow {
    std::string_view label;
    std::string_view hint;
    StorageMode mode;
};
constexpr StorageRow kStorageRows[] = {
    {"Embed", "Sample will be embedded in the project file", StorageMode::Embed},
    {"Unpack", "Sample will be unpacked to filesystem into project directory", StorageMode::Unpack},
    {"External", "Sample will be loaded from the external file RELATIVE to the project directory, not managed by app",
     StorageMode::External},
    {"Absolute", "Sample will be loaded from the external file ABSOLUTE to the filesystem, not managed by app",
     StorageMode::Absolute},
};

struct CodecRow {
    std::string_view label;
    CodecPref pref;
};
constexpr CodecRow kCodecRows[] = {{"Auto", CodecPref::Auto},
                                   {"WAV", CodecPref::Wav},
                                   {"zstd", CodecPref::Zstd},
                                   {"FLAC", CodecPref::Flac},
                                   {"Ogg", CodecPref::OggVorbis}};

// ---- Tracker ----

constexpr std::string_view kFormatNames[] = {"MOD", "S3M", "XM", "IT"};

// What the tracker's menu reads of its pattern display.
struct TrackerShown {
    vantel_dsp::song_data::TrackerFormat format = vantel_dsp::song_data::TrackerFormat::MOD;
    std::uint32_t visible_rows = 32;
    // True when an instrument number picks the lane; it decides which of the tracker menu's two
    // instrument rows is marked.
    bool picks_lanes = false;
    // Rows in the longest pattern, from which tracker_row_sizes derives the sizes on offer.
    std::uint16_t longest = 64;
};

// Reads the first pattern display found in the panel and stops there. Without a panel or such a
// display the struct's defaults stand: MOD, 32 visible rows and a longest pattern of 64.
TrackerShown tracker_shown(const layout::module_panel::ModulePanel* panel) {
    TrackerShown shown;
    if (!panel) return shown;
    for (const auto& w : panel->widgets) {
        const auto* kind = w.kind.get_if<display::DisplayKind>();
        // Two steps are needed: the widget must be a display, and that display must be the
        // tracker's pattern. Either miss leaves a null pointer and the search goes on.
        const auto* d = kind ? std::get_if<tracker_pattern::TrackerPatternWidget>(&kind->v) : nullptr;
        if (!d) continue;
        // Taken before the song is looked at, so the row count is the display's own even when the
        // song is still empty.
        shown.visible_rows = d->visible_rows;
        // A tracker without a song yet keeps the menu's defaults.
        const auto& song = d->song;
        if (!song.patterns.empty() || !song.sequence.empty() || !song.lanes.empty()) {
            shown.format = song.format;
            shown.picks_lanes =
                std::holds_alternative<vantel_dsp::song_data::LaneMeanings::Instrument>(song.lane_meaning);
            shown.longest = d->max_pattern_rows();
        }
        break;
    }
    return shown;
}

// ---- Arranger ----

constexpr std::uint16_t kPositionSizes[] = {6, 8, 12, 16, 24, 32};
// Ascending, like the position sizes, because matrix_sizes stops at the first entry that reaches
// its limit.
constexpr std::uint16_t kTrackSizes[] = {2, 4, 6, 8, 12, 16, 24};
constexpr std::string_view kLaunchModes[] = {"Instant", "Sync"};
// A label's index is the byte stored for it. The bounds that arranger_rows gives layout_choice, 1
// for the launch modes and 6 for these seven divisions, must follow if a label is added.
constexpr std::string_view kDivisions[] = {"Pattern", "16 lines", "12 lines", "8 lines",
                                           "6 lines", "4 lines",  "1 line"};

// The arranger's matrix view and matrix widget, when the panel holds both.
std::optional<ArrangerShown> arranger_shown(const layout::module_panel::ModulePanel* panel) {
    if (panel == nullptr || !panel->view.matrix) return std::nullopt;
    const auto* matrix = panel->arrangement_matrix();
    if (matrix == nullptr) return std::nullopt;
    const auto& view = *panel->view.matrix;
    // A matrix that states no number of visible tracks counts as showing 1. That is not in
    // kTrackSizes, but matrix_sizes adds the current size, so the menu still has a row to mark.
    return ArrangerShown{view.track_count(), view.total_positions(), matrix->visible_positions(),
                         matrix->visible_tracks().value_or(1)};
}

void size_rows(std::vector<MenuItem>& rows, std::span<const std::uint16_t> sizes, std::uint16_t current,
               std::string_view unit, std::uint16_t param) {
    // Writes the size as a U16 into the given layout parameter. A mark appears just when the
    // current size is in the list, which matrix_sizes sees to.
    for (std::uint16_t n : sizes)
        rows.push_back(radio(fmt::format("{} {}", n, unit), n == current,
                             writes_layout(LayoutParamId{param}, ParamValue::U16{n})));
}

}  // namespace

// Returns the builder, not the finished row, so a caller can still add a hint or an icon as
// tracker_menu does; action_row is the finished form. The subtitle is the key chord for the
// action, and there is none without a key map.
MenuItemBuilder action_item(std::string label, const Action& action, const keymap::KeyMap* keys) {
    MenuItemBuilder b(std::move(label));
    b.subtitle(keys ? keys->chord_label(action) : std::nullopt);
    b.action(asks(WidgetRequest{rq::Perform{action}}));
    return b;
}

MenuItem action_row(std::string label, const Action& action, const keymap::KeyMap* keys) {
    return action_item(std::move(label), action, keys).build();
}

std::vector<MenuItem> sampler_menu(const MenuBuildContext& ctx) {
    std::vector<MenuItem> rows;
    const auto* samples = ctx.samples;
    // The entry supplies the storage settings and the sample supplies the facts shown at the top.
    // They are looked up separately and either may be null, so each is tested on its own below.
    const vantel_dsp::sample::registry::SampleEntry* entry =
        samples ? samples->get_entry_for_module(ctx.module) : nullptr;
    // The registry's data for the module is the sample it plays.
    const vantel_dsp::sample::data::SharedSample sample = samples ? samples->sample_for_module(ctx.module) : nullptr;
    sample_facts(rows, sample.get());

    rows.push_back(MenuItem::separator());
    // A module without an entry is shown as Unpack, and further down as Auto for the codec, so
    // both groups have a marked row from the start.
    const StorageMode mode = entry ? entry->storage_mode : StorageMode::Unpack;
    const bool has_source = entry && entry->source_path.has_value();
    for (const StorageRow& r : kStorageRows) {
        // External and Absolute load from a file outside, so they are disabled until the entry has
        // a source path. Embed and Unpack stay open without one.
        const bool outside = r.mode == StorageMode::External || r.mode == StorageMode::Absolute;
        rows.push_back(MenuItemBuilder(std::string(r.label))
                           .with_hint(std::string(r.hint))
                           .icon(RowIcon::mark(true, r.mode == mode))
                           .disabled(outside && !has_source)
                           .action(quietly([m = r.mode](MenuActionContext& a) {
                               // The registry and the module come from the action context at the
                               // time of choosing; just the mode is captured.
                               if (a.samples) a.samples->set_storage_mode(a.module, m);
                           }))
                           .build());
    }

    rows.push_back(MenuItem::separator());
    const CodecPref pref = entry ? entry->codec_pref : CodecPref::Auto;
    for (const CodecRow& r : kCodecRows)
        rows.push_back(radio(std::string(r.label), r.pref == pref, quietly([p = r.pref](MenuActionContext& a) {
                                 if (a.samples) a.samples->set_codec_pref(a.module, p);
                             })));

    // The registry may have changed between opening and choosing (a drop, another menu), and its
    // sharing operations refuse a module they cannot act on: each row asks again first.
    const std::uint64_t consumers = samples ? samples->consumer_count(ctx.module) : 0;
    const std::uint64_t others = samples ? samples->dedup_target_count(ctx.module) : 0;
    // The separator depends on the same two tests as the rows after it, so it never ends the menu
    // with nothing below.
    if (consumers > 1 || others > 0) rows.push_back(MenuItem::separator());
    // The count includes this module: 3 consumers read "2 shares", and a sample with 1 consumer
    // gets no row.
    if (consumers > 1)
        rows.push_back(MenuItemBuilder("Make unique")
                           .subtitle(fmt::format("{} shares", consumers - 1))
                           .with_hint("Make sample unique to this module (allows to set separate storage settings)")
                           .action(quietly([](MenuActionContext& a) {
                               if (a.samples && a.samples->consumer_count(a.module) > 1)
                                   a.samples->make_unique(a.module);
                           }))
                           .build());
    if (others > 0)
        rows.push_back(MenuItemBuilder("Dedup")
                           .subtitle(fmt::format("+{} others", others))
                           .with_hint("Deduplicate this sample and share with other modules that already use it "
                                      "(reuses existing storage and RAM cache)")
                           .action(quietly([](MenuActionContext& a) {
                               if (a.samples && a.samples->dedup_target_count(a.module) > 0) a.samples->dedup(a.module);
                           }))
                           .build());
    return rows;
}

std::vector<MenuItem> slot_sampler_menu(const MenuBuildContext& ctx) {
    // A menu built without a panel is worded as for a Roller. The wording is all that differs,
    // since both directions send the same action tag.
    const bool machine = ctx.panel && ctx.panel->kind == ModuleDiscriminants::Machine;
    std::vector<MenuItem> rows;
    rows.push_back(action_row(machine ? "Play as a roller" : "Play as a drum kit", Tag::RetypeSlotSampler, ctx.keys));
    rows.push_back(action_row("Explode into a sampler each", Tag::ExplodeSlotSampler, ctx.keys));
    rows.push_back(action_row("Gather percussion onto one kit", Tag::GatherIntoKit, ctx.keys));
    return rows;
}

std::vector<MenuItem> dispatcher_menu(const MenuBuildContext& ctx) {
    std::vector<MenuItem> rows;
    rows.push_back(action_row("Implode into one slot table", Tag::ImplodeDispatcher, ctx.keys));
    return rows;
}

// The longest pattern and its half, quarter and eighth, plus 48 and 64 when the longest exceeds
// them. The thresholds keep the fractions at 2 rows or more. A longest of 128 gives 128, 64, 32,
// 16, then 48 and 64 again, which end up as 16, 32, 48, 64, 128; a longest of 3 gives just 3.
std::vector<std::uint16_t> tracker_row_sizes(std::uint16_t longest) {
    std::vector<std::uint16_t> sizes{longest};
    if (longest > 3) sizes.push_back(longest / 2);
    if (longest > 7) sizes.push_back(longest / 4);
    if (longest > 15) sizes.push_back(longest / 8);
    const std::uint16_t largest = *std::max_element(sizes.begin(), sizes.end());
    if (largest > 48) sizes.push_back(48);
    if (largest > 64) sizes.push_back(64);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

std::vector<MenuItem> tracker_menu(const MenuBuildContext& ctx) {
    // The store is dereferenced on the next line, so this menu cannot do without one, unlike those
    // that fall back through layout_value.
    VANTEL_ASSERT(ctx.store, "a tracker's menu reads its follow mode from the store");
    const ParamValue& follow_value = engine::ui_param_store::Settings(*ctx.store, ctx.module).param(ParamId{0});
    const auto* follow = follow_value.get_if<ParamValue::U8>();
    // A follow mode of another form is fatal, where a layout value of the wrong form would quietly
    // give its fallback.
    if (!follow) vantel_core::fatal("a tracker's follow mode is a byte");
    const TrackerShown shown = tracker_shown(ctx.panel);

    std::vector<MenuItem> rows;
    rows.push_back(MenuItem::heading(fmt::format("Format: {}", kFormatNames[static_cast<std::size_t>(shown.format)])));
    rows.push_back(MenuItem::heading("Instrument number"));
    // This row and the next are marked from one flag and its negation, so exactly one of them is
    // on.
    rows.push_back(action_item("Out on INS", Tag::InstrumentPicksSample, ctx.keys)
                       .with_hint("`C-4 01` plays sample 01.")
                       .icon(RowIcon::mark(true, !shown.picks_lanes))
                       .build());
    rows.push_back(action_item("Picks the lane", Tag::InstrumentPicksLane, ctx.keys)
                       .with_hint("`C-4 01` hits pad 1. Pads ring together.")
                       .icon(RowIcon::mark(true, shown.picks_lanes))
                       .build());

    rows.push_back(MenuItem::heading("Follow mode"));
    // The index of the last label, used both as the loop's end and as the cap for the stored byte:
    // with four labels it is 3, and a stored 9 marks the fourth row.
    constexpr std::uint8_t kOff = std::size(vantel_dsp::modules::tracker_sequencer::FOLLOW_LABELS) - 1;
    const std::uint8_t mode = std::min(follow->value, kOff);
    for (std::uint8_t i = 0; i <= kOff; ++i)
        rows.push_back(radio(std::string(vantel_dsp::modules::tracker_sequencer::FOLLOW_LABELS[i]), i == mode,
                             asks(WidgetRequest{rq::SetParam{ParamId{0}, ParamValue::U8{i}}})));

    rows.push_back(MenuItem::heading("Visible rows"));
    // The sizes come from the longest pattern alone and the current count is not added. A display
    // of 24 rows with a longest pattern of 64 therefore has no marked row among 8, 16, 32, 48 and
    // 64.
    const std::vector<std::uint16_t> sizes = tracker_row_sizes(shown.longest);
    for (std::uint16_t n : sizes)
        rows.push_back(radio(fmt::format("{} rows", n), n == shown.visible_rows,
                             writes_layout(LayoutParamId{0}, ParamValue::U16{n})));
    return rows;
}

// Offers the table's sizes below the limit, the first one that reaches it, and the current size.
// For the position sizes, a limit of 20 and a current size of 10, that is 6, 8, 10, 12, 16, 24.
std::vector<std::uint16_t> matrix_sizes(std::span<const std::uint16_t> table, std::uint16_t limit,
                                        std::uint16_t current) {
    std::vector<std::uint16_t> sizes;
    auto it = table.begin();
    for (; it != table.end() && *it < limit; ++it) sizes.push_back(*it);
    // The first size at or past the limit lets the whole matrix be shown; larger ones would add
    // nothing but empty space. A limit beyond the table's end has no such entry.
    if (it != table.end()) sizes.push_back(*it);
    if (!table.empty()) sizes.push_back(table.front());
    // The current size is added even when the table lacks it, so there is a row to mark; sorting
    // and unique then put it in place and drop a repeat.
    sizes.push_back(current);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

std::vector<MenuItem> launch_rows(std::span<const std::string_view> labels, std::uint8_t current, LayoutParamId param) {
    std::vector<MenuItem> rows;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The label's position is the value written, so reordering the labels would change the
        // meaning of bytes already stored.
        const auto value = static_cast<std::uint8_t>(i);
        rows.push_back(radio(std::string(labels[i]), value == current, writes_layout(param, ParamValue::U8{value})));
    }
    return rows;
}

std::vector<MenuItem> arranger_rows(const ArrangerShown& shown, const MenuBuildContext& ctx) {
    std::vector<MenuItem> rows;
    rows.push_back(MenuItem::heading("Visible positions"));
    // The limit is the number of positions in the arrangement, while the marked row is the number
    // now visible. Layout parameter 0 holds positions and 1 holds tracks.
    size_rows(rows, matrix_sizes(kPositionSizes, shown.total_positions, shown.shown_positions), shown.shown_positions,
              "positions", 0);
    rows.push_back(MenuItem::heading("Visible tracks"));
    size_rows(rows, matrix_sizes(kTrackSizes, shown.tracks, shown.shown_tracks), shown.shown_tracks, "tracks", 1);
    rows.push_back(MenuItem::heading("Jump"));
    // A missing or unusable value reads as 0, which marks "Instant".
    for (auto& r : launch_rows(kLaunchModes, layout_choice(ctx, 4, 1, 0), LayoutParamId{4}))
        rows.push_back(std::move(r));
    rows.push_back(MenuItem::separator());
    rows.push_back(MenuItem::heading("Sync to"));
    // The fallback here is 1, not 0, so an unset division marks "16 lines" and not "Pattern".
    for (auto& r : launch_rows(kDivisions, layout_choice(ctx, 5, 6, 1), LayoutParamId{5})) rows.push_back(std::move(r));
    return rows;
}

std::vector<MenuItem> arranger_menu(const MenuBuildContext& ctx) {
    const std::optional<ArrangerShown> shown = arranger_shown(ctx.panel);
    // No rows at all when the panel lacks the matrix view or its widget, since the sizes could not
    // be told.
    if (!shown) return {};
    return arranger_rows(*shown, ctx);
}

std::vector<MenuItem> tele_tx_menu(const MenuBuildContext& ctx) {
    // The stored byte means hidden: 1 hides the spare ports, and a missing value or another one
    // shows them. The row writes the present state as a byte, which flips it: shown writes 1 and
    // hides, hidden writes 0 and shows.
    const bool shown = layout_choice(ctx, 2, 1, 0) != 1;
    std::vector<MenuItem> rows;
    rows.push_back(MenuItemBuilder("Show Spare Ports")
                       .with_hint("The empty ports that take the next cord. Hide them and the panel is only as long "
                                  "as what it carries.")
                       .icon(RowIcon::mark(false, shown))
                       .action(writes_layout(LayoutParamId{2}, ParamValue::U8{static_cast<std::uint8_t>(shown)}))
                       .build());
    return rows;
}

// A missing title and a value that is not a string both give an empty one, which tele_rx_menu
// turns into "Untitled (7)" for transmitter 7. The text is copied out because s points into the
// local v.
std::string teleport_title_in(const engine::ui_param_store::UiParamStore& store, ModuleId tx) {
    const std::optional<ParamValue> v = store.get_layout_param(tx, LayoutParamId{0});
    const auto* s = v ? v->get_if<ParamValue::Str>() : nullptr;
    return s ? s->value : std::string();
}

std::vector<MenuItem> tele_rx_menu(const MenuBuildContext& ctx) {
    std::vector<MenuItem> rows;
    // A context without teleports is treated like a patch without transmitters: one heading and
    // nothing to choose.
    if (!ctx.teleports || ctx.teleports->transmitters().empty()) {
        rows.push_back(MenuItem::heading("No transmitters in this patch"));
        return rows;
    }
    const std::optional<ModuleId> tuned = ctx.teleports->transmitter_of(ctx.module);
    rows.push_back(MenuItem::heading("Tune to"));
    for (ModuleId tx : ctx.teleports->transmitters()) {
        std::string title = ctx.store ? teleport_title_in(*ctx.store, tx) : std::string();
        if (title.empty()) title = fmt::format("Untitled ({})", tx.value);
        // An empty tuned compares unequal to every id, so a receiver tuned to nothing has no
        // marked row.
        rows.push_back(radio(std::move(title), tuned == tx, asks(WidgetRequest{rq::Tune{tx}}),
                             "Hear what goes into this transmitter. Any number of receivers can."));
    }
    // The way back to no transmitter is offered just while the receiver is tuned; the empty
    // request is what undoes it.
    if (tuned) {
        rows.push_back(MenuItem::separator());
        rows.push_back(MenuItemBuilder("Tune to nothing").action(asks(WidgetRequest{rq::Tune{std::nullopt}})).build());
    }
    return rows;
}

std::vector<MenuItem> matrix_menu(const MatrixTarget& target, const vantel_dsp::modules::arranger::Sections* sections,
                                  bool selection, const keymap::KeyMap* keys) {
    struct Row {
        std::string_view label;
        Tag tag;
    };
    std::vector<MenuItem> rows;
    const auto add = [&](std::span<const Row> list) {
        for (const Row& r : list) rows.push_back(action_row(std::string(r.label), r.tag, keys));
    };
    // A slot's rows are fixed, so the section table and the selection play no part and the
    // function returns early.
    if (target.kind == MatrixTarget::Kind::Slot) {
        constexpr Row kSlot[] = {{"Make unique", Tag::MatrixMakeUnique},  {"Icon", Tag::MatrixLabelSlot},
                                 {"Mute slot", Tag::MatrixToggleMute},    {"Clear", Tag::MatrixClearSlot},
                                 {"Split run here", Tag::MatrixSplitRun}, {"Loop this position", Tag::MatrixLoopHere}};
        add(kSlot);
        return rows;
    }
    constexpr Row kColumn[] = {{"Insert column", Tag::MatrixInsertColumn},
                               {"Duplicate column", Tag::MatrixDuplicateColumn},
                               {"Delete column", Tag::MatrixDeleteColumn},
                               {"Loop this position", Tag::MatrixLoopHere}};
    add(kColumn);
    // Without a section table the column menu ends with the four column rows.
    if (!sections) return rows;
    const std::uint16_t p = target.position;
    const bool starts = sections->starts_at(p);
    const bool cut = sections->cut_at(p);
    const std::optional<std::uint16_t> holder = sections->holder_of(p);
    if (starts) rows.push_back(action_row("Rename section", Tag::MatrixRenameSection, keys));
    // With a selection the new section covers it, whatever lies at this position. Without one, a
    // section is offered here just where none starts and no cut exists.
    if (selection)
        rows.push_back(action_row("New section over selection", Tag::MatrixSectionOverBlock, keys));
    else if (!starts && !cut)
        rows.push_back(action_row("New section here", Tag::MatrixNewSection, keys));
    // The holder is compared as a position: with holder 4 and position 6 the cut is offered, but
    // at position 4 it is not, since nothing would lie before the cut.
    if (holder && *holder < p) rows.push_back(action_row("Cut section here", Tag::MatrixCutSection, keys));
    if (holder) rows.push_back(action_row("Loop this section", Tag::MatrixLoopSection, keys));
    // Both rows send the same tag and differ in wording, so the action has to tell a start from a
    // cut by the position. The start is tested first, and at most one of the two rows appears.
    if (starts)
        rows.push_back(action_row("Remove section", Tag::MatrixRemoveSection, keys));
    else if (cut)
        rows.push_back(action_row("Rejoin section", Tag::MatrixRemoveSection, keys));
    return rows;
}

// The cases must cover the kinds that menu_name in the factory gives a name, because bind_hooks
// asks for a function for those. Other kinds get an empty PanelMenuFn.
PanelMenuFn menu_hook_for(vantel_dsp::modules::ModuleDiscriminants kind) {
    switch (kind) {
        case ModuleDiscriminants::Arranger: return arranger_menu;
        case ModuleDiscriminants::Machine:
        case ModuleDiscriminants::Roller: return slot_sampler_menu;
        case ModuleDiscriminants::Dispatcher: return dispatcher_menu;
        case ModuleDiscriminants::Sampler: return sampler_menu;
        case ModuleDiscriminants::TrackerSequencer: return tracker_menu;
        case ModuleDiscriminants::TeleTx: return tele_tx_menu;
        case ModuleDiscriminants::TeleRx: return tele_rx_menu;
        default: return {};
    }
}

}  // namespace vantel::widgets::module_ui
