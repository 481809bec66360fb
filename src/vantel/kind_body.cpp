#include "vantel/kind_body.hpp"

#include <algorithm>
#include <array>

#include "vantel_dsp/modules/module.hpp"

namespace vantel::kind_body {

namespace kinds = vantel_dsp::modules;
using namespace vantel::engine;

engine::ModuleDiscriminants schedule_kind(kinds::ModuleDiscriminants kind) {
    return engine::ModuleDiscriminants{kinds::input_count(kind), kinds::output_count(kind), kinds::has_input_policy(kind),
                                       kinds::wants_block_buffers(kind)};
}

namespace {

// The values every sub-block hands on: the block's start as seconds and nanoseconds.
vantel_dsp::module::io::SubBlockValues values_of(Instant start) {
    const auto since = start.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    return {static_cast<std::uint64_t>(secs.count()),
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())};
}

// The most output ports a kind has.
constexpr std::size_t kMostOutputs = kRowPorts;

class KindBody final : public ModuleBody {
public:
    explicit KindBody(kinds::Module module) : m_(std::move(module)), kind_(schedule_kind(m_.kind())) {}

    engine::ModuleDiscriminants kind() const override { return kind_; }
    StreamShape module_shape() const override { return m_.module_shape(); }
    std::size_t lane_capacity() const override { return m_.lane_capacity(); }
    std::size_t live_lanes() const override { return m_.live_lanes(); }
    void resize_lanes(StreamShape shape) override { m_.resize_lanes(shape); }
    void set_input_lanes(std::size_t count) override { m_.set_input_lanes(count); }
    void set_sample_rate(float rate) override { m_.set_sample_rate(rate); }
    ParamValue param_setting(ParamId id) const override { 
        // A parameter the kind does not have reads as zero.
        return m_.param_setting(id).value_or(ParamValue{ParamValue::F32{}});
    }
    void set_param(ParamId id, const ParamValue& value) override { m_.set_param(id, value); }
    void set_toggle(ToggleId id, bool on) override { m_.set_toggle(id, on); }
    void set_layout_param(LayoutParamId id, const ParamValue& value) override { m_.set_layout_param(id, value); }
    void set_input_cord_coef(const CordId& cord, float coef) override { (void)m_.set_input_cord_coef(cord, coef); }
    std::optional<float> input_cord_coef(std::size_t port, std::size_t cord) const override {
        return m_.input_cord_coef(port, cord);
    }
    void clear_cords() override { m_.clear_cords(); }
    void add_output_cord(std::size_t port, const InputAddr& dst, RailSocket socket) override {
        m_.add_output_cord(port, dst.module_id, dst.port_idx.value, socket);
    }
    void push_input_cord(const InputCord& cord, const BufferPool& pool) override { m_.push_input_cord(cord, pool); }
    PolicyScratch replace_policy_scratch(PolicyScratch scratch) override {
        m_.replace_policy_scratch(scratch);
        return scratch;
    }
    void pack_process_block(BufferPool& pool, std::size_t samples, float period, Instant start) override {
        m_.pack_process_block(pool, samples, period, values_of(start));
    }
    void pre_block(Instant start) override { m_.pre_block(values_of(start)); }
    void post_block(std::span<const std::optional<OutputView>> views, std::size_t live, bool inputs_kept,
                    std::size_t samples, Instant start) override {
        // On a worker: the views are laid out in room held by the body, never allocated.
        const std::size_t n = std::min(views.size(), kMostOutputs);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& v = views[i];
            blocks_[i] = v ? vantel_dsp::module::BlockView{std::span<const float>(v->data, v->stride * v->samples),
                                                           v->stride, v->samples, v->shape}
                           : vantel_dsp::module::BlockView{};
        }
        m_.post_block(std::span<const vantel_dsp::module::BlockView>(blocks_.data(), n),
                      static_cast<std::uint16_t>(std::min<std::size_t>(live, 0xFFFF)), inputs_kept, samples,
                      values_of(start));
    }
    void tick_sample_lane(std::size_t lane, InputRow inputs, float period, OutputRow outputs) override {
        m_.tick_sample_lane(lane, inputs, period, std::span<float>(outputs.data(), outputs.size()));
    }
    bool inputs_kept() const override { return m_.inputs_kept(); }
    void keep_last_input(std::size_t lane, InputRow inputs) override { m_.keep_last_input(lane, inputs); }
    void set_watch(bool quiet) override { m_.set_watch(quiet); }
    VoiceHoldWriter* voice_hold_writer() override { return m_.voice_hold_writer(); }
    VoiceHoldReader* voice_hold_reader_mut() override { return m_.voice_hold_reader_mut(); }
    // Views, song data, samples and slot configurations reach the kinds once the engine carries
    // their own types.

private:
    kinds::Module m_;
    engine::ModuleDiscriminants kind_;
    std::array<vantel_dsp::module::BlockView, kMostOutputs> blocks_{};
};

}  // namespace

engine::Module engine_module(kinds::Module module) {
    const ModuleId id = module.id();
    return engine::Module(id, std::make_unique<KindBody>(std::move(module)));
}

}  // namespace vantel::kind_body
