#pragma once
// What the UI asks of the engine (one request queue, many senders, the engine the only
// receiver) and what the engine reports back (one ring, the coordinator its only producer).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/run/kind_payloads.hpp"
#include "vantel/engine/run/names.hpp"
#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/engine/schedule/tasks.hpp"
#include "vantel/engine/stream_request.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/chan/ring.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

namespace garbage {
class Bin;
}

struct EngineReq {
    struct Watch {
        std::uint64_t generation = 0;
        std::size_t worker = 0;
        WatchSet modules;
    };
    struct Reconfigure {
        std::uint8_t buffer = 0;  // a BufferFrames byte
        TransitionId transition;
        std::unique_ptr<PreparedCrew> crew;
    };
    struct EarlyWrite {
        std::uint64_t generation = 0;
        WorkerMessage message;
    };
    struct Suspend {
        std::uint64_t value = 0;
    };
    struct CordCoef {
        float coef = 0.0f;
        CordId cord;
    };
    // The payloads of run/kind_payloads.hpp, the first two stamped with their generation.
    struct Sample {
        std::uint64_t generation = 0;
        VANTEL_ENGINE_SAMPLE_PAYLOAD
    };
    struct SlotConfig {
        std::uint64_t generation = 0;
        VANTEL_ENGINE_SLOT_CONFIG_PAYLOAD
    };
    struct PatternData {
        VANTEL_ENGINE_PATTERN_DATA_PAYLOAD
    };
    struct SongData {
        std::vector<SongDataOp> ops;
    };
    struct Oversampling {
        std::uint8_t mode = 0;  // 0 off, 1 twice the device rate
    };
    struct Mute {
        bool on = false;
    };
    struct Assign {
        std::unique_ptr<PreparedAssignment> assignment;
    };
    std::variant<Watch, Reconfigure, EarlyWrite, Suspend, CordCoef, Sample, SlotConfig, PatternData, SongData,
                 Oversampling, Mute, Assign>
        req;

    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, EngineReq> && !std::is_same_v<std::decay_t<T>, Sample> &&
                 !std::is_same_v<std::decay_t<T>, SlotConfig>)
    EngineReq(T&& r) : req(std::forward<T>(r)) {}
    EngineReq(Sample r);
    EngineReq(SlotConfig r);
    EngineReq(EngineReq&&) noexcept = default;
    EngineReq& operator=(EngineReq&&) noexcept = default;
    ~EngineReq();
};

using EngineReqSender = vantel_core::chan::Sender<EngineReq>;
using EngineReqReceiver = vantel_core::chan::Receiver<EngineReq>;

// The request queue: unbounded, any number of senders.
std::pair<EngineReqSender, EngineReqReceiver> engine_req_queue();

struct EngineReport {
    struct CallbackTiming {
        std::chrono::nanoseconds busy{0};
        std::chrono::nanoseconds callback{0};
        std::uint64_t frames = 0;
        float sample_rate = 0.0f;
    };
    struct OutputLevel {
        float peak_left = 0.0f;
        float peak_right = 0.0f;
        float rms_left = 0.0f;
        float rms_right = 0.0f;
        Instant callback_start{};
    };
    struct Latency {
        std::chrono::nanoseconds latency{0};
    };
    std::variant<CallbackTiming, OutputLevel, Latency> report;
};

inline constexpr std::size_t kReportRoom = 1024;
using ReportProducer = vantel_core::chan::Producer<EngineReport>;
using ReportConsumer = vantel_core::chan::Consumer<EngineReport>;

// Merges a pending assignment `superseded` that never reached a worker into the one that
// replaces it: arrivals that `superseding` removes again are retired through `bin`, the
// remaining arrivals come first, and both removal lists are kept in order.
void fold_deltas(PreparedAssignment& superseded, PreparedAssignment& superseding, garbage::Bin& bin);

// The module a parameter, toggle or layout write is for; none for other messages.
std::optional<ModuleId> written_module(const WorkerMessage& message);

}  // namespace vantel::engine
