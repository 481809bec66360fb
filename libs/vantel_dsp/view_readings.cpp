/*
 * Turns a sampler view message into one line of text for debugging, naming its kind and its
 * content.
 */
#include "vantel_dsp/view_readings.hpp"

#include <fmt/format.h>

namespace vantel_dsp::modules::sampler {

std::string debug_string(const SamplerViewMsg& msg) {
    struct Visit {
        std::string operator()(const SamplerViewMsg::SampleLoaded& m) const {
            // The :? format quotes the name and escapes special characters, so a line break in it
            // cannot split the output.
            return fmt::format("SampleLoaded({:?})", m.name);
        }
        std::string operator()(const SamplerViewMsg::Loading& m) const { return fmt::format("Loading({:?})", m.name); }
        std::string operator()(const SamplerViewMsg::Progress& m) const {
            return fmt::format("Progress({})", m.fraction);
        }
        std::string operator()(const SamplerViewMsg::LoadError& m) const {
            return fmt::format("LoadError({:?})", m.message);
        }
    };
    // Visit has no catch-all overload, so a new kind of message needs its own here.
    return std::visit(Visit{}, msg.v);
}

}  // namespace vantel_dsp::modules::sampler
