#pragma once
// The Sampler's panel display: the loaded sample's waveform with where voice 0 plays, a prompt
// while nothing is loaded, the file's name and a progress bar while a dropped file is read, and
// the failure's text. The view keeps what the engine and the loading task send; the loading task
// owns only a sending end of the view's progress channel.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_dsp/modules/generator/sampler_view_msg.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::sampler {

using Playhead = vantel_dsp::modules::sampler::Playhead;

struct SampleState {
    struct Empty {};
    struct Loading {
        std::string name;
        float target = 0.0f;  // progress, 0 to 1
        float shown = 0.0f;   // eased toward the target each frame
    };
    struct Loaded {
        std::string name;
        std::string label;  // the name trimmed of white space
        std::shared_ptr<const vantel_dsp::sample::data::SampleData> data;
    };
    struct Failed {
        std::string message;
    };
    std::variant<Empty, Loading, Loaded, Failed> v;
};

class SamplerView {
public:
    SamplerView();
    SamplerView(const SamplerView& other);
    SamplerView& operator=(const SamplerView& other);
    SamplerView(SamplerView&&) noexcept = default;
    SamplerView& operator=(SamplerView&&) noexcept = default;

    // A sending end for one loading task.
    tasks::ProgressSender progress_tx() const { return progress_.first; }
    // A dropped file is being read. The channel starts afresh, so an earlier, slower load tells
    // this one nothing, not even its failure.
    void set_loading(std::string name);
    void push_message(vantel_dsp::modules::sampler::SamplerViewMsg&& msg);
    void push_playheads(const vantel_dsp::BlockRows<std::optional<Playhead>>& rows) { playheads_.push(rows); }
    void service(const display::ViewServiceCtx& ctx);

    const SampleState& state() const { return state_; }
    std::optional<float> playhead() const { return playhead_; }

private:
    std::pair<tasks::ProgressSender, vantel_core::chan::Receiver<tasks::LoadProgress>> progress_;
    staging::AudibleReadings<std::optional<Playhead>> playheads_;
    SampleState state_{};
    std::optional<float> playhead_{};
};

// Draws a sample's waveform summary over a box with its playheads; the lists are scratch space
// kept between draws.
struct WaveformView {
    std::vector<graphics::Point> outline{};
    std::vector<graphics::Point> mid{};

    void draw(surface::ScaledGraphics& g, float x, float y, float width, float height,
              const vantel_dsp::sample::data::SampleData& sample, std::span<const float> playheads,
              graphics::Color glow, const theme::Theme& theme);
};

// The frame a display strokes while a dragged file is aimed at its panel.
void draw_drop_frame(surface::ScaledGraphics& g, float x, float y, float w, float h, graphics::Color c);

struct SamplerDisplay {
    float width = 0.0f;
    float height = 0.0f;
    WaveformView waveform{};
    fonts::TextCache text{};

    void draw(const display::DisplayDrawCtx& ctx);
};

}  // namespace vantel::widgets::sampler
