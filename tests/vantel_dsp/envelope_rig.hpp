#pragma once
// Drives a real module through the block loops over a real buffer pool, sample by sample in
// time: each input is a function of (absolute sample, lane), blocks follow one another, and the
// output lanes are collected as one long series per lane. Views run as a worker runs them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "support/rate.hpp"
#include "vantel_core/chan/ring.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::test_support {

using Signal = std::function<float(std::size_t sample, std::size_t lane)>;

inline Signal constant(float v) {
    return [v](std::size_t, std::size_t) { return v; };
}
// `before` until sample `at`, then `after`.
inline Signal step_at(std::size_t at, float before, float after) {
    return [=](std::size_t s, std::size_t) { return s < at ? before : after; };
}

class EnvelopeRig {
public:
    using Shape = stream::StreamShape;

    struct Source {
        Signal signal;
        std::uint16_t live = 1;
        rail::RailSocket socket{};
        // The repeat record published with each block (0xFFFF: none).
        std::uint16_t repeats_from = 0xFFFF;
    };

    // `inputs` gives each fed input its shape; socket k + 1 holds input k, socket 0 the output.
    // `wire_output` false leaves the output without a cord, as a patch that reads nothing from it.
    EnvelopeRig(modules::Module& m, std::vector<std::optional<Shape>> inputs, Shape out = {1, 1, 1},
                buffer::SubBlockPreset preset = buffer::SubBlockPreset::Samples64, bool wire_output = true)
        : module_(m), sources_(inputs.size()) {
        std::vector<buffer::SocketStorage> sockets;
        std::uint64_t at = 0;
        auto add = [&](Shape s) {
            sockets.push_back(buffer::SocketStorage::at(s, at));
            at += s.lanes() * buffer::samples(preset);
            return rail::RailSocket{sockets.size() - 1};
        };
        out_ = add(out);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (inputs[i])
                sources_[i] = Source{constant(0.0f), static_cast<std::uint16_t>(inputs[i]->lanes()), add(*inputs[i])};
        auto storage = buffer::BufferStorage::for_preset(preset, at, std::move(sockets));
        pool = buffer::BufferPool::for_preset(preset);
        pool.exchange(storage);
        using namespace vantel_core::ids;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i]) continue;
            const CordId c{OutputAddr{ModuleId{1000 + i}, {0}}, InputAddr{m.id(), {i}}};
            m.push_input_cord(module::cordman::InputCord{DrawnCord{c}, c.src, sources_[i]->socket, 1.0f}, pool);
        }
        if (wire_output && m.output_count() > 0) m.add_output_cord(0, ModuleId{2000}, 0, out_);
    }

    void set(std::size_t input, Signal s) { sources_[input]->signal = std::move(s); }
    void set_live(std::size_t input, std::uint16_t live) { sources_[input]->live = live; }
    void set_repeats_from(std::size_t input, std::uint16_t row) { sources_[input]->repeats_from = row; }

    // Runs `samples` samples in blocks of `block_rows`; returns each output lane's series.
    std::vector<std::vector<float>> run(std::size_t samples, float dt = vantel_test_support::kDt) {
        const std::size_t n = block_rows != 0 ? block_rows : pool.frames();
        const std::size_t w = pool.read_shape(out_).lanes();
        std::vector<std::vector<float>> out(w);
        for (std::size_t done = 0; done < samples; done += n) {
            for (auto& src : sources_) {
                if (!src) continue;
                auto block = pool.write(src->socket);
                const std::size_t sw = pool.read_shape(src->socket).lanes();
                for (std::size_t r = 0; r < n; ++r)
                    for (std::size_t l = 0; l < sw; ++l) block[r * sw + l] = src->signal(now_ + r, l);
                const std::uint16_t repeats = record_repeats ? repeats_of(block, n, sw) : src->repeats_from;
                const Shape shape = pool.read_shape(src->socket);
                const stream::VoiceMask low =
                    record_sounding ? sounding_of(block, n, sw, shape, 0) : stream::ALL_VOICES;
                const stream::VoiceMask high =
                    record_sounding ? sounding_of(block, n, sw, shape, 64) : stream::ALL_VOICES;
                pool.publish_socket(src->socket, src->live, sw, low, repeats, high);
            }
            if (clear_output && module_.output_count() > 0) {
                // As the engine clears a plain writer's output: all +0, no voice left to overwrite.
                const auto block = pool.write(out_);
                std::fill(block.begin(), block.end(), 0.0f);
                pool.publish_socket(out_, static_cast<std::uint16_t>(w), w, stream::VoiceMask{0});
            }
            if (poison_output && module_.output_count() > 0 && (now_ / n) % poison_period == 0) {
                // Another writer's block: published, so the output's memory is no longer its own.
                const auto block = pool.write(out_);
                std::fill(block.begin(), block.end(), std::numeric_limits<float>::quiet_NaN());
                pool.publish_socket(out_, static_cast<std::uint16_t>(w), w);
            }
            module_.pack_process_block(pool, n, dt, {});
            if (views) {
                module_.read_block(ReadingSpan{start_ + std::chrono::microseconds(now_), std::chrono::microseconds(n)},
                                   *shared);
                ViewSink sink{producer, *shared, module_.id(), module_.incarnation()};
                module_.service_view(0, 0, sink);
            }
            if (module_.output_count() == 0) {
                now_ += n;
                continue;
            }
            live_lanes.push_back(pool.read_socket_live(out_));
            repeat_records.push_back(pool.read_socket_repeats_from(out_));
            within_unit_records.push_back(pool.read_published(out_).within_unit);
            bounded_records.push_back(pool.read_published(out_).bounded);
            sounding_records.push_back(pool.read_socket_sounding(out_));
            sounding_high_records.push_back(pool.read_socket_sounding_high(out_));
            const auto block = pool.read(out_);
            for (std::size_t r = 0; r < n && done + r < samples; ++r)
                for (std::size_t l = 0; l < w; ++l) out[l].push_back(block[r * w + l]);
            now_ += n;
        }
        return out;
    }

    // Views on: every block is its own view run, serviced into `consumer`.
    void watch(CallbackSize size = CallbackSize{}, std::size_t shared_buffers = 64, std::size_t ring = 4096) {
        views = true;
        auto [p, c] = vantel_core::chan::ring<ViewEvent>(ring);
        producer = std::move(p);
        consumer.emplace(std::move(c));
        shared = ViewBufferPool<float>::with_room(shared_buffers, shared_buffers, 2 * size.samples);
        module_.size_view(size);
        module_.set_watch(false);
    }

    std::vector<ViewEvent> drain() {
        std::vector<ViewEvent> out;
        while (auto e = consumer->pop()) out.push_back(std::move(*e));
        return out;
    }

    buffer::BufferPool pool;
    std::vector<std::uint32_t> live_lanes;
    // The repeat record each block of the output was published with.
    std::vector<std::size_t> repeat_records;
    // Whether each block of the output came with its writer's promise of [-0, 1].
    std::vector<bool> within_unit_records;
    // Whether each block came with its writer's promise of magnitudes at most 2^56.
    std::vector<bool> bounded_records;
    // The voices each block of the output was published as possibly sounding in.
    std::vector<stream::VoiceMask> sounding_records;
    // The same of voices 64 to 127.
    std::vector<stream::VoiceMask> sounding_high_records;
    // Fills the output with NaN before every block, as if the block's memory held another
    // socket's samples: a kind the engine runs uncleared must write every lane it publishes.
    bool poison_output = false;
    // Clears the output before every block, as the engine does before a kind that does not write
    // its whole blocks: what such a kind must match where it runs uncleared.
    bool clear_output = false;
    // Publishes each fed input with the repeat record its rows hold, bit for bit, as a writer
    // that knows its rows does; otherwise with its source's own.
    bool record_repeats = false;
    // Publishes each fed input with the voice masks its rows hold (both words), as a writer that
    // names its silent voices does; otherwise with every voice sounding.
    bool record_sounding = false;
    // With `poison_output`, only the blocks whose index is a multiple of this are filled: the
    // others find the memory as the module's block before left it.
    std::size_t poison_period = 1;
    // The rows of each block (0: the pool's). Blocks shorter than the pool's go through the loops
    // for any length, which publish no repeat record and offer no kept block.
    std::size_t block_rows = 0;
    bool views = false;
    vantel_core::chan::Producer<ViewEvent> producer{nullptr};
    std::optional<vantel_core::chan::Consumer<ViewEvent>> consumer;
    std::shared_ptr<ViewBufferPool<float>> shared;
    std::size_t now_ = 0;

