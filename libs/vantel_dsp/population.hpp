#pragma once
// The modules one worker owns and runs, indexed by id. A new assignment brings its storage
// ready-made from the UI thread (PreparedPopulation), so that the worker fills and installs it
// without allocating, and hands the storage it replaces back inside the prepared population for
// retirement off the audio path. Each step of that hand-over checks its order.
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_core/ids.hpp"

namespace vantel_dsp::population {

using vantel_core::ids::ModuleId;

// The modules whose readings the UI wants.
using WatchSet = std::unordered_set<ModuleId>;

// Touches a fresh block once per 64 bytes and at its last byte, so that its pages are present
// before the audio thread first writes to them.
void touch_pages(void* block, std::size_t bytes) noexcept;

// A list of modules in one block of fixed capacity. Only making one with room allocates; nothing
// on it grows.
template <class M>
class MemberList {
public:
    MemberList() noexcept = default;
    explicit MemberList(std::size_t capacity) : capacity_(capacity) {
        if (capacity_ == 0) return;
        data_ = static_cast<M*>(::operator new (capacity_ * sizeof(M), std::align_val_t{alignof(M)}));
        touch_pages(data_, capacity_ * sizeof(M));
    }
    MemberList(MemberList&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    MemberList& operator=(MemberList&& o) noexcept {
        if (this != &o) {
            MemberList(std::move(o)).swap(*this);
        }
        return *this;
    }
    MemberList(const MemberList&) = delete;
    MemberList& operator=(const MemberList&) = delete;
    ~MemberList() {
        clear();
        if (data_) ::operator delete (data_, std::align_val_t{alignof(M)});
    }

    void swap(MemberList& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    bool full() const noexcept { return size_ == capacity_; }
    // True when the list holds a block, even an empty one.
    bool holds_allocation() const noexcept { return data_ != nullptr; }

    M& operator[](std::size_t i) noexcept { return data_[i]; }
    const M& operator[](std::size_t i) const noexcept { return data_[i]; }
    M* begin() noexcept { return data_; }
    M* end() noexcept { return data_ + size_; }
    const M* begin() const noexcept { return data_; }
    const M* end() const noexcept { return data_ + size_; }

    void push_back(M m) {
        VANTEL_ASSERT(size_ < capacity_, "module storage covers assigned members");
        ::new (static_cast<void*>(data_ + size_)) M(std::move(m));
        ++size_;
    }
    M pop_back() {
        M out(std::move(data_[size_ - 1]));
        data_[--size_].~M();
        return out;
    }
    // Destroys every member and keeps the block.
    void clear() noexcept {
        while (size_ > 0) data_[--size_].~M();
    }

private:
    M* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Map from module id to position with a room fixed when it is made: inserting and erasing never
// allocate. Open addressing with linear probing; erasing shifts the following run back, so no
// tombstones accumulate.
class IdIndex {
public:
    IdIndex() noexcept = default;
    explicit IdIndex(std::size_t room);
    IdIndex(IdIndex&& o) noexcept;
    IdIndex& operator=(IdIndex&& o) noexcept;
    IdIndex(const IdIndex&) = delete;
    IdIndex& operator=(const IdIndex&) = delete;
    ~IdIndex();

    void swap(IdIndex& o) noexcept;
    std::size_t size() const noexcept { return size_; }
    std::size_t room() const noexcept { return room_; }
    bool empty() const noexcept { return size_ == 0; }
    bool full() const noexcept { return size_ == room_; }

    std::optional<std::size_t> find(ModuleId id) const noexcept;
    // Adds or moves an entry. Adding needs a free place: the caller checks `full` first.
    void put(ModuleId id, std::size_t position);
    bool erase(ModuleId id) noexcept;
    void clear() noexcept;

private:
    struct Entry {
        std::uint64_t key;
        std::size_t position;
        bool used;
    };
    std::size_t home(ModuleId id) const noexcept;

    Entry* table_ = nullptr;
    std::size_t mask_ = 0;  // table length - 1; the table is a power of two at least twice the room
    std::size_t size_ = 0;
    std::size_t room_ = 0;
};

template <class M>
class IndexedPopulation;
template <class M>
class Population;

// Storage for the modules a worker will own after an assignment, made on the UI thread. It first
// carries the modules arriving from the UI, then collects the new membership, and finally holds
// the storage the worker gave up, for retirement.
template <class M>
class PreparedPopulation {
public:
    PreparedPopulation() noexcept = default;

    // `capacity`: the modules the worker owns after the assignment. `joining_room`: the members
    // the live population can hold while the arrivals join it (its current members plus the
    // arrivals); when the live storage is smaller, the worker moves into this one instead of
    // growing its own.
    static PreparedPopulation with_capacity(std::size_t capacity, std::size_t joining_room = 0) {
        PreparedPopulation p;
        p.members_ = MemberList<M>(capacity);
        p.index_ = IdIndex(capacity);
        if (joining_room > 0) {
            p.joining_members_ = MemberList<M>(joining_room);
            p.joining_index_ = IdIndex(joining_room);
        }
        return p;
    }

    // The coordinator appends a module that arrives from the UI for this worker.
    void push(M module) {
        VANTEL_ASSERT(index_.empty(), "arrivals precede worker indexing");
        VANTEL_ASSERT(!members_.full(), "module storage covers assigned members");
        members_.push_back(std::move(module));
    }

    // Hands out every arrival in arrival order, leaving the storage empty with its capacity.
    template <class F>
    void drain_arrivals(F&& each) {
        VANTEL_ASSERT(index_.empty(), "transport precedes membership indexing");
        for (M& m : members_) each(std::move(m));
        members_.clear();
    }

    IndexedPopulation<M> begin_membership() {
        VANTEL_ASSERT(members_.empty() && index_.empty(), "transport is drained before membership is built");
        return IndexedPopulation<M>(*this);
    }

    std::size_t size() const noexcept { return members_.size(); }
    std::size_t capacity() const noexcept { return members_.capacity(); }
    const MemberList<M>& members() const noexcept { return members_; }

private:
    friend class IndexedPopulation<M>;
    friend class Population<M>;

    MemberList<M> members_;
    IdIndex index_;
    MemberList<M> joining_members_;
    IdIndex joining_index_;
};

// The prepared storage seen as a builder of the new membership: every module it takes is indexed
// at its position.
template <class M>
class IndexedPopulation {
public:
    void push(M module) {
        VANTEL_ASSERT(!p_->members_.full(), "module storage covers assigned members");
        VANTEL_ASSERT(!p_->index_.full(), "index storage covers assigned members");
        const ModuleId id = module.id();
        VANTEL_ASSERT(!p_->index_.find(id), "assigned module identities are unique");
        p_->index_.put(id, p_->members_.size());
        p_->members_.push_back(std::move(module));
    }
    std::size_t size() const noexcept { return p_->members_.size(); }

private:
    friend class PreparedPopulation<M>;
    explicit IndexedPopulation(PreparedPopulation<M>& p) noexcept : p_(&p) {}
    PreparedPopulation<M>* p_;
};

// M provides `ModuleId id() const` and `void set_watch(bool)`.
template <class M>
class Population {
public:
    // Empty, with no watch set; allocates nothing.
    Population() noexcept = default;

    // Off the audio path the storage grows as needed; on a worker, `make_room` has given it
    // room beforehand, so this never allocates there.
    void insert(M module) {
        if (members_.full() || index_.full()) grow(members_.size() + 1);
        module.set_watch(watch_of(module.id()));
        index_.put(module.id(), members_.size());
        members_.push_back(std::move(module));
    }

    // Before arrivals join: when the live storage cannot hold its members plus `arriving`, the
    // members move into the prepared joining room, and the storage they leave stays in the
    // prepared population to be retired with it.
    void make_room(PreparedPopulation<M>& prepared, std::size_t arriving) {
        const std::size_t need = members_.size() + arriving;
        if (members_.capacity() >= need && index_.room() >= need) return;
        VANTEL_ASSERT(prepared.joining_members_.capacity() >= need && prepared.joining_index_.room() >= need,
                      "joining room covers live members and arrivals");
        move_into(prepared.joining_members_, prepared.joining_index_);
    }

    // The module with that id, or nothing. The last member takes the freed position.
    std::optional<M> remove(ModuleId id) {
        const auto pos = index_.find(id);
        if (!pos) return std::nullopt;
        index_.erase(id);
        const std::size_t last = members_.size() - 1;
        if (*pos != last) {
            std::swap(members_[*pos], members_[last]);
            index_.put(members_[*pos].id(), *pos);
        }
        return members_.pop_back();
    }

    M* get_mut(ModuleId id) noexcept {
        const auto pos = index_.find(id);
        return pos ? &members_[*pos] : nullptr;
    }
    std::optional<std::size_t> index_of(ModuleId id) const noexcept { return index_.find(id); }

    // True means "not watched": the module stops recording readings for its display. Everyone
    // records until the UI sends its first watch set.
    bool watch_of(ModuleId id) const { return watched_ ? watched_->count(id) == 0 : false; }

    // Installs the new watch set and sets every member's flag again. The old set comes back to
    // the caller, who retires it, so that a worker never frees it.
    [[nodiscard]] std::optional<WatchSet> set_watched(std::optional<WatchSet> watched) {
        std::swap(watched_, watched);
        refresh_watch();
        return watched;
    }

    // The whole member list with its block; the population is left holding no block.
    MemberList<M> take() noexcept {
        index_.clear();
        return std::exchange(members_, MemberList<M>{});
    }

    // Installs a prepared population. The prepared one keeps the old, drained block and the old
    // cleared index, to be retired off the audio path.
    void replace_prepared(PreparedPopulation<M>& prepared, MemberList<M>&& drained) {
        VANTEL_ASSERT(members_.empty() && !members_.holds_allocation(), "take precedes prepared installation");
        VANTEL_ASSERT(index_.empty(), "taking members clears their index");
        VANTEL_ASSERT(drained.empty(), "the previous module allocation is drained before retirement");
        members_.swap(prepared.members_);
        prepared.members_ = std::move(drained);
        index_.swap(prepared.index_);
        refresh_watch();
    }

    // Drops every member in place and indexes the new list. Not for the audio path.
    void replace_all(MemberList<M> members) {
        members_ = std::move(members);
        index_ = IdIndex(members_.capacity());
        for (std::size_t i = 0; i < members_.size(); ++i) index_.put(members_[i].id(), i);
        refresh_watch();
    }

    std::size_t size() const noexcept { return members_.size(); }
    std::size_t capacity() const noexcept { return members_.capacity(); }
    M* begin() noexcept { return members_.begin(); }
    M* end() noexcept { return members_.end(); }
    const M* begin() const noexcept { return members_.begin(); }
    const M* end() const noexcept { return members_.end(); }

private:
    void refresh_watch() {
        for (M& m : members_) m.set_watch(watch_of(m.id()));
    }
    void grow(std::size_t at_least) {
        std::size_t cap = members_.capacity() < 4 ? 4 : members_.capacity() * 2;
        while (cap < at_least) cap *= 2;
        MemberList<M> list(cap);
        IdIndex index(cap);
        move_into(list, index);
    }
    // Moves the members, in order, into the empty `list`, re-indexing them into `index`; the
    // population's old block and index end up in those two.
    void move_into(MemberList<M>& list, IdIndex& index) {
        index.clear();
        for (std::size_t i = 0; i < members_.size(); ++i) {
            index.put(members_[i].id(), i);
            list.push_back(std::move(members_[i]));
        }
        members_.clear();
        members_.swap(list);
        index_.clear();
        index_.swap(index);
    }

    MemberList<M> members_;
    IdIndex index_;
    std::optional<WatchSet> watched_;
};

}  // namespace vantel_dsp::population
