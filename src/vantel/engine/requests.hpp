#pragma once
// What the UI asks of the engine (one request queue, many senders, the engine the only
// receiver) and, in report.hpp, what the engine reports back. The crew and the assignment travel
// boxed and are named only, so that the requests compile no module kind.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/engine/report.hpp"
#include "vantel/engine/run/kind_payloads.hpp"
#include "vantel/engine/run/names.hpp"
#include "vantel/engine/schedule/tasks.hpp"
#include "vantel/engine/stream_request.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/chan/ring.hpp"

namespace vantel::engine {

namespace garbage {
class Bin;
}
struct PreparedAssignment;
struct PreparedCrew;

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

    // One constructor an alternative, all out of line with the moves and the destructor: making
    // or moving the variant can destroy any alternative, and the crew and the assignment are
    // only named here.
    EngineReq(Watch r);
    EngineReq(Reconfigure r);
    EngineReq(EarlyWrite r);
    EngineReq(Suspend r);
    EngineReq(CordCoef r);
    EngineReq(Sample r);
    EngineReq(SlotConfig r);
    EngineReq(PatternData r);
    EngineReq(SongData r);
    EngineReq(Oversampling r);
    EngineReq(Mute r);
    EngineReq(Assign r);
    EngineReq(EngineReq&&) noexcept;
    EngineReq& operator=(EngineReq&&) noexcept;
    ~EngineReq();
};

using EngineReqSender = vantel_core::chan::Sender<EngineReq>;
using EngineReqReceiver = vantel_core::chan::Receiver<EngineReq>;

// The request queue: unbounded, any number of senders.
std::pair<EngineReqSender, EngineReqReceiver> engine_req_queue();

// Merges a pending assignment `superseded` that never reached a worker into the one that
// replaces it: arrivals that `superseding` removes again are retired through `bin`, the
// remaining arrivals come first, and both removal lists are kept in order.
void fold_deltas(PreparedAssignment& superseded, PreparedAssignment& superseding, garbage::Bin& bin);

// The module a parameter, toggle or layout write is for; none for other messages.
std::optional<ModuleId> written_module(const WorkerMessage& message);

}  // namespace vantel::engine
