#pragma once
// What a sampler tells its panel: where voice 0 plays, and its messages. The messages own text
// and sample data, so they stand apart from the other readings for the sampler kind to hold.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "vantel_dsp/sample/playhead.hpp"

namespace vantel_dsp::sample::data {
struct SampleData;
}

namespace vantel_dsp::modules::sampler {

// The sampler's reading per block: where voice 0 plays.
using Playhead = sample::slot_table::Playhead;

// The sampler's messages to its panel. They own text and sample data, so a worker never drops
// one: a full ring hands it back.
struct SamplerViewMsg {
    struct SampleLoaded {
        std::string name;
        std::shared_ptr<const sample::data::SampleData> data;
    };
    struct Loading {
        std::string name;
    };
    struct Progress {
        float fraction = 0.0f;
    };
    struct LoadError {
        std::string message;
    };
    std::variant<SampleLoaded, Loading, Progress, LoadError> v;
};

// Debugging form: the variant name with its value in parentheses, "Loading(\"kick\")".
std::string debug_string(const SamplerViewMsg& msg);

}  // namespace vantel_dsp::modules::sampler
