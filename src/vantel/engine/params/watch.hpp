#pragma once
// Which modules each worker must produce readings for (those whose panels are in view), sent
// only when a worker's set changed; and the view-buffer pool sized for them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vantel/engine/params/router.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel::engine {
struct EngineReq;
}

namespace vantel::engine::watch {

using vantel_core::ids::ModuleId;
using WatchSet = std::unordered_set<ModuleId>;
using Pool = vantel_dsp::ViewBufferPool<float>;
using Destinations = std::unordered_map<ModuleId, router::ParamDestination>;
using Instant = std::chrono::steady_clock::time_point;

class WatchFeed {
public:
    WatchFeed(std::size_t workers, std::shared_ptr<Pool> pool, vantel_dsp::CallbackSize callback);

    void recompute(std::span<const ModuleId> modules, const Destinations& destinations);
    void flush(std::span<router::ControlSender> senders, Instant now = std::chrono::steady_clock::now());
    void flush_ordered(vantel_core::chan::Sender<EngineReq>& requests, std::uint64_t generation,
                       Instant now = std::chrono::steady_clock::now());
    // The same through whatever carries the requests to the engine: `send` answers whether the
    // request went.
    void flush_ordered(const std::function<bool(EngineReq)>& send, std::uint64_t generation,
                       Instant now = std::chrono::steady_clock::now());
    void reconfigure(std::shared_ptr<Pool> pool, vantel_dsp::CallbackSize callback,
                     Instant now = std::chrono::steady_clock::now());
    void reconfigure_crew(std::size_t workers, const Destinations& destinations,
                          Instant now = std::chrono::steady_clock::now());
    void provision(Instant now = std::chrono::steady_clock::now());

    // ⌈4800 / callback frames⌉ + 1.
    static std::size_t buffers_for(vantel_dsp::CallbackSize callback);

    const std::vector<WatchSet>& wanted() const noexcept { return wanted_; }
    const std::vector<std::optional<WatchSet>>& sent() const noexcept { return sent_; }
    std::size_t buffers_per_module() const noexcept { return buffers_per_module_; }

private:
    bool unchanged(std::size_t w) const;
    void place(const WatchSet& ids, const Destinations& destinations);

    std::vector<WatchSet> wanted_;
    std::vector<std::optional<WatchSet>> sent_;
    std::shared_ptr<Pool> pool_;
    std::size_t buffers_per_module_;
    std::uint64_t dry_seen_ = 0;
    std::optional<Instant> last_warning_;
};

}  // namespace vantel::engine::watch
