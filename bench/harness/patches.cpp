/*
 * Builds the benchmark's projects in memory and decides which name and size may ask for one. A
 * choice is checked against a table of ranges, then dispatched to a function that adds modules,
 * cords them by id and moves the finished project out of its builder. Settings are applied to a
 * temporary module whose dump is stored, so the projects hold saved state and no live modules. The
 * patch functions check no sizes themselves, so a direct caller has to keep to the ranges of the
 * table.
 */
#include "patches.hpp"

#include <algorithm>
#include <functional>

#include "vantel_dsp/modules/module.hpp"

namespace vantel_bench {
namespace {

using vantel::project::Project;
using vantel::project::ProjectModule;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using K = vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::modules::Module;

// Has to stay equal to `kFanIn` of the reference loop, which folds its sums in the same groups of
// 32; otherwise the two would add in a different order.
constexpr std::size_t kMixerInputs = 32;

// Modules get ids in the order they are added; each cord is saved on both of its ends, as a
// save writes it.
class Builder {
public:
    // The settings must run before the dump, because only the dumped state enters the project; a
    // change made to `m` later would be lost. Without settings the module is saved with its
    // defaults.
    std::uint64_t add(K kind, const std::function<void(Module&)>& settings = {}) {
        const std::uint64_t id = next_++;
        Module m = Module::create(kind, ModuleId{id});
        if (settings) settings(m);
        ProjectModule pm;
        pm.module_state.discriminant = kind;
        pm.module_state.state = m.dump();
        pm.module_state.cordman.module_id = ModuleId{id};
        // Lays the panels out in rows of 256, 8 units apart: id 300 lands at x = (300 % 256) * 8 =
        // 352 and y = 1 * 8 = 8.
        pm.panel_position = {static_cast<std::int32_t>(id % 256) * 8, static_cast<std::int32_t>(id / 256) * 8};
        project_.modules.push_back(std::move(pm));
        return id;
    }
    // Both ids must come from earlier calls of add. The coefficient is stored on the input end
    // alone, and a second cord into the same input is appended beside the first.
    void cord(std::uint64_t from, std::uint64_t out, std::uint64_t to, std::uint64_t in, float coef = 1.0f) {
        auto& dst = at(to).inputs;
        // Ports are grown on demand: a first cord into input 1 makes the list two long and leaves
        // input 0 as an empty list.
        if (dst.size() <= in) dst.resize(in + 1);
        dst[in].push_back({OutputAddr{ModuleId{from}, {out}}, coef});
        auto& src = at(from).outputs;
        if (src.size() <= out) src.resize(out + 1);
        src[out].push_back(InputAddr{ModuleId{to}, {in}});
    }
    // Leaves the builder with a moved-from project while `next_` keeps counting, so this has to be
    // the last call on a builder.
    Project take() { return std::move(project_); }

private:
    // Ids start at 1 and the vector at 0, so id 1 is element 0. The reference holds only until the
    // next add, which may reallocate the modules.
    vantel::project::CordmanDto& at(std::uint64_t id) { return project_.modules[id - 1].module_state.cordman; }
    Project project_;
    std::uint64_t next_ = 1;
};

void set_f32(Module& m, std::uint64_t param, float v) { m.set_param(ParamId{param}, ParamValue{ParamValue::F32{v}}); }

// Sums `sources` (each a module's output 0) through mixers of 32 inputs, level by level, each
// input's level knob at `gain`; answers the last mixer. A mixer input has no cord attenuator, so
// the level lives in the mixer, not on the cord.
std::uint64_t mixer_tree(Builder& b, std::vector<std::uint64_t> sources, float gain) {
    // The body runs at least once, so even a single source passes through a mixer and gets the
    // gain. A thousand sources become 32 mixers, then one. The list must not be empty, since there
    // would be no last mixer to answer.
    do {
        std::vector<std::uint64_t> next;
        for (std::size_t i = 0; i < sources.size(); i += kMixerInputs) {
            // The last mixer takes what is left: of 1000 sources, 31 mixers take 992 and the 32nd
            // takes 8. Its other 24 knobs keep their defaults.
            const std::size_t used = std::min(kMixerInputs, sources.size() - i);
            const std::uint64_t mix = b.add(K::Mixer, [&](Module& m) {
                for (std::size_t k = 0; k < used; ++k) set_f32(m, k, gain);
            });
            for (std::size_t k = 0; k < used; ++k) b.cord(sources[i + k], 0, mix, k);
            next.push_back(mix);
        }
        sources = std::move(next);
    } while (sources.size() > 1);
    return sources.front();
}

// A bank of `n` voices whose values climb from `low` in steps of `step`.
std::uint64_t bank_of(Builder& b, std::size_t n, float low, float step) {
    return b.add(K::Bank, [&](Module& m) {
        // Parameter 2 gets the voice count and the parameters from 4 upward one value each: three
        // voices from 0 in steps of 1/32 set parameters 4, 5 and 6 to 0, 0.03125 and 0.0625.
        m.set_param(ParamId{2}, ParamValue{ParamValue::U16{static_cast<std::uint16_t>(n)}});
        for (std::size_t i = 0; i < n; ++i) set_f32(m, 4 + i, low + step * static_cast<float>(i));
    });
}

}  // namespace

// Answers nothing on success and a sentence for the user otherwise; `out` is written only on
// success.
std::optional<std::string> check_patch(std::string_view name, std::uint32_t size, PatchChoice& out) {
    struct Known {
        std::string_view name;
        PatchName patch;
        std::uint32_t low, high;
    };
    // Both bounds are allowed sizes. Sines needs at least 1 because the mixer tree cannot fold an
    // empty list, and feedback at least 2 because a ring of 1 would cord the phasor straight to
    // itself. Idle alone admits 0, which `of` turns into an empty project.
    static constexpr Known kKnown[] = {{"sines", PatchName::Sines, 1, 65536},
                                       {"poly", PatchName::Poly, 1, 32},
                                       {"fx", PatchName::Fx, 1, 32},
                                       {"feedback", PatchName::Feedback, 2, 4096},
                                       {"idle", PatchName::Idle, 0, 65536}};
    for (const Known& k : kKnown) {
        if (k.name != name) continue;
        if (size < k.low || size > k.high)
            return "The size of patch \"" + std::string(name) + "\" must be between " + std::to_string(k.low) +
                   " and " + std::to_string(k.high) + ".";
        out = {k.patch, size};
        return std::nullopt;
    }
    return "There is no patch named \"" + std::string(name) + "\"; the patches are sines, poly, fx, feedback and idle.";
}

// Gives back the names of the table in check_patch, so a printed label can be typed in again; a
// new patch needs an entry in both.
std::string_view patch_label(PatchName name) {
    switch (name) {
        case PatchName::Sines: return "sines";
        case PatchName::Poly: return "poly";
        case PatchName::Fx: return "fx";
        case PatchName::Feedback: return "feedback";
        case PatchName::Idle: return "idle";
    }
    return "?";
}

// Spread over about three octaves from 110 Hz so that no two sines share a pitch.
float sine_pitch(std::size_t i) {
    return 110.0f + 0.25f * static_cast<float>(i % 4096) + 0.125f * static_cast<float>(i / 4096);
}

// Makes 2n + mixers + 2 modules, the same figure the reference loop reports: 1000 sines give 2000
// + 33 + 2 = 2035.
Project sines(std::size_t n) {
    Builder b;
    std::vector<std::uint64_t> sins;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t ph = b.add(K::Phasor, [&](Module& m) { set_f32(m, 0, sine_pitch(i)); });
        const std::uint64_t s = b.add(K::Sin);
        b.cord(ph, 0, s, 0);
        sins.push_back(s);
    }
    const std::uint64_t mix = mixer_tree(b, sins, kSineMixGain);
    const std::uint64_t attn = b.add(K::Attn);
    b.cord(mix, 0, attn, 0);
    const std::uint64_t out = b.add(K::Out);
    b.cord(attn, 0, out, 0);
    return b.take();
}

