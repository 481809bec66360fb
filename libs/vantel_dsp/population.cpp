/*
 * Implements the page touching for fresh blocks and the id-to-position hash table behind the
 * populations. Lookup, insertion and erasure share one probe walk, which starts at an id's home
 * slot and wraps by the mask. The walk ends at a free slot, so at least one must exist and no
 * entry may be cut off from its home by a gap.
 */
#include "vantel_dsp/population.hpp"

#include <bit>

namespace vantel_dsp::population {

void touch_pages(void* block, std::size_t bytes) noexcept {
    if (bytes == 0) return;
    // Volatile keeps the compiler from dropping these otherwise unread writes.
    auto* p = static_cast<volatile unsigned char*>(block);
    for (std::size_t at = 0; at < bytes; at += 64) p[at] = 0;
    p[bytes - 1] = 0;
}

IdIndex::IdIndex(std::size_t room) : room_(room) {
    if (room == 0) return;
    // At least twice the room keeps the table at most half full, and a power of two lets the mask
    // replace a modulo. Room 5 gives 16 slots and mask 15.
    const std::size_t length = std::bit_ceil(room * 2);
    table_ = new Entry[length];
    for (std::size_t i = 0; i < length; ++i) table_[i] = Entry{0, 0, false};
    mask_ = length - 1;
}

IdIndex::IdIndex(IdIndex&& o) noexcept
    : table_(std::exchange(o.table_, nullptr)),
      mask_(std::exchange(o.mask_, 0)),
      size_(std::exchange(o.size_, 0)),
      room_(std::exchange(o.room_, 0)) {}

IdIndex& IdIndex::operator=(IdIndex&& o) noexcept {
    // The temporary takes the source's table and, after the swap, frees the one held here.
    if (this != &o) IdIndex(std::move(o)).swap(*this);
    return *this;
}

IdIndex::~IdIndex() { delete[] table_; }

void IdIndex::swap(IdIndex& o) noexcept {
    std::swap(table_, o.table_);
    std::swap(mask_, o.mask_);
    std::swap(size_, o.size_);
    std::swap(room_, o.room_);
}

std::size_t IdIndex::home(ModuleId id) const noexcept { return std::hash<ModuleId>{}(id)&mask_; }

std::optional<std::size_t> IdIndex::find(ModuleId id) const noexcept {
    // Also covers an index without a table, which the probe below would dereference.
    if (size_ == 0) return std::nullopt;
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
        const Entry& e = table_[i];
        if (!e.used) return std::nullopt;
        if (e.key == id.value) return e.position;
    }
}

void IdIndex::put(ModuleId id, std::size_t position) {
    VANTEL_ASSERT(table_ != nullptr, "index storage covers assigned members");
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
        Entry& e = table_[i];
        if (!e.used) {
            // Past its room the table would fill and probing would never end.
            VANTEL_ASSERT(size_ < room_, "index storage covers assigned members");
            e = Entry{id.value, position, true};
            ++size_;
            return;
        }
        if (e.key == id.value) {
            e.position = position;
            return;
        }
    }
}

bool IdIndex::erase(ModuleId id) noexcept {
    if (size_ == 0) return false;
    std::size_t hole = home(id);
    for (;; hole = (hole + 1) & mask_) {
        if (!table_[hole].used) return false;
        if (table_[hole].key == id.value) break;
    }
    // Walk the run after the hole and pull back every entry whose home does not lie between the
    // hole and its own place, so that probing never stops short of it.
    for (std::size_t next = (hole + 1) & mask_; table_[next].used; next = (next + 1) & mask_) {
        const std::size_t h = home(ModuleId{table_[next].key});
        // The second form handles a run that wraps. With mask 7, hole 6 and next 0, an entry whose
        // home is 7 stays, while one whose home is 6 moves into the hole.
        const bool stays = hole <= next ? (hole < h && h <= next) : (hole < h || h <= next);
        if (stays) continue;
        table_[hole] = table_[next];
        hole = next;
    }
    // The hole has moved with each entry pulled back, so this frees the last vacated slot.
    table_[hole].used = false;
    --size_;
    return true;
}

void IdIndex::clear() noexcept {
    if (size_ == 0) return;
    for (std::size_t i = 0; i <= mask_; ++i) table_[i].used = false;
    size_ = 0;
}

}  // namespace vantel_dsp::population
