#pragma once
// The notice of a binding taken from another place, shared by the key and mouse binding editors:
// the whole map as it was before the change, so that giving back restores it exactly, for as
// long as nothing else has changed the map.
#include <cstdint>

namespace vantel::rebind {

template <class Map, class Place, class Taken>
struct Notice {
    Map before;
    std::uint64_t generation = 0;  // the map's, just after the change
    Place place;                   // the place that received the binding
    Taken taken_from;

    // Any later change of the map, by this editor or elsewhere, ends it.
    bool stands(const Map& map) const noexcept { return map.generation() == generation; }
};

}  // namespace vantel::rebind