private:
    // The first row from which every row repeats the one before in every lane (1 for a block
    // that repeats its first row throughout).
    static std::uint16_t repeats_of(std::span<const float> block, std::size_t rows, std::size_t lanes) {
        std::size_t from = rows;
        while (from > 1 && std::memcmp(block.data() + (from - 1) * lanes, block.data() + (from - 2) * lanes,
                                       lanes * sizeof(float)) == 0)
            --from;
        return static_cast<std::uint16_t>(std::max<std::size_t>(from, 1));
    }

    // The voices from `from` (0 or 64) of a block, one bit each, that hold anything but +0 in
    // some row.
    static stream::VoiceMask sounding_of(std::span<const float> block, std::size_t rows, std::size_t lanes, Shape shape,
                                         std::size_t from) {
        const std::size_t per = shape.lanes_per_voice();
        stream::VoiceMask m = 0;
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t l = from * per; l < lanes && l / per < from + 64; ++l)
                if (std::bit_cast<std::uint32_t>(block[r * lanes + l]) != 0)
                    m |= stream::VoiceMask{1} << (l / per - from);
        return m;
    }

    modules::Module& module_;
    std::vector<std::optional<Source>> sources_;
    rail::RailSocket out_{};
    Instant start_{};
};

// What a whole-block writer's output memory may hold before each block, for the rig's
// `clear_output`, `poison_output` and `poison_period`: the engine's clear, the writer's own block
// before, another writer's NaN before every block or before every third.
struct OutputMemory {
    const char* what;
    bool cleared;
    bool foreign;
    std::size_t period;
};
inline constexpr OutputMemory kOutputMemories[] = {{"cleared", true, false, 1},
                                                   {"kept", false, false, 1},
                                                   {"foreign", false, true, 1},
                                                   {"foreign every third", false, true, 3}};

}  // namespace vantel_dsp::test_support
