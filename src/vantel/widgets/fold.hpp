#pragma once
// Which sections of a scrolling page are folded, and a spring per section that eases each open
// or shut. The owner keeps the folded set (and saves it); this keeps only the springs.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "vantel/utils/butter_spring.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::fold {

using utils::butter_spring::Spring;

template <class S>
class Folds {
public:
    static constexpr float kStiffness = 322.27286f;
    static constexpr float kDamping = 30.518332f;
    // The springs' explicit step is stable only up to about 55 ms; a longer frame is spent in
    // equal steps no longer than this.
    static constexpr float kLongestStep = 1.0f / 60.0f;

    Folds(std::span<const S> sections, const std::set<S>& folded) {
        for (const S& s : sections) {
            const float at = folded.contains(s) ? 0.0f : 1.0f;
            springs_[s] = Spring{at, 0.0f, at, kStiffness, kDamping, std::nullopt};
        }
    }

    // Folds an open section, unfolds a folded one; the folded set follows at once, the
    // openness over the next frames.
    void toggle(const S& section, std::set<S>& folded) {
        Spring& sp = at(section);
        if (!folded.erase(section)) folded.insert(section);
        sp.target = sp.target > 0.5f ? 0.0f : 1.0f;
    }
    void unfold(const S& section, std::set<S>& folded) {
        if (!(at(section).target > 0.5f)) toggle(section, folded);
    }

    void advance(float dt) {
        if (!(dt > 0.0f)) return;
        const float n = std::ceil(dt / kLongestStep);
        // A frame that is not a finite length advances nothing rather than loop without end.
        if (!std::isfinite(n)) return;
        const int steps = static_cast<int>(n);
        const float h = dt / static_cast<float>(steps);
        for (auto& [section, sp] : springs_)
            for (int i = 0; i < steps; ++i) sp.update(h);
    }

    bool is_open(const S& section) const { return at(section).target > 0.5f; }
    float openness(const S& section) const { return std::clamp(at(section).value, 0.0f, 1.0f); }
    const Spring& spring(const S& section) const { return at(section); }

private:
    Spring& at(const S& section) {
        const auto it = springs_.find(section);
        if (it == springs_.end()) vantel_core::fatal("a section folds that was given to fold");
        return it->second;
    }
    const Spring& at(const S& section) const { return const_cast<Folds*>(this)->at(section); }

    std::map<S, Spring> springs_;
};

}  // namespace vantel::widgets::fold
