/*
 * Draws rows of task chips for each worker and works out which task the pointer is on. Each frame
 * clears the hover results, moves the fade, then lays the label text out into the caches, because
 * chip widths come from those text blocks. The chips are then placed twice by the same routine,
 * once to measure the backdrop and once to draw and hit-test on top of it, so both passes wrap at
 * the same chips. The hover results stay readable until the next draw.
 */
#include "vantel/screens/jobs/jobs.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "vantel/screens/overlays.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::screens::jobs {

namespace {

constexpr float kLeft = 100.0f;  // where every row of chips starts
constexpr float kGap = 20.0f;    // between chips, and the margin at the right
// A row step is the chip height plus 4 pixels, so wrapped rows sit 4 apart. With kWorkerGap added
// after the last step, two workers with tasks are 28 apart.
constexpr float kRowHeight = 32.0f, kRowStep = 36.0f, kWorkerGap = 24.0f;
constexpr float kLine = 1.5f;

struct Single {
    ModuleId id;
};
// The module of a task that runs one module alone.
std::optional<Single> single_of(const JobTask& task) {
    // An empty module list and a group both fall through to none, so they are labelled and
    // coloured as tasks of several.
    if (const auto* m = std::get_if<JobTask::Modules>(&task.v); m && m->modules.size() == 1)
        return Single{m->modules.front()};
    return std::nullopt;
}

// Replaces what `out` held but keeps its storage, so draw can reuse one string for each label.
void write_label(std::string& out, const JobTask& task) {
    out.clear();
    if (const auto one = single_of(task)) {
        fmt::format_to(std::back_inserter(out), "{}", one->id.value);
    } else if (const auto* m = std::get_if<JobTask::Modules>(&task.v)) {
        out += "SCC [";
        for (std::size_t i = 0; i < m->modules.size(); ++i)
            fmt::format_to(std::back_inserter(out), "{}{}", i ? "," : "", m->modules[i].value);
        out += "]";
    } else if (const auto* group = std::get_if<JobTask::Group>(&task.v)) {
        fmt::format_to(std::back_inserter(out), "SCC [{}]", group->first.value);
    } else {
        // Wait is taken as the one alternative left; std::get throws if the variant ever holds
        // another kind here.
        fmt::format_to(std::back_inserter(out), "W s{}", std::get<JobTask::Wait>(task.v).socket.index);
    }
}

graphics::Color outline_of(const JobTask& task, const theme::Colors& c) {
    if (std::holds_alternative<JobTask::Wait>(task.v)) return c.red;
    return single_of(task) ? c.cyan : c.magenta;
}

// The module a task stands for among its worker's: its only or its first one.
std::optional<ModuleId> first_module(const JobTask& task) {
    if (const auto* m = std::get_if<JobTask::Modules>(&task.v))
        return m->modules.empty() ? std::nullopt : std::optional(m->modules.front());
    if (const auto* group = std::get_if<JobTask::Group>(&task.v)) return group->first;
    return std::nullopt;
}

// Lays one worker's chips out in rows from x 100, wrapping before a chip that would pass `right`;
// `place(task, start, row)` hears of each. Returns the rows used (0 without tasks).
template <class Place>
std::size_t lay_out(const std::vector<fonts::TextCache>& labels, float right, Place&& place) {
    // With `right` at 580 and three chips 200 wide: the first spans 100 to 300, the second 320 to
    // 520, and the third would end at 740, so it starts row 1 at 100.
    float end = 0.0f;
    std::size_t row = 0;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        // Reads a block that must already be laid out, so the caches have to be filled before this
        // runs. The extra kGap is padding inside the chip, 10 on each side of the text, which is
        // why draw insets the label by 10.
        const float width = labels[k].block()->width() + kGap;
        float start = kLeft;
        // The first chip is exempt from wrapping, so row 0 is never left empty; a chip too wide
        // for the window still gets placed at kLeft and runs past `right`.
        if (k > 0) {
            start = end + kGap;
            if (start + width > right) {
                start = kLeft;
                ++row;
            }
        }
        place(k, start, width, row);
        end = start + width;
    }
    return labels.empty() ? 0 : row + 1;
}

}  // namespace

std::string task_label(const JobTask& task) {
    std::string out;
    write_label(out, task);
    return out;
}

