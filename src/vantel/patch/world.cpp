#include "vantel/patch/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "vantel/assets/assets.hpp"
#include "vantel/canvas/placement.hpp"
#include "vantel/canvas/viewport.hpp"
#include "vantel/cord/cord.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/teleport_sync.hpp"
#include "vantel/widgets/module_ui/factory.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_core/notation/reader.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/layouts.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel::world {

namespace kinds = vantel_dsp::modules;
using kinds::Module;
using kinds::ModuleDiscriminants;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;

World::World() = default;
World::~World() = default;
World::World(World&&) noexcept = default;
World& World::operator=(World&&) noexcept = default;

World World::empty() { return World{}; }

void World::restore_receptions(const std::map<ModuleId, TransmitterInputs>& transmitter_inputs,
                               const std::map<ModuleId, std::pair<std::uint64_t, std::uint64_t>>& link_counts,
                               fonts::Fonts* fonts) {
    using vantel_dsp::layout_ctx::Carrying;
    using vantel_dsp::layout_ctx::ChannelSource;
    const std::vector<ModuleId> transmitters = registry.ids_of(ModuleDiscriminants::TeleTx);

    // A channel is an event channel when the port feeding it is a gate, trigger or clock; a
    // receiver feeding it passes on what its own transmitter's channel is. A walk longer than
    // there are transmitters has gone round a loop.
    auto is_event = [&](OutputAddr src) {
        for (std::size_t hops = 0; hops <= transmitters.size(); ++hops) {
            const auto kind = registry.discriminant(src.module_id);
            if (!kind) return false;
            if (*kind != ModuleDiscriminants::TeleRx) return kinds::layouts::output_is_event(*kind, src.port_idx.value);
            auto tuned = receptions.map().find(src.module_id);
            if (tuned == receptions.map().end()) return false;
            auto inputs = transmitter_inputs.find(tuned->second);
            if (inputs == transmitter_inputs.end()) return false;
            auto fed = inputs->second.find(src.port_idx.value);
            if (fed == inputs->second.end()) return false;
            src = fed->second;
        }
        return false;
    };

    std::map<ModuleId, Carrying> carried;
    for (ModuleId tx : transmitters) {
        Carrying c;
        if (auto inputs = transmitter_inputs.find(tx); inputs != transmitter_inputs.end())
            for (const auto& [channel, src] : inputs->second)
                if (channel < 64) {
                    ChannelSource source;
                    source.flag = is_event(src);
                    c.signals.emplace(static_cast<std::uint8_t>(channel), std::move(source));
                }
        if (auto counts = link_counts.find(tx); counts != link_counts.end()) {
            c.voice_holds.resize(counts->second.first);
            c.song_data.resize(counts->second.second);
        }
        carried.emplace(tx, std::move(c));
    }
    teleports.replace(transmitters, std::move(carried), receptions.map());

    // Each teleport end's panel is laid out again for the channels it now carries.
    const vantel_dsp::layout_ctx::UiConcepts concepts = ui_concepts();
    auto rebuild = [&](ModuleId id) {
        auto panel = panels.find(id);
        if (panel == panels.end()) return;
        positions_dirty = true;
        if (panel->second.kind)
            widgets::module_ui::rematerialise_panel(*panel->second.kind,
                                                    layout::module_panel::PanelManipulator(panel->second), {fonts},
                                                    cords, wiring, concepts, params);
    };
    for (const auto& [rx, tx] : receptions.map()) rebuild(rx);
    for (ModuleId tx : transmitters) rebuild(tx);
}

namespace {

// Where a cord meets a drawn port now: the panel's origin plus the port's place, sliding or at
// rest, facing the port's way. An unplaced panel has no such place.
std::optional<cord::CordPort> end_on(const ModulePanel& panel, const widgets::port::VisualInstance& port) {
    const std::optional<graphics::Point> origin = panel.origin();
    if (!origin) return std::nullopt;
    const cord::CordPort at = panel.motion_for(panel.handle_for(port));
    return cord::CordPort{{origin->x + at.position.x, origin->y + at.position.y}, at.direction};
}

}  // namespace