// The size changes only the bank's voice count; the patch has the same ten modules for one voice
// as for 32.
Project poly(std::size_t voices) {
    Builder b;
    // Pitches a 32nd of an octave apart over a 110 Hz phasor.
    const std::uint64_t bank = bank_of(b, voices, 0.0f, 1.0f / 32.0f);
    const std::uint64_t ph = b.add(K::Phasor, [](Module& m) { set_f32(m, 0, 110.0f); });
    b.cord(bank, 0, ph, 0);
    const std::uint64_t sn = b.add(K::Sin);
    b.cord(ph, 0, sn, 0);
    // The gate: a 2 Hz square, lifted to 0..1.
    const std::uint64_t slow = b.add(K::Phasor, [](Module& m) { set_f32(m, 0, 20.0f); });
    const std::uint64_t sq = b.add(K::Sqr);
    b.cord(slow, 0, sq, 0);
    const std::uint64_t gate = b.add(K::BiUni);
    b.cord(sq, 0, gate, 0);
    const std::uint64_t env = b.add(K::Adsr);
    b.cord(gate, 0, env, 0);
    const std::uint64_t vca = b.add(K::Vca);
    b.cord(sn, 0, vca, 0);
    // The vca takes the sines on input 0 and the envelope on input 1, so the two cords must not
    // trade places.
    b.cord(env, 0, vca, 1);
    const std::uint64_t fold = b.add(K::VoiceFold);
    b.cord(vca, 0, fold, 0, 0.125f);
    const std::uint64_t out = b.add(K::Out);
    b.cord(fold, 0, out, 0);
    return b.take();
}

