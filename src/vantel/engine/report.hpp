#pragma once
// What the engine reports back to the UI: one ring, the coordinator its only producer. Apart from
// the requests so that what only reads the reports (the load meter) compiles no module kind.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "vantel_core/chan/ring.hpp"

namespace vantel::engine {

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
        std::chrono::steady_clock::time_point callback_start{};  // the engine's Instant
    };
    struct Latency {
        std::chrono::nanoseconds latency{0};
    };
    std::variant<CallbackTiming, OutputLevel, Latency> report;
};

inline constexpr std::size_t kReportRoom = 1024;
using ReportProducer = vantel_core::chan::Producer<EngineReport>;
using ReportConsumer = vantel_core::chan::Consumer<EngineReport>;

}  // namespace vantel::engine
