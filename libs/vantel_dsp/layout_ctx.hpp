#pragma once
// What the UI thread keeps beside the modules it hands to the engine, for panels, menus, editing
// and saving: per-module slot configurations and songs, what each teleport carries, the facts
// read from a module when it was introduced, and the context a panel layout is evaluated in.
// UI-thread data only; shared contents are immutable and reference-counted.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::song_data {
struct SequencerPatternData;
}
namespace vantel_dsp::modules::retro_mseg {
struct CarriedEnvelope;
}
namespace vantel_dsp::module {
struct PoolRule;
}
namespace vantel_dsp::module::arrived {
struct ArrivedState;
}

namespace vantel_dsp::layout_ctx {

using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_panel_decl::decl::Cells;
using vantel_panel_decl::decl::PortKind;
using vantel_panel_decl::orient::Edge;

class SlotConfigRegistry {
public:
    using SlotConfig = sample::slot_table::SlotConfig;

    const SlotConfig* get(ModuleId id) const;
    // The shared table when the module's configuration is a flat one, else nothing.
    sample::slot_table::SharedTable flat(ModuleId id) const;
    // The shared key-zone configuration when it is one, else nothing.
    sample::slot_table::SharedKeyzone keyzone(ModuleId id) const;
    void set(ModuleId id, SlotConfig config);
    void remove(ModuleId id);

private:
    std::map<ModuleId, SlotConfig> configs_;
};

template <class Song>
class SongDataRegistryOf {
public:
    using Shared = std::shared_ptr<const Song>;

    Shared get(ModuleId id) const {
        auto it = songs_.find(id);
        return it == songs_.end() ? nullptr : it->second;
    }
    // Called after every edit with the new copy; the replaced one is released.
    void set(ModuleId id, Shared song) { songs_[id] = std::move(song); }
    const std::map<ModuleId, Shared>& iter() const noexcept { return songs_; }
    void remove(ModuleId id) { songs_.erase(id); }

private:
    std::map<ModuleId, Shared> songs_;
};
using SongDataRegistry = SongDataRegistryOf<song_data::SequencerPatternData>;

// Where one carried channel comes from. `flag` comes from the source port's declaration; it is
// compared, never shown.
struct ChannelSource {
    std::string label;
    std::string module;  // the source module's title, else its kind's display name; may be empty
    std::string detail;
    bool flag = false;

    bool operator==(const ChannelSource&) const = default;

    // The hover text of a teleport channel.
    std::string hint_text() const;
};

// What one transmitter carries, per kind of port.
struct Carrying {
    std::map<std::uint8_t, ChannelSource> signals;  // by signal channel number
    std::vector<ChannelSource> voice_holds;         // by voice-hold channel
    std::vector<ChannelSource> song_data;           // by song-data channel

    bool operator==(const Carrying&) const = default;
};

class TeleportMap {
public:
    std::optional<ModuleId> transmitter_of(ModuleId receiver) const;
    // A receiver resolves to the transmitter it listens to.
    const Carrying* carrying(ModuleId id) const;
    std::uint64_t count(ModuleId id, PortKind kind) const;
    const ChannelSource* source(ModuleId id, PortKind kind, std::uint64_t channel) const;
    // Carried signal channel numbers, ascending.
    std::vector<std::uint8_t> channels(ModuleId id) const;
    void replace(std::vector<ModuleId> transmitters, std::map<ModuleId, Carrying> carried,
                 std::map<ModuleId, ModuleId> listens);

    const std::vector<ModuleId>& transmitters() const noexcept { return transmitters_; }

private:
    std::vector<ModuleId> transmitters_;
    std::map<ModuleId, Carrying> carried_;
    std::map<ModuleId, ModuleId> listens_;
};

[[noreturn]] void missing_pool_rule(ModuleId id);
[[noreturn]] void missing_arrival(ModuleId id);

// What the UI read from a module when it was introduced. M (the module) answers optionals from
// `demux_instruments`, `envelope`, `pool_rule` and `arrived`.
template <class Envelope, class PoolRule, class Writer>
class IntroducedStateOf {
public:
    using SharedWriter = std::shared_ptr<const Writer>;

    // Stores each answer the module gives, replacing an older entry; an absent answer leaves
    // that entry as it was.
    template <class M>
    void read(ModuleId id, const M& module) {
        if (auto d = module.demux_instruments()) demuxed_[id] = std::move(*d);
        if (auto e = module.envelope()) envelopes_.insert_or_assign(id, std::move(*e));
        if (auto p = module.pool_rule()) pool_rules_.insert_or_assign(id, std::move(*p));
        if (auto w = module.arrived()) writers_[id] = std::move(*w);
    }
    void remove(ModuleId id) {
        demuxed_.erase(id);
        envelopes_.erase(id);
        pool_rules_.erase(id);
        writers_.erase(id);
    }

    const std::vector<std::uint8_t>* demux_instruments(ModuleId id) const { return find(demuxed_, id); }
    const Envelope* envelope(ModuleId id) const { return find(envelopes_, id); }
    const PoolRule& pool_rule(ModuleId id) const {
        if (const auto* p = find(pool_rules_, id)) return *p;
        missing_pool_rule(id);
    }
    // Every module has one once introduced; the project save asks it of each.
    const SharedWriter& arrived(ModuleId id) const {
        if (const auto* w = find(writers_, id)) return *w;
        missing_arrival(id);
    }

private:
    template <class Map>
    static const typename Map::mapped_type* find(const Map& m, ModuleId id) {
        auto it = m.find(id);
        return it == m.end() ? nullptr : &it->second;
    }

    std::map<ModuleId, std::vector<std::uint8_t>> demuxed_;
    std::map<ModuleId, Envelope> envelopes_;
    std::map<ModuleId, PoolRule> pool_rules_;
    std::map<ModuleId, SharedWriter> writers_;
};
using IntroducedState =
    IntroducedStateOf<modules::retro_mseg::CarriedEnvelope, module::PoolRule, module::arrived::ArrivedState>;

// The registries as the world lends them to panel layout.
struct UiConcepts {
    const SlotConfigRegistry* slot_configs = nullptr;
    const SongDataRegistry* songs = nullptr;
    const TeleportMap* teleports = nullptr;
    const IntroducedState* introduced = nullptr;
};

using LayoutCtx = vantel_panel_decl::decl::LayoutCtx;

}  // namespace vantel_dsp::layout_ctx

// The values a panel layout reads: the module laid out, its layout-parameter values, the
// parameters its panel is shaped by and which of its inputs hold a cord. The panel declarations
// name it; this library completes it.
struct vantel_panel_decl::decl::LayoutCtx {
    vantel_dsp::layout_ctx::UiConcepts concepts{};
    vantel_core::ids::ModuleId module{};
    std::span<const std::pair<LayoutParamId, vantel_core::param::ParamValue>> layout_params{};
    std::span<const std::pair<ParamId, vantel_core::param::ParamValue>> params{};
    // Bit i set while input i holds at least one cord, as the module's cord manager answers it.
    std::uint64_t connected_inputs = 0;

    // Null when the module has no such layout parameter.
    const vantel_core::param::ParamValue* layout_param(LayoutParamId id) const noexcept;
    // Asking for a parameter the panel is not shaped by is a fault of the kind's declaration.
    const vantel_core::param::ParamValue& param(ParamId id) const;
    std::uint16_t cells(const Cells& spec) const;
    // The edge a section opens on, none when it is closed.
    std::optional<Edge> section(LayoutParamId id) const;
};
