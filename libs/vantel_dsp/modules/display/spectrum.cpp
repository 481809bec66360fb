/*
 * Sends a collected run, with its start instant and sample rate, as a spectrum payload; when the
 * exchange yields no run, nothing is sent.
 */
#include "vantel_dsp/modules/display/spectrum.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::spectrum {

void Spectrum::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    if (auto run = tap.exchange(sink))
        sink.send_display(DisplayPayload{DisplayPayload::Spectrum{std::move(run->first), run->second, rate}});
}

}  // namespace vantel_dsp::modules::spectrum

template class VANTEL_PACK_OF(vantel_dsp::modules::spectrum::Spectrum);
