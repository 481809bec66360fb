#pragma once
// The identities of stream attempts and device transitions, and the suspension boundary a
// request drain hands to the audio runtime.
#include <cstdint>
#include <string>

namespace vantel::engine {

struct StreamId {
    std::uint64_t value = 0;
    auto operator<=>(const StreamId&) const = default;
};

struct TransitionId {
    std::uint64_t value = 0;
    auto operator<=>(const TransitionId&) const = default;
    // The next value of the one process-wide counter (the UI draws from it too); the first is 1.
    static TransitionId next();
};

// "StreamId(3)", "TransitionId(1)".
std::string to_string(StreamId id);
std::string to_string(TransitionId id);

struct StreamRequest {
    enum class Kind : std::uint8_t { Suspend = 0, Reconfigure = 1 };
    Kind kind = Kind::Suspend;
    std::uint8_t buffer = 0;  // the requested BufferFrames byte, for Reconfigure
    bool crew = false;        // a prepared crew waits in the engine
    TransitionId transition;  // for Suspend, the request's value

    bool operator==(const StreamRequest&) const = default;
};

}  // namespace vantel::engine