namespace {

// The module's answers in the shape the introduced state reads: every fact optional.
struct IntroducedFacts {
    const Module& module;
    auto demux_instruments() const { return module.demux_instruments(); }
    auto envelope() const { return module.envelope(); }
    auto pool_rule() const { return module.pool_rule(); }
    std::optional<std::shared_ptr<const vantel_dsp::module::arrived::ArrivedState>> arrived() const {
        if (auto state = module.arrived()) return state;
        return std::nullopt;
    }
};

}  // namespace

void read_introduced(vantel_dsp::layout_ctx::IntroducedState& introduced, const Module& module) {
    introduced.read(module.id(), IntroducedFacts{module});
}

// The cell a landing names for a panel of that footprint.
GridPos wished_cell(const std::map<ModuleId, ModulePanel>& panels, vantel_panel_decl::grid::GridSize size,
                    const Landing& landing) {
    using vantel_panel_decl::grid::cells_px;
    auto centred = [&](float x, float y) {
        return GridPos{static_cast<std::int32_t>(std::lround((x - cells_px(size.w) / 2.0f) / 32.0f)),
                       static_cast<std::int32_t>(std::lround((y - cells_px(size.h) / 2.0f) / 32.0f))};
    };
    return std::visit(
        [&](const auto& l) -> GridPos {
            using T = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<T, Landing::At>) {
                return l.cell;
            } else if constexpr (std::is_same_v<T, Landing::Centred>) {
                return centred(l.x, l.y);
            } else if constexpr (std::is_same_v<T, Landing::Nearest>) {
                const GridPos c = centred(l.x, l.y);
                return canvas::placement::Placer::over(panels).nearest_free({c.x, c.y, size.w, size.h}, l.area,
                                                                            l.extra);
            } else {
                if (auto spot = canvas::placement::Placer::over(panels).most_free(size.w, size.h, l.area, l.extra))
                    return *spot;
                return centred(static_cast<float>(l.area.x) * 32.0f + cells_px(l.area.w) / 2.0f,
                               static_cast<float>(l.area.y) * 32.0f + cells_px(l.area.h) / 2.0f);
            }
        },
        landing.where);
}

Introduction Introduction::of(World& w, bool headless, fonts::Fonts* fonts) {
    const vantel_dsp::layout_ctx::UiConcepts concepts = w.ui_concepts();
    return Introduction{w.panels,    w.positions_dirty,  concepts,     w.params,        w.shape_rules,
                        w.song_data, w.voice_hold_cells, w.introduced, w.output_module, w.samples,
                        w.registry,  headless,           fonts};
}

graphics::Point Introduction::introduce(Module module, const Landing& landing, PortFlow port_flow) {
    const ModuleId id = module.id();
    const ModuleDiscriminants kind = module.kind();
    // Nobody can press a clock's start button in a render.
    if (headless && kind == ModuleDiscriminants::Clock) module.set_toggle(vantel_core::param::ToggleId{0}, true);
    if (auto song = module.song_data_provider()) song_data.set(id, std::move(song));
    read_introduced(introduced, module);
    widgets::module_ui::seed_store(module, params);

    // An identity brought in again replaces its old panel, which claims no cell meanwhile.
    panels.erase(id);
    graphics::Point origin{};
    if (laid_out == Panels::LaidOut) {
        ModulePanel panel = widgets::module_ui::make_panel(module, {fonts}, concepts, positions_dirty, port_flow);
        const GridPos wished = wished_cell(panels, panel.footprint, landing);
        if (!claims) claims = canvas::placement::ClaimIndex::over(panels);
        if (claims->free(vantel_panel_decl::grid::GridRect{wished.x, wished.y, panel.footprint.w, panel.footprint.h})) {
            // Nothing in the way: where the full search would settle it too.
            panel.placement.v = layout::module_panel::PanelPlacement::Settled{wished};
            positions_dirty = true;
        } else {
            canvas::placement::introduce_panel(panels, positions_dirty, panel, wished);
        }
        const std::optional<graphics::Point> placed = panel.origin();
        VANTEL_ASSERT(placed.has_value(), "panel was just placed");
        origin = *placed;
        if (auto r = panel.placement.claim(panel.footprint)) claims->add(*r);
        panels.insert_or_assign(id, std::move(panel));
    }

    shape_rules.insert_or_assign(id, module.shape_rule());
    if (const auto* reader = module.voice_hold_reader()) voice_hold_cells.insert_or_assign(id, reader->cell);
    if (kind == ModuleDiscriminants::Out) output_module = id;
    registry.insert(std::move(module));
    return origin;
}

