/*
 * Gives every module kind one interface by passing calls on to the pack held in the variant v_. A
 * kind chooses the pack at creation; after that most methods go through detail::each, which hands
 * the held pack to a generic lambda. Blocks of preset length have a second path: a table of
 * function pointers, ordered like the variant, whose entries take the pack out directly.
 */
#include "vantel_dsp/modules/module.hpp"

#include <fmt/format.h>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/module_dispatch.hpp"

namespace vantel_dsp::modules {

Module Module::create(ModuleDiscriminants kind, ModuleId id) {
    switch (kind) {
// Each list entry becomes one case, so a new kind needs no edit here but must have a pack type
// named after it: VoiceFold would need VoiceFoldPack, constructible from an id.
#define VANTEL_KIND_CREATE(kind, ...) \
    case ModuleDiscriminants::kind: return Module(kind##Pack(id));
        VANTEL_MODULE_KINDS(VANTEL_KIND_CREATE)
#undef VANTEL_KIND_CREATE
    }
    // Reached only by a value outside the list, such as an integer cast to the enum.
    vantel_core::fatal("a module kind is one of the kinds list");
}

// Consumes the module: its contents move into a local that is destroyed on return, after the kind
// has been read from it.
ModuleDiscriminants Module::kind_of(Module&& module) {
    Module taken = std::move(module);
    return taken.kind();
}

ModuleId Module::id() const {
    // The written return type makes the lambda yield the same type for every pack, converting
    // where a pack's own method differs.
    return detail::each(v_, [](auto& p) -> ModuleId { return p.id(); });
}

Incarnation Module::incarnation() const {
    return detail::each(v_, [](auto& p) -> Incarnation { return p.incarnation(); });
}

std::uint64_t Module::input_count() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.input_count(); });
}

std::uint64_t Module::output_count() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.output_count(); });
}

StreamShape Module::module_shape() const {
    return detail::each(v_, [](auto& p) -> StreamShape { return p.module_shape(); });
}

std::uint64_t Module::lane_capacity() const {
    return detail::each(v_, [](auto& p) -> std::uint64_t { return p.lane_capacity(); });
}

void Module::pre_block(module::io::SubBlockValues values) {
    return detail::each(v_, [&](auto& p) -> void { return p.pre_block(values); });
}

// Takes the row count at run time, so it also serves lengths that have no preset routine.
void Module::pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt,
                                module::io::SubBlockValues values) {
    return detail::each(v_, [&](auto& p) -> void { return p.pack_process_block(pool, rows, dt, values); });
}

template <std::size_t I, std::uint64_t N>
void Module::block_of(Module& m, buffer::BufferPool& pool, float dt, module::io::SubBlockValues values) {
    // get_if gives null when another alternative is held, and the unreachable mark below turns
    // that case into undefined behaviour, not an error. A routine must therefore match the
    // module's current alternative.
    auto* pack = std::get_if<I>(&m.v_);
    // The caller hands a module of the routine's own kind.
    if (pack == nullptr) __builtin_unreachable();
    if constexpr (N == 64) {
        pack->pack_process_block_64(pool, dt, values);
    } else if constexpr (N == 128) {
        pack->pack_process_block_128(pool, dt, values);
    } else {
        pack->pack_process_block_256(pool, dt, values);
    }
}

// Answers the first entry of a row with one routine per variant alternative, to be indexed by
// position in Variant. The table is static, so the pointer stays valid.
const BlockRoutine* Module::preset_routines(std::uint64_t rows) noexcept {
    static constexpr auto kRoutines = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::array<BlockRoutine, sizeof...(I)>, 3>{
            {{&Module::block_of<I, 64>...}, {&Module::block_of<I, 128>...}, {&Module::block_of<I, 256>...}}};
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
    // 64 picks row 0 and 128 row 1; anything else lands on the 256-row routines, so callers must
    // pass only these three lengths.
    return kRoutines[rows == 64 ? 0 : rows == 128 ? 1 : 2].data();
}

void Module::prefetch_block() const noexcept {
    detail::each(v_, [](const auto& p) -> void { p.prefetch_block(); });
}

void Module::post_block(std::span<const module::BlockView> views, std::uint16_t live_lanes, bool inputs_kept,
                        std::uint64_t block_len, module::io::SubBlockValues values) {
    return detail::each(
        v_, [&](auto& p) -> void { return p.post_block(views, live_lanes, inputs_kept, block_len, values); });
}

bool Module::wants_block_buffers() const {
    return detail::each(v_, [](auto& p) -> bool { return p.wants_block_buffers(); });
}

void Module::replace_policy_scratch(module::PolicyScratch& scratch) {
    return detail::each(v_, [&](auto& p) -> void { return p.replace_policy_scratch(scratch); });
}

void Module::tick_sample_lane(std::uint64_t lane, module::InputRow row, float dt, std::span<float> out) {
    return detail::each(v_, [&](auto& p) -> void { return p.tick_sample_lane(lane, row, dt, out); });
}

void Module::tick_sample(module::InputRow row, float dt, std::span<float> out) {
    return detail::each(v_, [&](auto& p) -> void { return p.tick_sample(row, dt, out); });
}

void Module::keep_last_input(std::uint64_t lane, module::InputRow row) {
    return detail::each(v_, [&](auto& p) -> void { return p.keep_last_input(lane, row); });
}

bool Module::inputs_kept() const {
    return detail::each(v_, [](auto& p) -> bool { return p.inputs_kept(); });
}

// With id 7 and the message bad range, the text after the kind's name is: #7 kept its defaults:
// bad range.
std::string kept_defaults_notice(ModuleDiscriminants kind, ModuleId id, const vantel_core::Error& error) {
    return fmt::format("{} #{} kept its defaults: {}", as_ref(kind), id.value, error.message);
}

// Arguments fill the placeholders in order: id 7, field gain and kept value 0.5 end in: gain was
// not a number; it is 0.5.
std::string not_a_number_notice(ModuleDiscriminants kind, ModuleId id,
                                const vantel_core::notation::Replaced& replaced) {
    return fmt::format("{} #{}: {} was not a number; it is {}", as_ref(kind), id.value, replaced.field, replaced.kept);
}

}  // namespace vantel_dsp::modules
