#pragma once
// One module of any kind: a closed tagged union holding the kind's adaptor, in the order of the
// kinds list. Every operation of the module interface selects the variant and performs the same
// operation on its adaptor; the module adds nothing of its own.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_dsp/modules/kind_headers.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/module_fwd.hpp"

namespace vantel_core::notation {
struct Replaced;
}

namespace vantel_dsp::modules {

using module::CordId;
using module::Incarnation;
using module::LayoutParamId;
using module::ModuleId;
using module::ParamId;
using module::ParamValue;
using module::StreamShape;
using module::ToggleId;

// `ArrangerPack`, `VcaPack`, ...: each kind's adaptor.
#define VANTEL_KIND_PACK(kind, header, processor, in, out, ...) \
    using kind##Pack = module::ModulePack<processor, in, out>;
VANTEL_MODULE_KINDS(VANTEL_KIND_PACK)
#undef VANTEL_KIND_PACK

namespace detail {
template <class Lead, class... Packs>
struct VariantOfRest {
    using type = std::variant<Packs...>;
};
// The adaptors in kind order; each row brings its own leading comma, so a `void` leads the list.
#define VANTEL_KIND_PACK_TYPE(kind, ...) , kind##Pack
using PackVariant = VariantOfRest<void VANTEL_MODULE_KINDS(VANTEL_KIND_PACK_TYPE)>::type;
#undef VANTEL_KIND_PACK_TYPE
// Per kind, in variant order: whether its processor records readings in `read_block`.
extern const std::array<bool, std::variant_size_v<PackVariant>> kReadsBlock;
}  // namespace detail

class Module {
public:
    using Variant = detail::PackVariant;

    // A new module of the kind for the id, its processor in its default form with the kind's
    // start values. Cannot fail.
    static Module create(ModuleDiscriminants kind, ModuleId id);

    template <class Pack>
        requires(!std::is_same_v<std::decay_t<Pack>, Module>)
    explicit Module(Pack&& pack) : v_(std::forward<Pack>(pack)) {}
    Module(Module&&) noexcept = default;
    Module& operator=(Module&&) noexcept = default;

    ModuleDiscriminants kind() const { return static_cast<ModuleDiscriminants>(v_.index()); }
    // The kind of a module given away: the module is dropped.
    static ModuleDiscriminants kind_of(Module&& module);

    // The module's adaptor when it is of that kind; otherwise nothing, and the module is dropped
    // either way.
    template <class Pack>
    static std::optional<Pack> into(Module&& module) {
        Module taken = std::move(module);
        if (auto* p = std::get_if<Pack>(&taken.v_)) return std::optional<Pack>(std::move(*p));
        return std::nullopt;
    }
    template <class Pack>
    Pack* as() {
        return std::get_if<Pack>(&v_);
    }
    template <class Pack>
    const Pack* as() const {
        return std::get_if<Pack>(&v_);
    }

    // Identity and counts.
    ModuleId id() const;
    Incarnation incarnation() const;
    std::uint64_t input_count() const;
    std::uint64_t output_count() const;
    StreamShape module_shape() const;
    std::uint64_t lane_capacity() const;

    // Block path.
    void pre_block(module::io::SubBlockValues values);
    void pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt, module::io::SubBlockValues values);
    // Per kind (`index_of`), the routine that runs a whole sub-block of `rows` rows, 64, 128 or
    // 256, for a module of that kind in a pool of that preset, as `pack_process_block` would: a
    // task loop takes the table once a block and every module goes straight to its adaptor.
    // A routine's rows are its table's own, so they are not passed: one argument fewer to set
    // up at every module's call.
    static const BlockRoutine* preset_routines(std::uint64_t rows) noexcept;
    // Asks for the memory the next block of this module reads; changes nothing.
    void prefetch_block() const noexcept;
    void post_block(std::span<const module::BlockView> views, std::uint16_t live_lanes, bool inputs_kept,
                    std::uint64_t block_len, module::io::SubBlockValues values);
    bool wants_block_buffers() const;
    void replace_policy_scratch(module::PolicyScratch& scratch);

    // Per-sample path of feedback groups.
    void tick_sample_lane(std::uint64_t lane, module::InputRow row, float dt, std::span<float> out);
    void tick_sample(module::InputRow row, float dt, std::span<float> out);
    void keep_last_input(std::uint64_t lane, module::InputRow row);
    bool inputs_kept() const;

