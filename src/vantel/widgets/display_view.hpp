#pragma once
// The engine-fed state of a panel's display and of its arrangement matrix, as a new panel starts
// with it. Readings land here and are released when heard; the displays draw from it.
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantel_dsp::modules {
enum class ModuleDiscriminants : std::uint8_t;
}

namespace vantel::widgets::display {

struct ScopeView {
    std::vector<float> series;  // staged samples
    float column_min = std::numeric_limits<float>::infinity();
    float column_max = -std::numeric_limits<float>::infinity();
    std::uint32_t lanes = 1;
    float sample_rate = 44'100.0f;
};

// The analysis sizes of the spectrum module, choice numbers 0 to 3.
enum class FftSize : std::uint8_t { Size512, Size1024, Size2048, Size4096 };

struct SpectrumView {
    std::vector<float> samples;  // the analysis ring, oldest first
    std::vector<float> series;   // staged samples
    std::uint64_t released = 0;
    std::uint64_t generation = 0;
    float sample_rate = 44'100.0f;
    FftSize size = FftSize::Size1024;

    SpectrumView() { samples.reserve(1024); }
};

struct ClipperView {
    std::vector<std::array<float, 2>> staged;
    std::array<float, 2> levels{-70.0f, -70.0f};  // dB
};

struct EnvelopeView {
    std::uint8_t form = 0;  // 0 AD, 1 ADSR
    std::vector<std::vector<float>> lanes;
};

struct RetroMsegView {
    bool heard = false;
    bool running = false;
    std::uint16_t shape = 0;
};

// What a loading task tells the sampler's view: how far it got, or why it stopped.
struct LoadProgress {
    struct Progress {
        float fraction = 0.0f;
    };
    struct Failed {
        std::string message;
    };
    std::variant<Progress, Failed> v;
};

// Many loading tasks may send; the view drains it on the UI thread.
class ProgressChannel {
public:
    void send(LoadProgress message);
    std::vector<LoadProgress> drain();

private:
    std::mutex mutex_;
    std::deque<LoadProgress> queue_;
};

struct SamplerView {
    std::shared_ptr<ProgressChannel> progress = std::make_shared<ProgressChannel>();
    std::optional<std::string> sample{};  // the loaded sample's name; none until one arrives
    std::optional<float> playhead{};
};

struct KeyzoneView {
    std::uint64_t latest = 0;
    std::uint64_t accumulated = 0;
    std::uint64_t shown = 0;
    std::uint16_t map = 0;
};

struct RollerView {
    std::optional<std::uint16_t> followed{};
    std::optional<std::uint16_t> shown{};
};

struct MachineView {
    std::vector<std::optional<float>> positions;
    std::size_t scroll = 0;
};

struct TrackerView {
    // The order position and row, one entry per reading not yet heard.
    std::vector<std::array<std::uint16_t, 2>> positions{{0, 0}};
};

struct DisplayViewKind {
    std::variant<ScopeView, SpectrumView, ClipperView, EnvelopeView, RetroMsegView, SamplerView, KeyzoneView,
                 RollerView, MachineView, TrackerView>
        v;

    // The view's name in messages: "Scope", "Spectrum", ...
    std::string_view name() const noexcept;
};

struct MatrixView {
    bool arranger = false;
    float pulse_rate = 1.2f;
    float pulse_phase = 0.0f;
    std::uint16_t state = 2;
    std::optional<std::uint16_t> followed{};
    std::uint16_t playing = 0;
    std::uint16_t scroll_x = 0;
    std::uint16_t scroll_y = 0;

    static MatrixView make(bool arranger) { return MatrixView{arranger}; }
};

// What a new panel of the kind starts its display view with; none for kinds without a display.
std::optional<DisplayViewKind> display_view(vantel_dsp::modules::ModuleDiscriminants kind);
// The arranger's matrix view (its flag set) and the tracker sequencer's; none for the others.
std::optional<MatrixView> matrix_view(vantel_dsp::modules::ModuleDiscriminants kind);

}  // namespace vantel::widgets::display
