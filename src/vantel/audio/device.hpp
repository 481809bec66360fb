#pragma once
// The audio-device output layer as the runtime sees it: a host with a default output device,
// the device's default configuration, and output streams built for one sample format. Two
// implementations exist: SDL2 audio (sdl.hpp) and the scripted fake of the tests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantel_core/result.hpp"

namespace vantel::audio::device {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// In the layer's order; the two 24-bit formats have no stream builder.
enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64 };

// The layer's error kinds, in its order.
enum class ErrorKind : std::uint8_t {
    DeviceBusy,
    DeviceChanged,
    DeviceNotAvailable,
    HostUnavailable,
    InvalidInput,
    PermissionDenied,
    RealtimeDenied,
    ResourceExhausted,
    StreamInvalidated,
    UnsupportedConfig,
    UnsupportedOperation,
    Xrun,
    BackendError,
    Other,
};

// The text the UI shows for a kind.
std::string_view text(ErrorKind kind) noexcept;
// Kinds that may pass on their own, so a retry after a back-off makes sense.
bool retryable(ErrorKind kind) noexcept;
// Passing notices: the stream keeps playing.
bool is_notice(ErrorKind kind) noexcept;

struct DeviceError {
    ErrorKind kind = ErrorKind::Other;
    std::optional<std::string> message;
};

struct DefaultConfig {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
};

struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;  // fixed size of one callback's buffer
};

struct CallbackInfo {
    Instant callback;  // when the layer called
    Instant playback;  // when the buffer's first frame will be played
};

// What a stream calls: `data` on the layer's stream thread, `error` on a thread of the layer's
// choice. The stream owns its handler and drops it when the stream is dropped.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // `samples` interleaved samples of the stream's format, frame after frame.
    virtual void data(void* samples, std::size_t count, const CallbackInfo& info) noexcept = 0;
    virtual void error(ErrorKind kind) noexcept = 0;
};

class Stream {
public:
    // Stops the device and drops the handler before it returns.
    virtual ~Stream() = default;
    virtual std::uint32_t nominal_frames() const = 0;
    virtual vantel_core::Status<DeviceError> play() = 0;
    virtual vantel_core::Status<DeviceError> pause() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual vantel_core::Result<DefaultConfig, DeviceError> default_output_config() = 0;
    // The handler is dropped when the build fails.
    virtual vantel_core::Result<std::unique_ptr<Stream>, DeviceError> build_output_stream(
        SampleFormat format, const StreamConfig& config, std::unique_ptr<StreamHandler> handler,
        std::chrono::milliseconds timeout) = 0;
};

class Host {
public:
    virtual ~Host() = default;
    virtual std::unique_ptr<Device> default_output_device() = 0;
};

}  // namespace vantel::audio::device
