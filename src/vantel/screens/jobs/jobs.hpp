#pragma once
// The jobs overlay: a debugging view in the window's top-left corner of how the engine's work is
// spread over its workers, one row of task chips per worker. The window handler owns one for the
// run and hands it the task lists of the last graph each frame; while drawing it notes the task
// under the pointer, so the handler can point out the modules involved.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/patch/recompute.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::screens::jobs {

using recompute::JobLists;
using recompute::JobTask;
using vantel_core::ids::ModuleId;

// "12" for one module, "SCC [3,8,15]" for a task of several, "W s2" for a wait on signal 2.
std::string task_label(const JobTask& task);

// Where the window stands for the overlay: its size and the pointer, in window pixels.
struct JobsFrame {
    float width = 0.0f, height = 0.0f;
    float pointer_x = 0.0f, pointer_y = 0.0f;
    float dt = 0.0f;
    bool on = false;
};

class JobsRenderer {
public:
    // With no lists (before the first graph) nothing is drawn; the hover fields are this frame's.
    void draw(surface::ScaledGraphics& g, const theme::Theme& theme, fonts::Fonts& fonts, const JobLists* lists,
              const JobsFrame& frame);

    float shown_amount() const { return shown_; }
    // The signal of the wait task under the pointer.
    const std::optional<std::uint64_t>& hovered_signal() const { return hovered_signal_; }
    // The modules of the task under the pointer.
    const std::vector<ModuleId>& hovered_modules() const { return hovered_modules_; }
    // One module of every task of the hovered task's worker (a task of several gives its first).
    const std::set<ModuleId>& hovered_worker_modules() const { return hovered_worker_modules_; }

private:
    float shown_ = 0.0f;
    std::vector<fonts::TextCache> worker_labels_;
    std::vector<std::vector<fonts::TextCache>> task_labels_;
    std::optional<std::uint64_t> hovered_signal_;
    std::vector<ModuleId> hovered_modules_;
    std::set<ModuleId> hovered_worker_modules_;
    std::string text_;  // the label being made, kept for its storage
};

}  // namespace vantel::screens::jobs
