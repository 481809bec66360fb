#pragma once
// What modules show on their panels travels from the worker that runs them to the UI as view
// events, one bounded ring per worker. Sending never blocks, locks, allocates or frees: a full
// ring drops the event on the spot (its pooled buffers go back to their pools) and tells the
// sender, which sends again at its next service when it must not lose a state. The other way,
// the UI writes into modules with worker messages, and learns through a control fence that a
// worker has taken every message sent before a cut.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "vantel_core/chan/ring.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/view_buffer.hpp"
#include "vantel_dsp/view_readings.hpp"

namespace vantel_dsp {

using vantel_core::ids::Incarnation;
using vantel_core::ids::ModuleId;

// A set of 256 lanes, four 64-bit words.
using LaneSet = std::array<std::uint64_t, 4>;

// Rows of per-voice envelope reports, of the AD (Falls) or the ADSR (Holds) family.
struct EnvelopeRows {
    struct Falls {
        BlockRows<std::optional<modules::envelope::LaneReport<modules::envelope::Falls>>> rows;
    };
    struct Holds {
        BlockRows<std::optional<modules::envelope::LaneReport<modules::envelope::Holds>>> rows;
    };
    std::variant<Falls, Holds> v;
};

struct SamplerPayload {
    struct Readings {
        BlockRows<std::optional<modules::sampler::Playhead>> rows;
    };
    struct Message {
        modules::sampler::SamplerViewMsg msg;
    };
    std::variant<Readings, Message> v;
};

// The data of a panel's display view, one variant per display family.
struct DisplayPayload {
    struct Scope {
        Pooled<float> samples;
        Instant anchor;  // when the first sample is heard
        std::uint64_t lanes = 0;
        float rate = 0.0f;
    };
    struct Spectrum {
        Pooled<float> samples;
        Instant anchor;
        float rate = 0.0f;
    };
    struct Sampler {
        SamplerPayload payload;
    };
    struct Roller {
        BlockRows<std::optional<modules::roller::Followed>> rows;
    };
    struct RetroMseg {
        BlockRows<modules::retro_mseg::MsegReading> rows;
    };
    // The slots heard since the last report, one bit each, and the key map in use.
    struct Keyzone {
        std::uint64_t heard = 0;
        std::uint16_t map = 0;
    };
    struct Envelope {
        EnvelopeRows rows;
    };
    struct Machine {
        BlockRows<std::optional<float>> rows;
    };
    struct Clipper {
        BlockRows<float> rows;
    };
    // Where one track's play cursor stands: its order position and row (saturating at 0xFFFF),
    // whether the song plays in song mode (1) or not (0), the sample of the block at which the
    // row played and the reading's instant in nanoseconds of the steady clock.
    struct Tracker {
        std::uint8_t track = 0;
        std::uint16_t position = 0;
        std::uint16_t row = 0;
        std::uint8_t song_mode = 0;
        std::uint32_t sample = 0;
        std::uint64_t stamp = 0;
    };
    using Variant =
        std::variant<Scope, Spectrum, Sampler, Roller, RetroMseg, Keyzone, Envelope, Machine, Clipper, Tracker>;
    Variant v;

    std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(v.index()); }
    // "Scope", "Spectrum", ...
    const char* name() const noexcept;
};

// A readout text held inline: at most 24 bytes, cut at a character boundary when longer.
struct InlineText {
    static constexpr std::size_t kCapacity = 24;
    std::uint32_t len = 0;
    std::array<char, kCapacity> bytes{};

    static InlineText from(std::string_view text) noexcept;
    std::string_view view() const noexcept { return {bytes.data(), len}; }
};

struct ViewPayload {
    struct Display {
        DisplayPayload payload;
    };
    struct LevelSeries {
        Pooled<float> values;  // interleaved frame by frame
        Instant start;         // instant of the first frame
        vantel_core::param::ParamId param;
        std::uint64_t stride = 0;  // values per frame
        std::uint64_t lanes = 0;   // lanes to meter
        float sample_rate = 0.0f;
        std::uint8_t pairing = 0;  // set: odd lanes right, even lanes left
    };
    struct RangeLevels {
        vantel_core::param::ParamId param;
        BlockRows<float> rows;
    };
    struct Lamps {
        BlockRows<std::uint64_t> rows;
    };
    struct LampRow {
        std::uint64_t lanes = 0;
        BlockRows<LaneSet> rows;
    };
    struct TrackerSnapshot {
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        std::shared_ptr<const song_data::SequencerPatternData> data;
    };
    struct ArrangementCursor {
        std::uint16_t position = 0;
    };
    struct ArrangementPending {
        std::uint16_t presence = 0;  // 0 none, 1 some
        std::uint16_t value = 0;
    };
    struct ArrangementRole {
        std::uint8_t role = 0;
    };
    struct Readout {
        InlineText text;
        vantel_core::param::ReadoutId id;
    };
    struct ParamRun {
        vantel_core::param::ParamId first;
        Pooled<float> values;  // value k is the current value of parameter first + k
    };
    using Variant = std::variant<Display, LevelSeries, RangeLevels, Lamps, LampRow, TrackerSnapshot, ArrangementCursor,
                                 ArrangementPending, ArrangementRole, Readout, ParamRun>;
    Variant v;