// Seven modules at every size: the noise is a single source, and the size only sets how many
// values the bank sends into the low-pass's input 1.
Project fx(std::size_t voices) {
    Builder b;
    const std::uint64_t noise = b.add(K::Noise);
    // Sixteen cutoffs, one per voice, widen the chain behind the low-pass to sixteen lanes.
    const std::uint64_t cutoffs = bank_of(b, voices, 0.0f, 1.0f / 32.0f);
    const std::uint64_t lpf = b.add(K::Lpf, [](Module& m) { set_f32(m, 0, 2000.0f); });
    b.cord(noise, 0, lpf, 0);
    b.cord(cutoffs, 0, lpf, 1);
    const std::uint64_t bw = b.add(K::ButterworthLpf, [](Module& m) {
        set_f32(m, 0, 1200.0f);
        set_f32(m, 1, 2.0f);
    });
    b.cord(lpf, 0, bw, 0);
    const std::uint64_t delay = b.add(K::Delay, [](Module& m) { set_f32(m, 0, 0.1f); });
    b.cord(bw, 0, delay, 0);
    const std::uint64_t clip = b.add(K::Clipper);
    b.cord(delay, 0, clip, 0);
    const std::uint64_t out = b.add(K::Out);
    b.cord(clip, 0, out, 0, 0.125f);
    return b.take();
}

Project feedback(std::size_t ring) {
    Builder b;
    // Phasor, then Sin and Attn in turn, the last back into the phasor's phase modulation.
    const std::uint64_t ph = b.add(K::Phasor, [](Module& m) { set_f32(m, 0, 220.0f); });
    std::uint64_t last = ph;
    // Starts at 1 because the phasor is already the ring's first member: a ring of 4 is Phasor,
    // Sin, Attn, Sin.
    for (std::size_t i = 1; i < ring; ++i) {
        const std::uint64_t next = b.add(i % 2 == 1 ? K::Sin : K::Attn);
        b.cord(last, 0, next, 0);
        last = next;
    }
    // Closes the ring at half strength, and can only be corded once the loop has found the last
    // member. The same output also feeds Out below.
    b.cord(last, 0, ph, 1, 0.5f);
    const std::uint64_t out = b.add(K::Out);
    b.cord(last, 0, out, 0);
    return b.take();
}

Project of(const PatchChoice& c) {
    switch (c.name) {
        case PatchName::Sines: return sines(c.size);
        case PatchName::Poly: return poly(c.size);
        case PatchName::Fx: return fx(c.size);
        case PatchName::Feedback: return feedback(c.size);
        case PatchName::Idle: return c.size == 0 ? Project{} : sines(c.size);
    }
    return Project{};
}

}  // namespace vantel_bench