namespace {

constexpr std::string_view kTarget = "vantel::world";

void tell(const LoadContext& ctx, const std::string& text) {
    if (ctx.ui_sender) pump::send(*ctx.ui_sender, pump::UiMsg::notice(text, pump::kErrorTone));
}

// The kinds that take a slot configuration, and the addressing each takes.
std::optional<std::string_view> slot_addressing(ModuleDiscriminants kind) {
    switch (kind) {
        case ModuleDiscriminants::Machine:
        case ModuleDiscriminants::Roller: return "Flat";
        case ModuleDiscriminants::KeyzoneSampler: return "Keyzone";
        default: return std::nullopt;
    }
}

// A sampler's own sample file, to be loaded for it.
struct SamplerFile {
    ModuleId module;
    std::filesystem::path path;
    std::string name;
};

// The file a Sampler's settings name. A relative path is the project's own, beside its file
// (not wherever the program was started). A file that is not there, or a link to nothing, is told
// once naming the module and the path, and nothing is queued: the sampler plays silence.
std::optional<SamplerFile> sampler_file(const Module& module, const LoadContext& ctx) {
    auto setting = module.param_setting(vantel_core::param::ParamId{2});
    const auto* text = setting ? setting->get_if<vantel_core::param::ParamValue::Str>() : nullptr;
    if (text == nullptr || text->value.empty()) return std::nullopt;
    std::filesystem::path path(text->value);
    if (path.is_relative()) path = ctx.data_dir.parent_path() / path;
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    if (ec) {
        std::string why = "is missing";
        std::error_code link_ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, link_ec)))
            why =
                fmt::format("is a link to {}, which is missing", std::filesystem::read_symlink(path, link_ec).string());
        else if (ec != std::errc::no_such_file_or_directory)
            why = "can't be read: " + ec.message();
        const std::string notice = fmt::format("{} #{} plays silence: its sample file {} {}",
                                               kinds::as_ref(module.kind()), module.id().value, path.string(), why);
        VANTEL_WARN(kTarget, "{}", notice);
        tell(ctx, notice);
        return std::nullopt;
    }
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." ||
        vantel_core::notation::find_invalid_utf8(name) != std::string::npos)
        name = "sample";
    return SamplerFile{module.id(), std::move(path), std::move(name)};
}

// The drawn ends of one saved signal cord, as its two modules' panels show them.
struct CordInit {
    std::optional<cord::CordPort> input;
    std::optional<cord::CordPort> output;
};

}  // namespace

std::vector<std::pair<ModuleId, vantel_dsp::sample::slot_table::SlotConfig>> World::refill_slot_configs() {
    using vantel_dsp::sample::registry::ContentHash;
    std::vector<std::pair<ModuleId, vantel_dsp::sample::slot_table::SlotConfig>> out;
    const auto lookup = [this](ContentHash h) { return samples.sample_by_hash(h); };
    for (auto it = saved_slot_configs.begin(); it != saved_slot_configs.end();) {
        const auto& slots = it->second.slots();
        const auto* live = slot_configs.get(it->first);
        // Only a configuration that gains a sample is built and sent again.
        bool gains = false, complete = true;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].sample) continue;
            const bool found = samples.sample_by_hash(*slots[i].sample) != nullptr;
            complete = complete && found;
            const bool had = live != nullptr && i < live->slots().size() && live->slots()[i].sample != nullptr;
            gains = gains || (found && !had);
        }
        if (gains) {
            auto config = it->second.restore(lookup);
            slot_configs.set(it->first, config);
            out.emplace_back(it->first, std::move(config));
        }
        // Kept while a sample is missing: a save names it from here.
        it = complete ? saved_slot_configs.erase(it) : std::next(it);
    }
    return out;
}

