/*
 * Trades the collected run for an empty buffer and sends it with its start instant, lane count and
 * sample rate; without a run nothing is sent.
 */
#include "vantel_dsp/modules/display/scope.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::scope {

void Scope::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    if (auto run = tap.exchange(sink))
        sink.send_display(DisplayPayload{DisplayPayload::Scope{std::move(run->first), run->second, lanes, rate}});
}

}  // namespace vantel_dsp::modules::scope

template class VANTEL_PACK_OF(vantel_dsp::modules::scope::Scope);
