#pragma once
// Pairs two presses into a double click: the same key, at most the double-click window apart and
// at most 4 canvas units from each other (both limits count when met exactly). A completed pair
// is forgotten, so a third quick press starts a new one.
#include <chrono>
#include <cmath>
#include <optional>

#include "vantel/utils/geometry.hpp"

namespace vantel::click {

// How far apart, in canvas units, two presses of one double click may lie.
inline constexpr float kDoubleClickSlack = 4.0f;

template <class Key>
class DoubleClick {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // Whether this press completes a double click; otherwise it becomes the pending press.
    bool press(const Key& key, graphics::Point at, time_point now, std::chrono::milliseconds window) {
        if (pending_ && pending_->key == key && now - pending_->at <= window && near(pending_->where, at)) {
            pending_.reset();
            return true;
        }
        pending_ = Pending{now, key, at};
        return false;
    }
    // A pointer that wanders off the pending press cancels the pair, even if it comes back.
    void held_at(graphics::Point at) {
        if (pending_ && !near(pending_->where, at)) pending_.reset();
    }
    bool pending() const noexcept { return pending_.has_value(); }
    void clear() noexcept { pending_.reset(); }

private:
    struct Pending {
        time_point at;
        Key key;
        graphics::Point where;
    };
    static bool near(graphics::Point a, graphics::Point b) {
        return std::hypot(a.x - b.x, a.y - b.y) <= kDoubleClickSlack;
    }
    std::optional<Pending> pending_;
};

}  // namespace vantel::click