std::map<ModuleId, project::SlotConfigDto> World::slot_config_dtos() const {
    std::map<ModuleId, project::SlotConfigDto> out;
    const auto hash_of = [this](const vantel_dsp::sample::data::SampleData& d) { return samples.hash_of(d); };
    for (const auto& [id, entry] : registry.entries()) {
        const auto* config = slot_configs.get(id);
        if (config == nullptr) continue;
        auto kept = saved_slot_configs.find(id);
        out.emplace(id, config->to_dto(hash_of, kept == saved_slot_configs.end() ? nullptr : &kept->second));
    }
    return out;
}

World from_project(project::Project project, const LoadContext& ctx) {
    World world = World::empty();

    // A zoom or view point no view can take is replaced; the file is told, for it was edited or
    // damaged outside the program.
    for (const std::string& replaced : project::screen_view(project))
        VANTEL_WARN(kTarget, "In {}, {}", ctx.project_file.empty() ? "the project" : ctx.project_file.string(),
                    replaced);
    for (const std::string& dropped : project::screen_cords(project)) {
        VANTEL_WARN(kTarget, "{}", dropped);
        tell(ctx, dropped);
    }

    // Ids made while the saved entries load must not collide with theirs.
    for (const project::SampleEntry& entry : project.sample_entries) world.samples.reserve_ids(entry.entry_id);
    // A sampler that an entry feeds does not also load its own file.
    std::set<ModuleId> consumers;
    for (const project::SampleEntry& entry : project.sample_entries)
        consumers.insert(entry.consumers.begin(), entry.consumers.end());
    std::vector<SamplerFile> sampler_files;

    std::map<CordId, float> saved_coefs;
    std::map<ModuleId, World::TransmitterInputs> transmitter_inputs;
    struct ModuleCords {
        ModuleId id;
        std::vector<CordId> inputs;
        std::vector<CordId> outputs;
    };
    std::vector<ModuleCords> module_cords;
    Introduction intro = Introduction::of(world, ctx.headless, ctx.fonts);

    for (project::ProjectModule& saved : project.modules) {
        const ModuleDiscriminants kind = saved.module_state.discriminant;
        const ModuleId id = saved.module_state.id();
        Module module = Module::create(kind, id);
        std::vector<vantel_core::notation::Replaced> replaced;
        if (auto loaded = module.load(std::move(saved.module_state.state), &replaced); !loaded.ok()) {
            const std::string text = kinds::kept_defaults_notice(kind, id, loaded.error());
            VANTEL_ERROR(kTarget, "{}", text);
            tell(ctx, text);
        } else {
            for (const auto& r : replaced) {
                const std::string text = kinds::not_a_number_notice(kind, id, r);
                VANTEL_WARN(kTarget, "{}", text);
                tell(ctx, text);
            }
        }
        const auto& inputs = saved.module_state.cordman.inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            for (const auto& c : inputs[i]) saved_coefs[CordId{c.src, InputAddr{id, {i}}}] = c.coef;
        module.load_cordman(saved.module_state.cordman);

        if (kind == ModuleDiscriminants::Sampler && !consumers.contains(id))
            if (auto file = sampler_file(module, ctx)) sampler_files.push_back(std::move(*file));

        if (saved.slot_config) {
            const std::string_view addressing = vantel_dsp::sample::slot_table::name(saved.slot_config->addressing());
            if (slot_addressing(kind) == std::optional<std::string_view>(addressing)) {
                // The world's samples arrive later: its slots play silently until a restore
                // after their arrival fills them.
                auto config = saved.slot_config->restore(
                    [&](vantel_dsp::sample::registry::ContentHash h) { return world.samples.sample_by_hash(h); });
                vantel_dsp::modules::apply_slot_config(module, config);
                world.slot_configs.set(id, std::move(config));
                world.saved_slot_configs.insert_or_assign(id, std::move(*saved.slot_config));
            } else {
                VANTEL_WARN(kTarget, "{} {} carries a {} table it cannot address; ignoring it", kinds::as_ref(kind),
                            id.value, addressing);
            }
        }

        ModuleCords mc{id, module.get_input_cords(), module.get_output_cords()};
        if (kind == ModuleDiscriminants::TeleTx) {
            // The first cord into a channel is the one it carries.
            World::TransmitterInputs& fed = transmitter_inputs[id];
            for (const CordId& c : mc.inputs) fed.emplace(c.dst.port_idx.value, c.src);
        }
        intro.introduce(std::move(module), Landing{Landing::At{saved.panel_position}}, saved.port_flow);
        module_cords.push_back(std::move(mc));
    }

    for (const project::ModulePair& pair : project.teleports) {
        if (world.registry.is(pair.first, ModuleDiscriminants::TeleRx) &&
            world.registry.is(pair.second, ModuleDiscriminants::TeleTx)) {
            world.receptions.tune(pair.first, pair.second);
        } else {
            VANTEL_WARN(kTarget, "Teleport link {} -> {} names something that is not a receiver and a transmitter",
                        pair.first.value, pair.second.value);
        }
    }

    auto voice_holds = project::cross_links(std::move(project.voice_hold_links), std::move(project.voice_holds));
    auto song_links = project::cross_links(std::move(project.song_data_links), std::move(project.song_data));
    std::map<ModuleId, std::pair<std::uint64_t, std::uint64_t>> link_counts;
    for (const auto& [from, to] : voice_holds) ++link_counts[to.module].first;
    for (const auto& [from, to] : song_links) ++link_counts[to.module].second;
    world.restore_receptions(transmitter_inputs, link_counts, ctx.fonts);

    // Each end is placed on the drawn port it enters or leaves; a port the panel does not show
    // leaves that end missing.
    std::map<CordId, CordInit> ends;
    for (const ModuleCords& mc : module_cords) {
        auto panel = world.panels.find(mc.id);
        VANTEL_ASSERT(panel != world.panels.end(), "introduce inserted the panel");
        VANTEL_ASSERT(panel->second.origin().has_value(), "introduce placed the panel");
        const ModulePanel& p = panel->second;
        for (const CordId& c : mc.inputs) {
            const auto port = p.port_for_cord(c);
            if (!port) {
                VANTEL_WARN(kTarget, "Port lookup failed for input cord {}", c);
                continue;
            }
            ends[c].input = end_on(p, *port->port);
        }
        for (const CordId& c : mc.outputs) {
            const auto port = p.get_port(vantel_core::ids::Direction::Out, c.src.port_idx.value);
            if (!port) {
                VANTEL_WARN(kTarget, "Port lookup failed for output cord {}", c);
                continue;
            }
            ends[c].output = end_on(p, *port->port);
        }
    }
    // The saved samples are loaded once the engine has the world, then the samplers' own files; a
    // build that nobody answers to loads nothing. A load whose module shows a sampler display sets
    // it loading and hands it the load's progress.
    if (ctx.ui_sender) {
        auto load = [&](std::string name, tasks::SampleSource source, std::vector<ModuleId> targets) {
            // The first target that shows a sampler display follows the load.
            std::optional<tasks::ProgressSender> progress;
            for (const ModuleId& target : targets)
                if (auto panel = world.panels.find(target); panel != world.panels.end())
                    if ((progress = panel->second.start_loading(name))) break;
            world.pending_tasks.push_back(tasks::Task{tasks::Task::LoadSample{
                .reply = *ctx.ui_sender,
                .progress = std::move(progress),
                .data_dir = ctx.data_dir,
                .targets = std::move(targets),
                .name = std::move(name),
                .source = std::move(source),
                .generation = ctx.generation,
                .budget = ctx.max_sample_bytes,
            }});
        };
        for (const project::SampleEntry& entry : project.sample_entries)
            load(entry.name, tasks::SampleSource{tasks::SampleSource::Entry{entry}}, {});
        // Samplers naming one file share one load: it is decoded once, not once per sampler.
        std::vector<std::pair<SamplerFile, std::vector<ModuleId>>> files;
        for (SamplerFile& file : sampler_files) {
            auto same =
                std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first.path == file.path; });
            if (same != files.end()) {
                same->second.push_back(file.module);
                continue;
            }
            const ModuleId module = file.module;
            files.emplace_back(std::move(file), std::vector<ModuleId>{module});
        }
        for (auto& [file, targets] : files)
            load(std::move(file.name),
                 tasks::SampleSource{tasks::SampleSource::Path{std::move(file.path), ctx.max_sample_bytes}},
                 std::move(targets));
    }
    // Each entry is kept as read until its audio arrives; one that never loads is saved back as it was.
    for (project::SampleEntry& entry : project.sample_entries) world.samples.keep_unloaded(std::move(entry));

    // A cord starts on its settled route, shaped by the context's tuning or else a copy of the
    // built-in one. Headless nothing is drawn: a cord keeps its ends alone, as an imported one
    // does, and the tuning is never read.
    std::optional<cord::RouteTuning> fallback_tuning;
    const auto drawn = [&](const cord::CordPort& from, const cord::CordPort& to) {
        if (ctx.headless) return cord::Cord{from, to, 1.0f, {}};
        if (ctx.route_tuning) return cord::Cord::make(from, to, *ctx.route_tuning);
        if (!fallback_tuning) fallback_tuning.emplace();
        return cord::Cord::make(from, to, *fallback_tuning);
    };
    cord::CordsManipulator manipulator(world.cords, world.wiring);
    for (const auto& [id, init] : ends) {
        if (!init.input || !init.output) {
            VANTEL_WARN(kTarget, "Cord {} missing position: input={} output={}", id, init.input.has_value(),
                        init.output.has_value());
            continue;
        }
        auto coef = saved_coefs.find(id);
        const float gain = coef == saved_coefs.end() ? 1.0f : coef->second;
        const bool relayed = teleport::signal_source(world.registry, id.src.module_id, id.src.port_idx.value);
        manipulator.insert_signal(id, drawn(*init.output, *init.input), gain, relayed);
        world.positions_dirty = true;
    }

    // Voice-hold and song-data cords are drawn between the side ports their links name; the
    // links are kept either way.
    using vantel_core::ids::Direction;
    const auto crossed = [&](cord::CrossKind kind, const CrossPair& link) -> std::optional<cord::Cord> {
        const auto from = cross_port(world.panels, link.first.module, link.first.channel, kind, Direction::Out);
        const auto to = cross_port(world.panels, link.second.module, link.second.channel, kind, Direction::In);
        if (!from || !to) return std::nullopt;
        world.positions_dirty = true;
        return drawn(from->end, to->end);
    };
    for (const auto& link : voice_holds) {
        if (auto c = crossed(cord::CrossKind::VoiceHold, link)) manipulator.insert_vh(link, std::move(*c));
        world.voice_hold_links.insert(link);
    }
    for (const auto& link : song_links) {
        if (auto c = crossed(cord::CrossKind::SongData, link)) manipulator.insert_sd(link, std::move(*c));
        world.song_coupling.attach(link.first, link.second);
    }

    // With the cords in, each channel is described by where its signal really comes from.
    teleport::sync_teleports(world, config::placement::CollisionPolicy::FindFree, ctx.fonts);

    world.view = project.view;
    world.scale = project.scale;
    return world;
}

project::Project default_patch() {
    auto text = assets::find("default-patch.vntl");
    if (!text) vantel_core::fatal("the default patch is embedded");
    auto project = vantel_core::notation::from_text<project::Project>(*text);
    if (!project.ok()) vantel_core::fatal("the embedded default patch reads as a project");
    return std::move(project).value();
}

World build(std::optional<project::Project> project, const LoadContext& ctx) {
    return from_project(project ? std::move(*project) : default_patch(), ctx);
}

graphics::Point focus(const World& world) {
    if (world.view) return {world.view->x, world.view->y};
    const auto boxes = canvas::viewport::placed_boxes(world.panels);
    if (boxes.empty()) return {0.0f, 0.0f};
    float x0 = boxes.front().x, y0 = boxes.front().y, x1 = x0 + boxes.front().w, y1 = y0 + boxes.front().h;
    for (const auto& b : boxes) {
        x0 = std::min(x0, b.x);
        y0 = std::min(y0, b.y);
        x1 = std::max(x1, b.x + b.w);
        y1 = std::max(y1, b.y + b.h);
    }
    return {(x0 + x1) / 2.0f, (y0 + y1) / 2.0f};
}

}  // namespace vantel::world
