/*
 * Builds the shown and debugging texts of the identity values and hands out incarnation numbers
 * from one process-wide counter. Input and output ports share the templates here, and the public
 * overloads pick the instance. Debugging texts nest, so changing the one for ModuleId also changes
 * those of addresses, cords and link ends.
 */
#include "vantel_core/ids.hpp"

#include <atomic>

namespace vantel_core::ids {

namespace {
std::atomic<std::uint64_t> g_incarnations{0};

// The argument carries no data; overload resolution on its type picks the name.
const char* kind_name(InputKind) { return "InputKind"; }
const char* kind_name(OutputKind) { return "OutputKind"; }

template <class K>
std::string shown_addr(const PortAddr<K>& a) {
    // The side is left out: input 0 and output 0 of module 12 both give 12:0.
    return fmt::format("{}:{}", a.module_id.value, a.port_idx.value);
}
template <class K>
std::string debug_idx(const PortIdx<K>& idx) {
    return fmt::format("PortIdx({}, {})", idx.value, kind_name(K{}));
}
template <class K>
std::string debug_addr(const PortAddr<K>& a) {
    return fmt::format("PortAddr {{ module_id: {}, port_idx: {} }}", debug_string(a.module_id), debug_idx(a.port_idx));
}
}  // namespace

// fetch_add answers the value before the addition, so the first call gives 0 and concurrent calls
// get different numbers.
Incarnation Incarnation::mint() noexcept { return Incarnation{g_incarnations.fetch_add(1, std::memory_order_seq_cst)}; }

const char* direction_name(Direction d) noexcept { return d == Direction::In ? "In" : "Out"; }

std::string to_string(ModuleId id) { return std::to_string(id.value); }
std::string to_string(const InputAddr& addr) { return shown_addr(addr); }
std::string to_string(const OutputAddr& addr) { return shown_addr(addr); }
std::string to_string(const CordId& cord) {
    return fmt::format("[{}] -> [{}]", to_string(cord.src), to_string(cord.dst));
}
// fmt prints a std::uint8_t as a number, so channel 3 comes out as the digit 3, not as a control
// character.
std::string to_string(const CrossEnd& end) { return fmt::format("{}:{}", end.module.value, end.channel); }

std::string debug_string(ModuleId id) { return fmt::format("ModuleId({})", id.value); }
std::string debug_string(const InputIdx& idx) { return debug_idx(idx); }
std::string debug_string(const OutputIdx& idx) { return debug_idx(idx); }
std::string debug_string(const InputAddr& addr) { return debug_addr(addr); }
std::string debug_string(const OutputAddr& addr) { return debug_addr(addr); }
std::string debug_string(const CordId& cord) {
    return fmt::format("CordId {{ src: {}, dst: {} }}", debug_addr(cord.src), debug_addr(cord.dst));
}
std::string debug_string(const CrossEnd& end) {
    return fmt::format("CrossEnd {{ module: {}, channel: {} }}", debug_string(end.module), end.channel);
}
std::string debug_string(Direction d) { return direction_name(d); }
std::string debug_string(const DrawnCord& drawn) { return fmt::format("DrawnCord({})", debug_string(drawn.cord)); }
std::string debug_string(WorldGeneration g) { return fmt::format("WorldGeneration({})", g.value); }
std::string debug_string(Incarnation i) { return fmt::format("Incarnation({})", i.value); }

}  // namespace vantel_core::ids
