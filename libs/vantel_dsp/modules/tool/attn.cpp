#include "vantel_dsp/modules/tool/attn.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/function/pointwise.hpp"

namespace vantel_dsp::modules::attn {

std::optional<std::uint64_t> Attn::process_wide(module::io::WideContext<1, 1>& ctx) const {
    const float amp = state.amp.value;
    // One value or four at once: the same product, so a block's rows go four lanes a step.
    return pointwise::map_block(ctx, [amp](auto x) { return x * amp; });
}

}  // namespace vantel_dsp::modules::attn

template class VANTEL_PACK_OF(vantel_dsp::modules::attn::Attn);
