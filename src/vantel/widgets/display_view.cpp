#include "vantel/widgets/display_view.hpp"

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::widgets::display {

void ProgressChannel::send(LoadProgress message) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
}

std::vector<LoadProgress> ProgressChannel::drain() {
    const std::lock_guard lock(mutex_);
    std::vector<LoadProgress> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
}

std::string_view DisplayViewKind::name() const noexcept {
    static constexpr std::string_view kNames[] = {"Scope",   "Spectrum", "Clipper", "Envelope", "RetroMseg",
                                                  "Sampler", "Keyzone",  "Roller",  "Machine",  "Tracker"};
    static_assert(std::size(kNames) == std::variant_size_v<decltype(v)>);
    return kNames[v.index()];
}

std::optional<DisplayViewKind> display_view(vantel_dsp::modules::ModuleDiscriminants kind) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    const auto view = [](auto v) { return std::optional<DisplayViewKind>{DisplayViewKind{std::move(v)}}; };
    switch (kind) {
        case K::Ad: return view(EnvelopeView{0, {}});
        case K::Adsr: return view(EnvelopeView{1, {}});
        case K::Clipper: return view(ClipperView{});
        case K::Machine: return view(MachineView{});
        case K::KeyzoneSampler: return view(KeyzoneView{});
        case K::RetroMseg: return view(RetroMsegView{});
        case K::Roller: return view(RollerView{});
        case K::Sampler: return view(SamplerView{});
        case K::Scope: return view(ScopeView{});
        case K::TrackerSequencer: return view(TrackerView{});
        case K::Spectrum: return view(SpectrumView{});
        default: return std::nullopt;
    }
}

std::optional<MatrixView> matrix_view(vantel_dsp::modules::ModuleDiscriminants kind) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    if (kind == K::Arranger) return MatrixView::make(true);
    if (kind == K::TrackerSequencer) return MatrixView::make(false);
    return std::nullopt;
}

}  // namespace vantel::widgets::display