    std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(v.index()); }
};

struct ViewEvent {
    ViewPayload payload;
    ModuleId module;
    Incarnation incarnation;
};

// The ring of one worker: the worker keeps the producer, the UI the consumer.
struct ViewEventRing {
    static constexpr std::size_t kCapacity = 4096;
    using Producer = vantel_core::chan::Producer<ViewEvent>;
    using Consumer = vantel_core::chan::Consumer<ViewEvent>;
    static std::pair<Producer, Consumer> make() { return vantel_core::chan::ring<ViewEvent>(kCapacity); }
};

// What a worker hands a module for one view service. Every send stamps the module's identity
// and answers true when the ring was full and the payload was dropped.
class ViewSink {
public:
    ViewSink(ViewEventRing::Producer& producer, ViewBufferPool<float>& pool, ModuleId module,
             Incarnation incarnation) noexcept
        : producer_(producer), pool_(pool), module_(module), incarnation_(incarnation) {}

    bool push(ViewPayload payload);
    bool send_display(DisplayPayload payload);
    // For a display that shows a state: the sender keeps the state due until this answers false.
    bool send_display_state(DisplayPayload payload);
    // A full ring hands the message back untouched: it owns heap data, which a worker must not free.
    std::optional<modules::sampler::SamplerViewMsg> send_sampler_msg(modules::sampler::SamplerViewMsg msg);
    bool send_level_series(ViewPayload::LevelSeries series);
    bool send_readout(vantel_core::param::ReadoutId id, std::string_view text);
    bool send_param_run(vantel_core::param::ParamId first, Pooled<float> values);
    bool send_tracker_snapshot(std::shared_ptr<const song_data::SequencerPatternData> data, std::uint8_t first,
                               std::uint8_t second);
    bool send_arrangement_cursor(std::uint16_t position);
    bool send_arrangement_pending(std::uint16_t presence, std::uint16_t value);
    bool send_arrangement_role(std::uint8_t role);

    // The filled buffer as a lent one, an empty buffer of the pool in its place; with the pool
    // dry, nothing and the working buffer emptied.
    std::optional<Pooled<float>> trade(TradeBuffer& working) { return pool_.trade(working); }
    std::optional<Pooled<float>> take_buf() { return pool_.take(); }

    ModuleId module() const noexcept { return module_; }
    Incarnation incarnation() const noexcept { return incarnation_; }

private:
    ViewEventRing::Producer& producer_;
    ViewBufferPool<float>& pool_;
    ModuleId module_;
    Incarnation incarnation_;
};

class ControlCut;

// The requester's half of a one-shot flag: reached once the worker took the matching cut.
class ControlFence {
public:
    static std::pair<ControlFence, ControlCut> prepare();
    bool reached() const noexcept { return flag_->load(std::memory_order_seq_cst); }

private:
    explicit ControlFence(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The half that travels on a worker's control queue; acknowledging it reaches its fence.
class ControlCut {
public:
    ControlCut(ControlCut&&) noexcept = default;
    ControlCut& operator=(ControlCut&&) noexcept = default;
    void acknowledge() &&;

private:
    friend class ControlFence;
    explicit ControlCut(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

// A message to the worker that owns a module, applied between blocks.
struct WorkerMessage {
    struct Cut {
        ControlCut cut;
    };
    struct Param {
        ModuleId module;
        vantel_core::param::ParamId param;
        vantel_core::param::ParamValue value;
    };
    struct Toggle {
        ModuleId module;
        vantel_core::param::ToggleId toggle;
        bool state = false;
    };
    struct Layout {
        ModuleId module;
        vantel_core::param::LayoutParamId param;
        vantel_core::param::ParamValue value;
    };
    // The worker's modules whose views are watched.
    struct Watch {
        std::unordered_set<ModuleId> watched;
    };
    std::variant<Cut, Param, Toggle, Layout, Watch> v;

    std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(v.index()); }
};

}  // namespace vantel_dsp
