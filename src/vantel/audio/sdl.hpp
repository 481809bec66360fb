#pragma once
// The audio-device layer over SDL2 audio: ALSA, PulseAudio, PipeWire and JACK on Linux, and the
// `dummy` and `disk` drivers that need no sound card (SDL_AUDIODRIVER).
#include <memory>

#include "vantel/audio/device.hpp"

namespace vantel::audio::sdl {

std::unique_ptr<device::Host> default_host();

}  // namespace vantel::audio::sdl
