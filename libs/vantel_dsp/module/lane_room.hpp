#pragma once
// Room for a module's lanes, made on the UI thread for a lane-count change that a worker
// applies: the worker moves the lanes it holds into the room and keeps the room's storage, so
// that more lanes cost it no allocation. The old storage leaves with the room.
#include <cstddef>
#include <memory>
#include <vector>

namespace vantel_dsp::module {

class LaneRoom {
public:
    LaneRoom() = default;

    template <class Lane>
    static LaneRoom of(std::size_t lanes) {
        auto held = std::make_unique<Of<Lane>>();
        held->lanes.reserve(lanes);
        LaneRoom room;
        room.tag_ = tag<Lane>();
        room.held_ = std::move(held);
        return room;
    }

    // The storage, when the room was made for lanes of this type.
    template <class Lane>
    std::vector<Lane>* storage() noexcept {
        return held_ && tag_ == tag<Lane>() ? &static_cast<Of<Lane>&>(*held_).lanes : nullptr;
    }

private:
    struct Base {
        virtual ~Base() = default;
    };
    template <class Lane>
    struct Of final : Base {
        std::vector<Lane> lanes;
    };
    // One address per lane type, the same in every translation unit.
    template <class Lane>
    static const void* tag() noexcept {
        static const char mark = 0;
        return &mark;
    }

    const void* tag_ = nullptr;
    std::unique_ptr<Base> held_;
};

}  // namespace vantel_dsp::module
