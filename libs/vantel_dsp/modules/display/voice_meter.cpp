/*
 * Publishes one lamp set per block: read_block records the lanes that lit, service_view sends the
 * rows with the lane count, and size_view sets up the buffers beforehand.
 */
#include "vantel_dsp/modules/display/voice_meter.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::voice_meter {

void VoiceMeter::read_block(const ReadingSpan& span, ViewBufferPool<float>&) {
    if (readings.width() != 0) readings.record(span, std::span<const LaneSet>(&lit, 1));
    // Cleared even when nothing was recorded, so old lamps do not reach a later block.
    lit = {};
}

void VoiceMeter::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    const std::uint64_t n = lanes;
    readings.send(sink, [n](BlockRows<LaneSet>&& rows) {
        return ViewPayload{ViewPayload::LampRow{n, std::move(rows)}};
    });
}

void VoiceMeter::size_view(const CallbackSize& size) {
    readings.readings().clear();
    readings.reconfigure(size);
    // Width one is enough, since a single LaneSet covers 256 lanes.
    readings.lend(1);
}

}  // namespace vantel_dsp::modules::voice_meter

template class VANTEL_PACK_OF(vantel_dsp::modules::voice_meter::VoiceMeter);
