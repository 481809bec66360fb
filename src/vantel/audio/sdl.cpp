#include "vantel/audio/sdl.hpp"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace vantel::audio::sdl {

using namespace device;

namespace {

std::optional<SDL_AudioFormat> sdl_format(SampleFormat f) {
    switch (f) {
        case SampleFormat::I8: return AUDIO_S8;
        case SampleFormat::U8: return AUDIO_U8;
        case SampleFormat::I16: return AUDIO_S16SYS;
        case SampleFormat::U16: return AUDIO_U16SYS;
        case SampleFormat::I32: return AUDIO_S32SYS;
        case SampleFormat::F32: return AUDIO_F32SYS;
        default: return std::nullopt;
    }
}

SampleFormat ours(SDL_AudioFormat f) {
    switch (f) {
        case AUDIO_S8: return SampleFormat::I8;
        case AUDIO_U8: return SampleFormat::U8;
        case AUDIO_S16SYS: return SampleFormat::I16;
        case AUDIO_U16SYS: return SampleFormat::U16;
        case AUDIO_S32SYS: return SampleFormat::I32;
        default: return SampleFormat::F32;  // SDL converts whatever else the device takes
    }
}

DeviceError sdl_error(ErrorKind kind) { return DeviceError{kind, std::string(SDL_GetError())}; }

class SdlStream final : public Stream {
public:
    SdlStream(std::unique_ptr<StreamHandler> handler) : handler_(std::move(handler)) {}
    ~SdlStream() override {
        // Closing waits for a running callback and stops the device before the handler goes.
        if (id_ != 0) SDL_CloseAudioDevice(id_);
        handler_.reset();
    }

    vantel_core::Status<DeviceError> open(const StreamConfig& config, SDL_AudioFormat format) {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(config.sample_rate);
        want.format = format;
        want.channels = static_cast<Uint8>(config.channels);
        want.samples = static_cast<Uint16>(config.buffer_frames);
        want.callback = &SdlStream::trampoline;
        want.userdata = this;
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got_, 0);
        if (id_ == 0) return vantel_core::err(sdl_error(ErrorKind::BackendError));
        bytes_per_sample_ = SDL_AUDIO_BITSIZE(got_.format) / 8;
        return vantel_core::ok();
    }

    std::uint32_t nominal_frames() const override { return got_.samples; }
    vantel_core::Status<DeviceError> play() override {
        SDL_PauseAudioDevice(id_, 0);
        return vantel_core::ok();
    }
    vantel_core::Status<DeviceError> pause() override {
        SDL_PauseAudioDevice(id_, 1);
        return vantel_core::ok();
    }

private:
    // SDL gives no playback instant: the buffer filled now plays once the device has played the
    // one before it, one device buffer later.
    static void trampoline(void* user, Uint8* bytes, int len) {
        auto* self = static_cast<SdlStream*>(user);
        const auto now = Clock::now();
        const auto ahead = std::chrono::nanoseconds(
            static_cast<std::int64_t>(1e9 * double(self->got_.samples) / double(self->got_.freq)));
        self->handler_->data(bytes, static_cast<std::size_t>(len) / self->bytes_per_sample_,
                             CallbackInfo{now, now + ahead});
    }

    std::unique_ptr<StreamHandler> handler_;
    SDL_AudioDeviceID id_ = 0;
    SDL_AudioSpec got_{};
    std::size_t bytes_per_sample_ = 4;
};

class SdlDevice final : public Device {
public:
    vantel_core::Result<DefaultConfig, DeviceError> default_output_config() override {
        SDL_AudioSpec spec{};
        char* name = nullptr;
        if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
            SDL_free(name);
            return DefaultConfig{static_cast<std::uint32_t>(spec.freq), spec.channels, ours(spec.format)};
        }
        // Drivers that cannot tell (dummy, disk) take what they are given: the rate SDL itself
        // would default to from its SDL_FREQUENCY variable, else 48,000 Hz.
        std::uint32_t rate = 48000;
        if (const char* freq = SDL_getenv("SDL_FREQUENCY")) {
            const long asked = std::strtol(freq, nullptr, 10);
            if (asked >= 8000 && asked <= 384000) rate = static_cast<std::uint32_t>(asked);
        }
        return DefaultConfig{rate, 2, SampleFormat::F32};
    }

    vantel_core::Result<std::unique_ptr<Stream>, DeviceError> build_output_stream(
        SampleFormat format, const StreamConfig& config, std::unique_ptr<StreamHandler> handler,
        std::chrono::milliseconds) override {
        auto sdl = sdl_format(format);
        if (!sdl) return vantel_core::err(DeviceError{ErrorKind::UnsupportedConfig, {}});
        if (config.channels > 255 || config.buffer_frames > 65535 || config.sample_rate > 0x7fffffff)
            return vantel_core::err(DeviceError{ErrorKind::UnsupportedConfig, {}});
        auto stream = std::make_unique<SdlStream>(std::move(handler));
        if (auto opened = stream->open(config, *sdl); !opened.ok()) return vantel_core::err(opened.error());
        return std::unique_ptr<Stream>(std::move(stream));
    }
};

class SdlHost final : public Host {
public:
    SdlHost() : ready_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    // The host lives on the thread that opens the device ("Audio"), which SDL did not start:
    // SDL frees the records it keeps for such a thread (its error text and their table, 160
    // bytes) only when asked, so the host asks as it goes, after the device is closed.
    ~SdlHost() override {
        if (ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_TLSCleanup();
    }
    std::unique_ptr<Device> default_output_device() override {
        if (!ready_) return nullptr;
        return std::make_unique<SdlDevice>();
    }

private:
    bool ready_;
};

}  // namespace

std::unique_ptr<Host> default_host() { return std::make_unique<SdlHost>(); }

}  // namespace vantel::audio::sdl