    // Cords.
    void push_input_cord(const module::cordman::InputCord& cord, const buffer::BufferPool& pool);
    void clear_cords();
    void add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port, rail::RailSocket socket);
    std::vector<CordId> get_input_cords() const;
    std::vector<CordId> get_output_cords() const;
    std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, rail::RailSocket, float>>> get_input_cord_data()
        const;
    std::optional<float> input_cord_coef(std::uint64_t input, std::uint64_t position) const;
    bool set_input_cord_coef(const CordId& cord, float coef);
    std::optional<rail::RailSocket> get_output_socket(ModuleId module) const;
    std::vector<std::optional<rail::RailSocket>> get_output_sockets() const;
    std::optional<rail::RailSocket> get_socket_by_port(std::uint64_t output) const;
    void load_cordman(module::cordman::CordmanDto dto);

    // Saved state.
    // Ranged numbers saved as NaN keep their defaults and are named in `replaced`, when given.
    vantel_core::Status<> load(std::string text, std::vector<vantel_core::notation::Replaced>* replaced = nullptr);
    std::string dump();
    std::shared_ptr<const module::arrived::ArrivedState> arrived() const;

    // Parameters.
    void set_param(ParamId id, ParamValue value);
    // A write from the UI or an assignment in the setting's own type: a float for a whole-number
    // or choice setting is rounded and clamped, one for text dropped. With `Glide`, a float for a
    // float setting is not written and the setting's present value is returned for a ramp.
    std::optional<float> apply_write(ParamId id, const ParamValue& value,
                                     module::settings::FloatWrite mode = module::settings::FloatWrite::Now);
    std::optional<ParamValue> param_setting(ParamId id) const;
    void set_toggle(ToggleId id, bool on);
    bool toggle_setting(ToggleId id) const;
    void set_layout_param(LayoutParamId id, ParamValue value);
    // The current value of each of the kind's layout parameters, in the kind's list order.
    std::vector<std::pair<LayoutParamId, ParamValue>> layout_values() const;
    // Bit i set while input i holds at least one cord.
    std::uint64_t connected_inputs_bitmask() const;

    // Lanes, shapes and rate.
    std::uint64_t live_lanes() const;
    // `room`, made on the UI thread with `lane_room`, carries the storage for more lanes.
    void resize_lanes(StreamShape shape, module::LaneRoom* room = nullptr);
    static module::LaneRoom lane_room(ModuleDiscriminants kind, std::size_t lanes);
    void set_input_lanes(std::uint64_t count);
    void set_sample_rate(float rate);
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
    std::vector<module::PortShape> input_port_shapes() const;
    std::vector<module::PortShape> output_port_shapes() const;

    // Views.
    void read_block(const ReadingSpan& span, ViewBufferPool<float>& pool);
    // Whether `read_block` records anything for this kind: a pass over a worker's modules after
    // every block calls it only where it does, and most kinds record no readings.
    bool reads_block() const noexcept { return detail::kReadsBlock[v_.index()]; }
    void set_watch(bool quiet);
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);
    void size_view(const CallbackSize& size);
    module::RetiredReadings reconfigure_view(const CallbackSize& size);

    // Side channels and facts for the UI.
    std::optional<retro_mseg::CarriedEnvelope> envelope() const;
    std::optional<module::PoolRule> pool_rule() const;
    std::optional<std::vector<std::uint8_t>> demux_instruments() const;
    song_data::SongDataConsumer* song_data_consumer();
    std::shared_ptr<const song_data::SequencerPatternData> song_data_provider() const;
    const voice_hold::VoiceHoldReader* voice_hold_reader() const;
    voice_hold::VoiceHoldReader* voice_hold_reader_mut();
    voice_hold::VoiceHoldWriter* voice_hold_writer();

private:
    template <std::size_t I, std::uint64_t N>
    static void block_of(Module& m, buffer::BufferPool& pool, float dt, module::io::SubBlockValues values);

    Variant v_;
};

// The notice a project load shows when a module's saved settings do not read.
std::string kept_defaults_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::Error& error);
// The notice for a ranged number saved as NaN: "{Kind} #{id}: {field} was not a number; it is {kept}".
std::string not_a_number_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::notation::Replaced& replaced);

}  // namespace vantel_dsp::modules
