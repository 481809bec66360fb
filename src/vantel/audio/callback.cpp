/*
 * Fills device buffers from the engine and reports errors and suspension boundaries through the
 * stream's mailbox. build_stream wraps the callback in a handler for the device's sample format;
 * each data call then renders stereo sub-blocks into the adapter's carry and converts them to the
 * device layout. Frames the device has no room for stay in the carry for the next call. A stopped
 * run, a pending request or a failure ends rendering early, and the rest of the buffer becomes
 * silence.
 */
#include <fmt/format.h>

#include <atomic>

#include "vantel/audio/guard.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/audio/runtime.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/priority.hpp"

namespace vantel::audio::runtime {

using engine::barrier::Termination;

// Notices and faults use separate queues, so neither kind takes the other's room. If the push
// fails, the error is dropped and the bell stays quiet.
void StreamEvents::error(device::ErrorKind kind) noexcept {
    auto& queue = device::is_notice(kind) ? mailbox->notices.tx : mailbox->faults.tx;
    if (queue.push(kind).ok()) mailbox->bell.ring();
}

void StreamEvents::boundary(const engine::StreamRequest& request) {
    VANTEL_ASSERT(mailbox->boundary.tx.push(request).ok(), "one stream publishes one suspension boundary");
    mailbox->bell.ring();
}

StreamCallback::StreamCallback(std::unique_ptr<CallbackOwner> o, std::shared_ptr<StreamMailbox> m, engine::StreamId s,
                               std::shared_ptr<engine::barrier::RunState> r)
    : owner(std::move(o)), mailbox(std::move(m)), stream(s), run(std::move(r)) {}
StreamCallback::StreamCallback(StreamCallback&&) noexcept = default;
StreamCallback::~StreamCallback() = default;

namespace {

template <class S>
void silence(std::span<S> out, std::size_t from) noexcept {
    // Silence is the converted zero rather than zero bytes: for unsigned 8-bit samples it is 128.
    const S zero = convert<S>(0.0f);
    for (std::size_t i = from; i < out.size(); ++i) out[i] = zero;
}

// The body of one callback; `written` follows the samples written so far, so that a failure
// can silence the rest.
template <class S>
void fill(StreamCallback& cb, std::span<S> out, const device::CallbackInfo& info, std::size_t& written) {
    EngineSeat* seat = cb.owner ? cb.owner->seat() : nullptr;
    VANTEL_ASSERT(seat != nullptr && seat->engine != nullptr, "the live callback owns its state");
    engine::port::RunningEngine& e = *seat->engine;
    OutputAdapter& a = seat->adapter;

    // Clamped at zero, because a playback time before the callback time would give a negative
    // latency.
    e.set_output_latency(info.playback > info.callback ? info.playback - info.callback : std::chrono::nanoseconds(0));
    const std::size_t c = a.layout.channels();
    VANTEL_ASSERT(!out.empty(), "a device callback has output frames");
    VANTEL_ASSERT(out.size() % c == 0, "device output contains complete frames");
    const std::size_t f = out.size() / c;
    // The engine is told how many frames are still left over from the previous callback, which
    // play before anything rendered now.
    e.begin_callback(std::chrono::steady_clock::now(), a.carried());

    std::size_t delivered = 0;
    while (delivered < f) {
        if (cb.run->check()) {
            // Once the run has ended the leftover frames are dropped too, so they cannot sound in
            // a later callback.
            a.clear_carry();
            break;
        }
        std::size_t n = 0;
        // The order of these branches matters: carried frames go out first, and requests are taken
        // only when the carry is empty, so a suspension boundary falls between sub-blocks and
        // loses no rendered frame.
        if (a.carry_end > a.carry_start) {
            n = std::min<std::size_t>(f - delivered, a.carry_end - a.carry_start);
        } else if (a.pending) {
            // After a boundary has been met nothing more is rendered; further callbacks deliver
            // silence while the request stays pending.
            break;
        } else if (auto request = e.handle_requests()) {
            a.pending = *request;
            break;
        } else {
            // True when the next sub-block will complete this buffer. With 256 frames asked, 192
            // delivered and sub-blocks of 64, the remaining 64 make it the closing one.
            const bool closing = f - delivered <= e.next_sub_block_samples();
            e.dsp_start();
            // A true result means there is no block to deliver, so dsp_end is called here as well
            // to keep the pair balanced.
            if (e.process(closing)) {
                e.dsp_end();
                break;
            }
            const std::size_t m = e.sub_block_samples();
            e.fill_output(std::span<float>(a.carry.data(), 2 * m), m);
            // Mended while still in float, before the conversion to the device's format and before
            // any frame is delivered.
            guard_output(std::span<float>(a.carry.data(), 2 * m), true);
            e.dsp_end();
            a.carry_start = 0;
            a.carry_end = m;
            // With 100 frames asked and sub-blocks of 64, the first pass delivers 64 and the
            // second 36; carry_start then stands at 36 and 28 frames wait for the next callback.
            n = std::min(f - delivered, m);
        }
        const std::size_t start = a.carry_start;
        VANTEL_ASSERT(start + n <= e.sub_block_samples(), "the delivered carry lies within the installed sub-block");
        VANTEL_ASSERT(written == delivered * c && written + n * c <= out.size(),
                      "the output span matches its stereo frames");
        // Mono takes the mean of both sides, so 0.5 and 0.1 give 0.3 and full scale is not
        // exceeded.
        for (std::size_t i = 0; i < n; ++i) {
            const float left = a.carry[2 * (start + i)];
            const float right = a.carry[2 * (start + i) + 1];
            switch (a.layout.kind) {
                case OutputLayout::Kind::Mono: out[written++] = convert<S>((left + right) * 0.5f); break;
                case OutputLayout::Kind::Stereo:
                    out[written++] = convert<S>(left);
                    out[written++] = convert<S>(right);
                    break;
                case OutputLayout::Kind::Wide:
                    out[written++] = convert<S>(left);
                    out[written++] = convert<S>(right);
                    for (std::uint16_t x = 0; x < a.layout.extra; ++x) out[written++] = convert<S>(0.0f);
                    break;
            }
        }
        // Reports the range as frame positions within the sub-block, before carry_start moves on.
        e.account_output(start, start + n);
        a.carry_start += n;
        delivered += n;
    }
    silence(out, written);
    // Marks the buffer as complete, so a failure in the calls below does not silence samples
    // already delivered.
    written = out.size();
    e.end_callback(f);
    // pending outlives this call, so published keeps the boundary from being sent again by later
    // callbacks.
    if (a.pending && !cb.published) {
        StreamEvents{cb.mailbox}.boundary(*a.pending);
        cb.published = a.pending;
    }
}

}  // namespace

// Samples converted before a failure stay in the buffer; only the part from written onward is
// silenced.
template <class S>
void write_data(StreamCallback& cb, std::span<S> out, const device::CallbackInfo& info) noexcept {
    std::size_t written = 0;
    try {
        fill(cb, out, info, written);
    } catch (...) {
        // A fatal assertion of a worker run inline, or of the engine, must not unwind into the
        // audio layer's C callback: the run fails, and the runtime ends as for a worker failure.
        if (cb.run) cb.run->end(Termination::Failed);
        silence(out, std::min(written, out.size()));
    }
}

// The template's body lives in this source file, so each device sample type is instantiated here
// for callers elsewhere.
template void write_data<std::int8_t>(StreamCallback&, std::span<std::int8_t>, const device::CallbackInfo&) noexcept;
template void write_data<std::int16_t>(StreamCallback&, std::span<std::int16_t>, const device::CallbackInfo&) noexcept;
template void write_data<std::int32_t>(StreamCallback&, std::span<std::int32_t>, const device::CallbackInfo&) noexcept;
template void write_data<std::int64_t>(StreamCallback&, std::span<std::int64_t>, const device::CallbackInfo&) noexcept;
template void write_data<std::uint8_t>(StreamCallback&, std::span<std::uint8_t>, const device::CallbackInfo&) noexcept;
template void write_data<std::uint16_t>(StreamCallback&, std::span<std::uint16_t>,
                                        const device::CallbackInfo&) noexcept;
template void write_data<std::uint32_t>(StreamCallback&, std::span<std::uint32_t>,
                                        const device::CallbackInfo&) noexcept;
template void write_data<std::uint64_t>(StreamCallback&, std::span<std::uint64_t>,
                                        const device::CallbackInfo&) noexcept;
template void write_data<float>(StreamCallback&, std::span<float>, const device::CallbackInfo&) noexcept;
template void write_data<double>(StreamCallback&, std::span<double>, const device::CallbackInfo&) noexcept;

namespace {

template <class S>
class FormatHandler final : public device::StreamHandler {
public:
    explicit FormatHandler(StreamCallback cb) : cb_(std::move(cb)), events_{cb_.mailbox} {}
    void data(void* samples, std::size_t count, const device::CallbackInfo& info) noexcept override {
        // The device's thread coordinates the workers, which run real-time while a stream
        // plays; at a lower priority it would wait behind them on a shared processor.
        (void)vantel_core::prefer_realtime_scheduling();
        write_data<S>(cb_, std::span<S>(static_cast<S*>(samples), count), info);
    }
    void error(device::ErrorKind kind) noexcept override { events_.error(kind); }

private:
    // Must stay declared before events_, whose initialiser reads cb_.mailbox; members are built in
    // declaration order.
    StreamCallback cb_;
    StreamEvents events_;
};

template <class S>
std::unique_ptr<device::StreamHandler> handler(StreamCallback cb) {
    return std::make_unique<FormatHandler<S>>(std::move(cb));
}

}  // namespace

// Takes over cb, which exactly one case moves into its handler. The format picks the sample type
// and must match what the device delivers, because data casts the raw buffer to it.
vantel_core::Result<std::unique_ptr<device::Stream>, device::DeviceError> build_stream(
    device::Device& device, device::SampleFormat format, const device::StreamConfig& config, StreamCallback cb) {
    using F = device::SampleFormat;
    std::unique_ptr<device::StreamHandler> h;
    switch (format) {
        case F::I8: h = handler<std::int8_t>(std::move(cb)); break;
        case F::I16: h = handler<std::int16_t>(std::move(cb)); break;
        case F::I32: h = handler<std::int32_t>(std::move(cb)); break;
        case F::I64: h = handler<std::int64_t>(std::move(cb)); break;
        case F::U8: h = handler<std::uint8_t>(std::move(cb)); break;
        case F::U16: h = handler<std::uint16_t>(std::move(cb)); break;
        case F::U32: h = handler<std::uint32_t>(std::move(cb)); break;
        case F::U64: h = handler<std::uint64_t>(std::move(cb)); break;
        case F::F32: h = handler<float>(std::move(cb)); break;
        case F::F64: h = handler<double>(std::move(cb)); break;
        case F::I24:
        case F::U24: vantel_core::fatal("a 24-bit device is refused before its stream is built");
    }
    // The handler goes to the device even if the build fails, so cb cannot be reused for another
    // try; the build gets a five-second timeout.
    return device.build_output_stream(format, config, std::move(h), std::chrono::seconds(5));
}

}  // namespace vantel::audio::runtime
