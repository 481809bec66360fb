/*
 * Adapts a concrete DSP module to the engine's abstract module body. Most overrides hand their
 * arguments straight to the owned module, and the rest first turn an engine type into the one the
 * module takes. The module is held by value, so it lives exactly as long as the body. The block
 * start reaches it through one shared conversion, whether the engine is opening a block or packing
 * it.
 */
#pragma once
// Carries a real module of any kind through the engine's module interface, until the workers
// hold the kinds' module type themselves. Only the signal path is forwarded: views and song data
// travel on types the workers do not share with the kinds yet, so they are left out.
#include <array>
#include <memory>

#include "vantel/engine/seams.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_bench {

class KindBody final : public vantel::engine::ModuleBody {
public:
    // Takes the module by value, so the body works on its own module and not on one that the
    // caller still holds.
    explicit KindBody(vantel_dsp::modules::Module module);

    vantel::engine::ModuleDiscriminants kind() const override { return kind_; }
    vantel::engine::StreamShape module_shape() const override { return m_.module_shape(); }
    std::size_t lane_capacity() const override { return m_.lane_capacity(); }
    std::size_t live_lanes() const override { return m_.live_lanes(); }
    void resize_lanes(vantel::engine::StreamShape s) override { m_.resize_lanes(s); }
    void set_input_lanes(std::size_t n) override { m_.set_input_lanes(n); }
    void set_sample_rate(float rate) override { m_.set_sample_rate(rate); }
    vantel::engine::ParamValue param_setting(vantel::engine::ParamId p) const override;
    void set_param(vantel::engine::ParamId p, const vantel::engine::ParamValue& v) override { m_.set_param(p, v); }
    void set_toggle(vantel::engine::ToggleId t, bool on) override { m_.set_toggle(t, on); }
    void set_layout_param(vantel::engine::LayoutParamId p, const vantel::engine::ParamValue& v) override {
        m_.set_layout_param(p, v);
    }
    void set_input_cord_coef(const vantel::engine::CordId& c, float coef) override {
        (void)m_.set_input_cord_coef(c, coef);
    }
    std::optional<float> input_cord_coef(std::size_t port, std::size_t cord) const override {
        return m_.input_cord_coef(port, cord);
    }
    void clear_cords() override { m_.clear_cords(); }
    // The address is taken apart here, because the module wants the destination's id and bare port
    // number as separate arguments.
    void add_output_cord(std::size_t port, const vantel::engine::InputAddr& dst,
                         vantel::engine::RailSocket socket) override {
        m_.add_output_cord(port, dst.module_id, dst.port_idx.value, socket);
    }
    void push_input_cord(const vantel::engine::InputCord& cord, const vantel::engine::BufferPool& pool) override {
        m_.push_input_cord(cord, pool);
    }
    // The module gets the local `scratch` itself, and the same object is returned afterwards, so
    // the caller receives whatever the module left in it. The call must therefore come before the
    // return.
    vantel::engine::PolicyScratch replace_policy_scratch(vantel::engine::PolicyScratch scratch) override {
        m_.replace_policy_scratch(scratch);
        return scratch;
    }
    void pack_process_block(vantel::engine::BufferPool& pool, std::size_t samples, float period,
                            vantel::engine::Instant start) override {
        m_.pack_process_block(pool, samples, period, values(start));
    }
    void pre_block(vantel::engine::Instant start) override { m_.pre_block(values(start)); }
    void post_block(std::span<const std::optional<vantel::engine::OutputView>> views, std::size_t live, bool kept,
                    std::size_t samples, vantel::engine::Instant start) override;
    // The explicit span only gives the output row the plain float view the module asks for; no
    // samples are copied.
    void tick_sample_lane(std::size_t lane, vantel::engine::InputRow inputs, float period,
                          vantel::engine::OutputRow outputs) override {
        m_.tick_sample_lane(lane, inputs, period, std::span<float>(outputs));
    }
    bool inputs_kept() const override { return m_.inputs_kept(); }
    void keep_last_input(std::size_t lane, vantel::engine::InputRow row) override { m_.keep_last_input(lane, row); }
    void set_watch(bool quiet) override { m_.set_watch(quiet); }
    vantel::engine::VoiceHoldWriter* voice_hold_writer() override { return m_.voice_hold_writer(); }
    vantel::engine::VoiceHoldReader* voice_hold_reader_mut() override { return m_.voice_hold_reader_mut(); }

private:
    static vantel_dsp::module::io::SubBlockValues values(vantel::engine::Instant at) noexcept;

    // Members are initialised in declaration order, so an initialiser of `kind_` may read `m_` but
    // must not read a constructor argument already moved into it.
    vantel_dsp::modules::Module m_;
    // Kept beside the module so that kind() answers in the engine's own enum without asking the
    // module.
    vantel::engine::ModuleDiscriminants kind_;
    // Fixed storage inside the body, one slot per row port, so it needs no heap allocation of its
    // own.
    std::array<vantel_dsp::module::BlockView, vantel::engine::kRowPorts> views_{};
};

}  // namespace vantel_bench