void JobsRenderer::draw(surface::ScaledGraphics& g, const theme::Theme& theme, fonts::Fonts& fonts,
                        const JobLists* lists, const JobsFrame& f) {
    // Cleared ahead of the early returns, so a hidden overlay or one without lists reports nothing
    // hovered.
    hovered_signal_.reset();
    hovered_modules_.clear();
    hovered_worker_modules_.clear();
    // A full fade takes an eighth of a second. It moves before the lists are looked at, so it
    // keeps time while there is nothing to draw.
    shown_ = std::clamp(shown_ + (f.on ? 8.0f : -8.0f) * f.dt, 0.0f, 1.0f);
    if (shown_ <= 0.0f) return;
    const float e = overlays::ease_in_out(shown_);
    // Past this point there is at least one worker, which the unsigned `size() - 1` in the height
    // below relies on.
    if (!lists || lists->empty()) return;
    const JobLists& workers = *lists;
    const theme::Colors& c = theme.current;

    // Text is laid out at one pixel a unit: the overlay sits in window pixels at every UI scale.
    worker_labels_.resize(workers.size());
    task_labels_.resize(workers.size());
    for (std::size_t w = 0; w < workers.size(); ++w) {
        task_labels_[w].resize(workers[w].size());
        for (std::size_t k = 0; k < workers[w].size(); ++k) {
            write_label(text_, workers[w][k]);
            task_labels_[w][k].get_wrapped(fonts, "Iosevka", 400, text_, 13.0f, 1.0f, 400.0f);
        }
    }

    const float right = f.width - kGap;
    float rightmost = kLeft;
    // Top and bottom margins plus the space between workers; a worker with tasks then adds its
    // rows less the last 4-pixel gap. Two workers with one and two rows give 40 + 28 + 32 + 68 =
    // 168.
    float height = 2.0f * kGap + 28.0f * static_cast<float>(workers.size() - 1);
    for (std::size_t w = 0; w < workers.size(); ++w) {
        const std::size_t rows =
            lay_out(task_labels_[w], right, [&](std::size_t, float start, float width, std::size_t) {
                rightmost = std::max(rightmost, start + width);
            });
        if (rows > 0) height += static_cast<float>(rows) * kRowStep - 4.0f;
    }
    g.draw_raw_rect(0.0f, 0.0f, std::min(rightmost + kGap, f.width), std::min(height, f.height),
                    c.background.times_alpha(0.85f * e));

    const float px = f.pointer_x, py = f.pointer_y;
    const graphics::Color arrow = c.muted.times_alpha(0.8f * e);
    float y = kGap;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        if (y > f.height) break;
        text_.clear();
        fmt::format_to(std::back_inserter(text_), "T{}", w);
        const fonts::ScaledTextBlock& name =
            worker_labels_[w].get_wrapped(fonts, "Iosevka", 400, text_, 15.0f, 1.0f, 500.0f);
        g.draw_raw_text(20.0f, y + (kRowHeight - name.height()) / 2.0f, c.foreground.times_alpha(0.5f * e), name);

        const std::vector<JobTask>& tasks = workers[w];
        bool hovered_here = false;
        float end = 0.0f;
        std::size_t last_row = 0;
        const std::size_t rows =
            lay_out(task_labels_[w], right, [&](std::size_t k, float start, float width, std::size_t row) {
                const float top = y + static_cast<float>(row) * kRowStep;
                const bool follows = k > 0 && row == last_row;
                // Saved before `end` moves on to this chip, since the arrow starts where the chip
                // before it stopped.
                const float previous_end = end;
                end = start + width;
                last_row = row;
                // A chip that does not fit whole is neither drawn nor hoverable. This leaves the
                // callback alone: lay_out goes on and still counts the row.
                if (top + kRowHeight > f.height) return;
                const float mid = top + kRowHeight / 2.0f;
                // The first chip of a wrapped row gets no arrow, because its predecessor ended on
                // the row above.
                if (follows) {
                    g.draw_raw_line(previous_end, mid, start - 4.0f, mid, kLine, arrow);
                    g.draw_raw_line(start - 8.0f, mid - 4.0f, start, mid, kLine, arrow);
                    g.draw_raw_line(start - 8.0f, mid + 4.0f, start, mid, kLine, arrow);
                }
                const graphics::Color edge = outline_of(tasks[k], c).times_alpha(0.7f * e);
                const float x1 = start + width, y1 = top + kRowHeight;
                g.draw_raw_line(start, top, x1, top, kLine, edge);
                g.draw_raw_line(x1, top, x1, y1, kLine, edge);
                g.draw_raw_line(x1, y1, start, y1, kLine, edge);
                g.draw_raw_line(start, y1, start, top, kLine, edge);
                const fonts::ScaledTextBlock& label = *task_labels_[w][k].block();
                g.draw_raw_text(start + 10.0f, top + (kRowHeight - label.height()) / 2.0f, c.foreground.times_alpha(e),
                                label);
                // The edges count as inside. Chips are kept apart in both directions, so at most
                // one can hold the pointer and the module list below comes from a single task.
                if (px < start || px > x1 || py < top || py > y1) return;
                hovered_here = true;
                const JobTask& task = tasks[k];
                if (const auto* wait = std::get_if<JobTask::Wait>(&task.v)) {
                    hovered_signal_ = wait->socket.index;
                } else if (const auto* m = std::get_if<JobTask::Modules>(&task.v)) {
                    hovered_modules_.insert(hovered_modules_.end(), m->modules.begin(), m->modules.end());
                } else {
                    hovered_modules_.push_back(std::get<JobTask::Group>(task.v).first);
                }
            });
        // Done after the worker's layout, once it is known that one of its chips was hit. Hovering
        // a wait counts too, though waits themselves add no module to the set.
        if (hovered_here) {
            hovered_worker_modules_.clear();
            for (const JobTask& task : tasks)
                if (const auto first = first_module(task)) hovered_worker_modules_.insert(*first);
        }
        y += static_cast<float>(rows) * kRowStep + kWorkerGap;
    }
}

}  // namespace vantel::screens::jobs
