#pragma once
// The one arena through which every signal passes in a sub-block. A socket is the block of one
// module output: N frames, frame-major, each frame one sample per lane in stream order.
// Each socket has one writer per sub-block; readers on other workers wait for its ready flag
// (release store after the block and the live count are written, acquire load before reading).
//
// A socket's flags are stamped with the number of the sub-block they belong to instead of being
// cleared before every sub-block: `reset` only advances the pool's number, so the coordinator
// writes nothing a worker writes, and a socket not yet published in this sub-block reads as
// cleared. The layout places the flags of the sockets one worker produces side by side, from a
// cache line of their own, so two workers never write one line.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <source_location>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::buffer {

enum class SubBlockPreset : std::uint8_t { Samples64 = 0, Samples128 = 1, Samples256 = 2 };

constexpr std::uint64_t samples(SubBlockPreset p) noexcept { return std::uint64_t{64} << static_cast<unsigned>(p); }
const char* preset_name(SubBlockPreset p) noexcept;

inline constexpr std::size_t kCacheLine = 64;

// Storage on cache lines of its own: a neighbour's writes never land on its first or last line.
template <class T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kCacheLine})); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{kCacheLine}); }
    template <class U>
    bool operator==(const LineAllocator<U>&) const noexcept {
        return true;
    }
};

struct SocketStorage {
    bool active = false;
    stream::StreamShape shape{};
    // Position of the socket's flags in the pool's flag records (`BufferStorage::flags`).
    std::uint32_t flags = 0;
    std::uint64_t offset = 0;
    // Position of the record of the socket's region (`BufferStorage::regions`), which the pool
    // finds from the offsets: sockets whose blocks overlap share one.
    std::uint32_t region = 0;
    // The shape's lane count, kept beside it: every access of a block reads it, and working it
    // out of the shape is two multiplications and two clamps.
    std::uint32_t lanes = 0;

    static SocketStorage inactive() { return {}; }
    static SocketStorage at(stream::StreamShape shape, std::uint64_t offset) {
        return {true, shape, 0, offset, 0, static_cast<std::uint32_t>(shape.lanes())};
    }
};
// Every look-up of a socket reads its record and nothing else of the table: on lines of their
// own (`SocketTable`), records of this size never straddle two.
static_assert(kCacheLine % sizeof(SocketStorage) == 0, "socket records tile a cache line");

// The parts of a socket's `live` word below the sub-block number: the published lane count,
// the writer's promise that every value of the block lies within [-0, 1], and its promise that
// every value is a number of magnitude at most `kBoundedMagnitude` (which the first implies).
inline constexpr std::uint64_t kLiveCount = 0xFFFF;
inline constexpr std::uint64_t kLiveWithinUnit = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kLiveBounded = std::uint64_t{1} << 17;
inline constexpr std::uint64_t kLivePromises = kLiveCount | kLiveWithinUnit | kLiveBounded;
// 2^56: a sum of eight such values under coefficients of magnitude at most 2^60 stays finite, and
// a scaling of one by factors within [-1, 1] stays below it.
inline constexpr float kBoundedMagnitude = 0x1p56f;

// One socket's per-sub-block state. `live` holds the sub-block number in its upper half and the
// published lane count and range promise in its lower half, so a reader sees all of them from one
// load; `ready` holds the number of the sub-block whose block is complete. `sounding` is the
// block's voice mask (`sounding`, voices 0 to 63, and `sounding_high`, 64 to 127), stored before
// `live` and read after it, and so is `repeats_from`, the row from which every row of the block
// repeats the row before (0xFFFF: no promise). The two words are two relaxed stores and loads, not
// one 16-byte atomic, which is not lock-free; the release and acquire of `live` order them.
// `filled`, `held` and `held_high` belong to the writer alone: the held words are what the block
// before left in memory, the voices whose lanes may hold anything but +0 (none after a clear), so
// that a writer need not write again the silence already there. Padded to a cache line: 48 bytes
// would not tile one.
struct alignas(kCacheLine) SocketFlags {
    std::atomic<std::uint64_t> live{0};
    std::atomic<std::uint32_t> ready{0};
    std::uint16_t filled = 0;
    std::atomic<std::uint16_t> repeats_from{0xFFFF};
    std::atomic<stream::VoiceMask> sounding{stream::ALL_VOICES};
    stream::VoiceMask held = stream::ALL_VOICES;
    std::atomic<stream::VoiceMask> sounding_high{stream::ALL_VOICES};
    stream::VoiceMask held_high = stream::ALL_VOICES;
    // The number of the last sub-block in which anything a reader can take of the socket may have
    // changed: its rows, `live`'s count and promises, the voice masks, the repeat record. Stored
    // before `live`, as the masks are. A publication that leaves all of it standing keeps it, so
    // that a reader whose block was a fixed point can tell its inputs stood since (`stood_since`).
    std::atomic<std::uint32_t> changed{0};
};
static_assert(std::is_standard_layout_v<SocketFlags>, "a record is found from its `live` word");
inline constexpr std::size_t kFlagsPerLine = kCacheLine / sizeof(SocketFlags);
static_assert(kCacheLine % sizeof(SocketFlags) == 0, "flag records tile a cache line");

// What the last writer of an arena region left in it: every sample of the region outside the
// first `lanes` lanes of each of the sub-block's frames, `stride` samples apart from `at`, is +0;
// `lanes` 0 is a region all +0. Within those lanes, a voice of `voice_lanes` lanes that
// `sounding` (or for voices 64 to 127 `sounding_high`) leaves out is +0 too (the writer's promise;
// voices from 128 up have no bit). Several
// sockets of one worker take turns on a region, each of another shape perhaps, so the record is
// the region's, and clearing a socket clears what its region's record names. The records lie as
// the flag records do, the same size, so one worker's records share no cache line with
// another's; the worker that writes a region alone touches its record (the alignment pads a
// record to a flag record's size).
// `writer` is the socket that published what the region holds (none after a clear or a move).
// `writer` and `stride` lie side by side, in the order a `BufferPool::ClearSite` holds its socket
// and stride: whether a writer still owns its region is then one word compared with another.
struct alignas(sizeof(SocketFlags)) RegionFill {
    static constexpr std::uint32_t kNoWriter = 0xFFFFFFFFu;
    std::uint64_t at = 0;
    std::uint32_t writer = kNoWriter;
    std::uint32_t stride = 0;
    std::uint32_t lanes = 0;
    std::uint32_t voice_lanes = 1;
    stream::VoiceMask sounding = stream::ALL_VOICES;
    stream::VoiceMask sounding_high = stream::ALL_VOICES;
};
static_assert(sizeof(RegionFill) == sizeof(SocketFlags), "region records tile as the flag records do");
static_assert(offsetof(RegionFill, stride) == offsetof(RegionFill, writer) + sizeof(std::uint32_t),
              "a region's writer and stride read as one word");

// A terminal outcome seen while waiting for another worker's socket.
enum class WaitOutcome : std::uint8_t { Ready, Stopped, Failed };

struct MemoryUsage {
    std::uint64_t arena_bytes = 0;
    std::uint64_t arena_reserved_bytes = 0;
    std::uint64_t sockets = 0;
    std::uint64_t table_bytes = 0;
    std::uint64_t table_reserved_bytes = 0;
};

// The pool's arena and flag records, each on cache lines of its own.
using Arena = std::vector<float, LineAllocator<float>>;
using FlagRecords = std::vector<SocketFlags, LineAllocator<SocketFlags>>;
using RegionRecords = std::vector<RegionFill, LineAllocator<RegionFill>>;
using SocketTable = std::vector<SocketStorage, LineAllocator<SocketStorage>>;

// Laid out on the UI thread and handed over whole inside an assignment.
struct BufferStorage {
    Arena arena;
    SocketTable sockets;
    // At least one record per socket; records no socket names are padding between workers.
    FlagRecords flags;
    // Sockets whose blocks overlap share a region and its record, which lies at the lowest flag
    // position among them.
    RegionRecords regions;
    // The sub-block the flags are read against. Fresh records carry 0, which is never current.
    std::uint32_t sub_block = 1;
    SubBlockPreset preset = SubBlockPreset::Samples64;

    BufferStorage() = default;
    BufferStorage(BufferStorage&&) noexcept = default;
    BufferStorage& operator=(BufferStorage&&) noexcept = default;

    // Socket i keeps its flags in record i.
    static BufferStorage for_preset(SubBlockPreset preset, std::uint64_t total, std::vector<SocketStorage> sockets);
    // Each socket keeps its flags where its `flags` names, one record to a socket, `records` in all.
    static BufferStorage placed(SubBlockPreset preset, std::uint64_t total, std::vector<SocketStorage> sockets,
                                std::uint64_t records);
    static BufferStorage make(std::uint64_t total, std::vector<SocketStorage> sockets) {
        return for_preset(SubBlockPreset::Samples64, total, std::move(sockets));
    }
};

namespace detail {
inline constexpr const char* kInactiveSocket = "sample access to an inactive socket";
}  // namespace detail

// Where a reader last found a socket, for a reader that looks at the same sockets block after
// block (a kept block's inputs): the socket's index (none: all ones), its flag record (none where
// the socket was not active or lay outside the table), its block, lanes and shape. A socket's
// place, record and shape change only with the pool's tables, and every change of those renews
// `BufferPool::layout`: under the tables a site was taken in, a look at its socket reads the
// record's `live` word and repeat record alone, where `BufferPool::read_published` finds the
// entry, checks its bounds and its activity and copies the shape again.
struct SocketSite {
    std::uint64_t socket = ~std::uint64_t{0};
    const SocketFlags* flags = nullptr;
    const float* samples = nullptr;
    std::uint32_t lanes = 0;
    stream::StreamShape shape{};
};

// A reader's sites, all dropped where the tables they were taken in are no longer the pool's.
template <std::size_t N>
struct SocketSites {
    std::uint64_t layout = 0;
    std::array<SocketSite, N> of{};
    [[gnu::always_inline]] void hold_to(std::uint64_t now_layout) noexcept {
        if (layout != now_layout) [[unlikely]]
            *this = SocketSites{now_layout, {}};
    }
};

// What a look through a site answers of its socket in one sub-block, as `read_published` answers
// it with its repeat record (`live` 0: not published in that sub-block). The shape is the site's:
// carried along, GCC had kept its six bytes on the stack, stored and read back at every look.
struct SiteRead {
    const float* samples;
    std::uint32_t live;
    std::uint32_t lanes;
    std::uint16_t repeats_from;
};

// A number no other pool's tables, nor these tables before their last change, were known by:
// taken anew by every change and by a copy (which a pool's move makes of it), so that a number
// seen once names one table's contents for good.
class LayoutStamp {
public:
    LayoutStamp() noexcept : n_(next()) {}
    LayoutStamp(const LayoutStamp&) noexcept : n_(next()) {}
    LayoutStamp& operator=(const LayoutStamp&) noexcept {
        n_ = next();
        return *this;
    }
    void renew() noexcept { n_ = next(); }
    std::uint64_t value() const noexcept { return n_; }

private:
    static std::uint64_t next() noexcept;
    std::uint64_t n_;
};

class BufferPool {
public:
    BufferPool() = default;
    static BufferPool for_preset(SubBlockPreset preset);

    SubBlockPreset preset() const noexcept { return s_.preset; }
    std::uint64_t frames() const noexcept { return frames_; }
    std::uint64_t socket_count() const noexcept { return s_.sockets.size(); }
    const SocketStorage& socket(rail::RailSocket s) const { return entry(s); }

    // Exchanges the whole content with prepared storage; needs exclusive ownership of the engine.
    void exchange(BufferStorage& storage) noexcept {
        std::swap(s_, storage);
        sockets_ = s_.sockets.size();
        frames_ = samples(s_.preset);
        layout_.renew();
    }

    // --- audio path: no allocation, lock or system call ---
    // The accessors every module block calls several times are inline, so that a block pays
    // for the table reads alone; forced, as the wide adaptors otherwise call them out of line.
    void reset() noexcept;
    [[gnu::always_inline]] std::span<float> write(rail::RailSocket s) {
        const auto& e = active_entry(s);
        return {s_.arena.data() + e.offset, e.lanes * frames()};
    }
    [[gnu::always_inline]] std::span<const float> read(rail::RailSocket s) const {
        const auto& e = active_entry(s);
        return {s_.arena.data() + e.offset, e.lanes * frames()};
    }
    [[gnu::always_inline]] stream::StreamShape read_shape(rail::RailSocket s) const { return active_entry(s).shape; }
    // `sounding`: the voices of the block that may hold anything but +0 (the writer's promise).
    // `repeats_from`: the row from which every row repeats the one before (0xFFFF: none known).
    // `sounding_high`: the same of voices 64 to 127.
    void publish_socket(rail::RailSocket s, std::uint16_t live, std::uint64_t stride,
                        stream::VoiceMask sounding = stream::ALL_VOICES, std::uint16_t repeats_from = 0xFFFF,
                        stream::VoiceMask sounding_high = stream::ALL_VOICES);
    // The same with the writer's range promise beside the count, as the `live` word holds them:
    // `kLiveWithinUnit` or-ed in says every value of the block's rows lies within [-0, 1],
    // `kLiveBounded` that each is a number of magnitude at most `kBoundedMagnitude`. One
    // argument for both, so that every argument still travels in a register.
    // Inline: every wired output of every block publishes, and the call with its saved
    // registers cost about as much as the records it writes.
    [[gnu::always_inline]] void publish_socket_word(rail::RailSocket s, std::uint32_t live_word, std::uint64_t stride,
                                                    stream::VoiceMask sounding, std::uint16_t repeats_from,
                                                    stream::VoiceMask sounding_high = stream::ALL_VOICES) {
        publish_entry(s, active_entry(s), live_word, stride, sounding, repeats_from, sounding_high);
    }
    // The published block's voice mask; meaningful while `read_socket_live` answers a count.
    [[gnu::always_inline]] stream::VoiceMask read_socket_sounding(rail::RailSocket s) const {
        return flags_of(s).sounding.load(std::memory_order_relaxed);
    }
    [[gnu::always_inline]] stream::VoiceMask read_socket_sounding_high(rail::RailSocket s) const {
        return flags_of(s).sounding_high.load(std::memory_order_relaxed);
    }
    // For the socket's writer: the voices whose lanes the memory may hold anything but +0 in.
    [[gnu::always_inline]] stream::VoiceMask held(rail::RailSocket s) const { return flags_of(s).held; }
    [[gnu::always_inline]] stream::VoiceMask held_high(rail::RailSocket s) const { return flags_of(s).held_high; }
    // The published block's repeat record, in the form `io::PortBuf::repeats_from` reads.
    [[gnu::always_inline]] std::size_t read_socket_repeats_from(rail::RailSocket s) const {
        const std::uint16_t r = flags_of(s).repeats_from.load(std::memory_order_relaxed);
        return r == 0xFFFF ? static_cast<std::size_t>(-1) : r;
    }
    // What a reader takes of a socket in one look-up: its block and shape, and when the block of
    // this sub-block is published (`live` not 0), its live lanes, voice mask and repeat record as
    // the accessors above answer them. The loops read every input cord this way once a block.
    struct Published {
        const float* samples = nullptr;
        stream::StreamShape shape{};
        std::uint32_t live = 0;
        // The shape's lane count, when `live` is not 0 (the socket is then active and keeps it).
        std::uint32_t lanes = 0;
        stream::VoiceMask sounding = stream::ALL_VOICES;
        std::uint16_t repeats_from = 0xFFFF;
        bool within_unit = false;
        stream::VoiceMask sounding_high = stream::ALL_VOICES;
        // Every value a number of magnitude at most `kBoundedMagnitude` (so when `within_unit`).
        bool bounded = false;
    };
    // What a look-up loads of a published block's record beyond its `live` word: the masks and the
    // repeat record are atomics, whose loads the compiler keeps though the caller never reads the
    // fields, so a reader that needs less asks for less. A field not taken keeps its default
    // (every voice sounding, no repeat record).
    enum class Take : std::uint8_t {
        All,      // both voice masks and the repeat record
        Low,      // `sounding` and the repeat record: a reader of voices 0 to 63 alone
        Repeats,  // the repeat record alone
        Count,    // neither: the count, lanes, shape and promises only
    };
    // A socket never published reads as unpublished, active or not, as `read_socket_live` has
    // it; its shape is then an active socket's only (`read_shape` checks).
    // `BY_COUNTS`: the shape copied a count at a time, for a loop over many cords (a combined
    // input's), where GCC had kept the whole shape's six bytes on the stack, stored and read back
    // for every cord; elsewhere the whole copy is the cheaper (a Roller's five first cords).
    template <bool BY_COUNTS = false, Take TAKE = Take::All>
    [[gnu::always_inline]] Published read_published(rail::RailSocket s) const {
        const auto& e = entry(s);
        Published p{s_.arena.data() + e.offset};
        if constexpr (BY_COUNTS) {
            p.shape.spatial = e.shape.spatial;
            p.shape.voices = e.shape.voices;
            p.shape.unison = e.shape.unison;
        } else {
            p.shape = e.shape;
        }
        const SocketFlags& f = s_.flags[e.flags];
        const std::uint64_t word = f.live.load(std::memory_order_acquire);
        const auto l = static_cast<std::uint32_t>(word & kLiveCount);
        if ((word >> 32) != s_.sub_block || l < 1) return p;
        if (!e.active) [[unlikely]]
            fail(detail::kInactiveSocket);
        p.live = l;
        p.lanes = e.lanes;
        p.within_unit = (word & kLiveWithinUnit) != 0;
        p.bounded = (word & (kLiveWithinUnit | kLiveBounded)) != 0;
        if constexpr (TAKE == Take::All || TAKE == Take::Low) p.sounding = f.sounding.load(std::memory_order_relaxed);
        if constexpr (TAKE != Take::Count) p.repeats_from = f.repeats_from.load(std::memory_order_relaxed);
        if constexpr (TAKE == Take::All) p.sounding_high = f.sounding_high.load(std::memory_order_relaxed);
        return p;
    }
    [[gnu::always_inline]] std::uint32_t read_socket_live(rail::RailSocket s) const {
        const std::uint64_t word = flags_of(s).live.load(std::memory_order_acquire);
        if ((word >> 32) != s_.sub_block) return 0;
        return static_cast<std::uint32_t>(word & kLiveCount);
    }
    // The tables a clear reads: the sockets, their flag records and their regions' records. They
    // change only in maintenance, never while a block runs, so that a task loop takes them once a
    // block and hands them to every clear of it, instead of each clear reading them again after
    // the stores of the one before.
    struct ClearTables {
        const SocketStorage* sockets;
        std::size_t count;
        SocketFlags* flags;
        RegionFill* regions;
    };
    [[gnu::always_inline]] ClearTables clear_tables() noexcept {
        return {s_.sockets.data(), sockets_, s_.flags.data(), s_.regions.data()};
    }
    // Makes the socket's block all +0 before its writer runs, clearing only the samples its
    // region's last writer may have left.
    // Inline: the task loop clears every output of every block this way, and most regions are
    // already all +0, which takes a look at the record alone.
    [[gnu::always_inline]] void zero_socket(rail::RailSocket s) { zero_socket(clear_tables(), s); }
    [[gnu::always_inline]] void zero_socket(const ClearTables& t, rail::RailSocket s) {
        zero_entry(t, active_in(t, s));
    }
    // The same for a writer that writes every lane it publishes in every row of its block, at
    // `stride` samples a frame, and reads no sample of it before writing it: a region whose last
    // writer wrote at that stride from the socket's offset keeps what it holds, since the writer
    // writes over the lanes it publishes and publishing clears the others; any other is cleared.
    // Inline: the task loop asks it for every output of every whole-block writer, and a writer's
    // own region almost always holds what it wrote at its stride.
    [[gnu::always_inline]] void clear_for_overwrite(rail::RailSocket s, std::uint64_t stride) {
        clear_for_overwrite(clear_tables(), s, stride);
    }
    [[gnu::always_inline]] void clear_for_overwrite(const ClearTables& t, rail::RailSocket s, std::uint64_t stride) {
        const SocketStorage& e = active_in(t, s);
        const RegionFill& r = t.regions[e.region];
        // The region holds the socket's own last block at this stride, the usual case block
        // after block: its records already say what the clear would write (`owns_region`), and
        // the flag record is not touched.
        if (owns_region(s, r, stride)) return;
        if (r.lanes != 0 && (r.at != e.offset || r.stride != stride)) return zero_entry(t, e);
        // Whichever socket wrote them, the region's lanes lie where this writer's do: those it
        // publishes it writes over, the rest publishing clears.
        SocketFlags& f = t.flags[e.flags];
        f.filled = static_cast<std::uint16_t>(r.lanes);
        // The socket's own last block, neither cleared nor written over since, left what its
        // publication named sounding, which `held` has kept; what any other socket left may lie
        // in any voice, unless it named every voice silent.
        if (r.writer != s.index) {
            f.held = r.lanes == 0 || holds_silence(r) ? stream::VoiceMask{0} : stream::ALL_VOICES;
            f.held_high = f.held;
        }
    }
    // A clear's socket with its region's and flag record's places, found once for as long as the
    // pool's tables stay as `layout` names them: the task loop finds its clears' sockets so after
    // each change and clears through them, instead of each clear finding its socket's records
    // again through the tables, block after block.
    // `stride` is the frame stride its writer writes at, for `owns_site` (0 for a site found to be
    // asked of its writer alone, `find_site`'s). Socket and stride are 32 bits, as the region
    // records them, and lie as the region's `writer` and `stride` do.
    struct ClearSite {
        RegionFill* region;
        SocketFlags* flags;
        std::uint32_t socket;
        std::uint32_t stride;
    };
    static_assert(offsetof(ClearSite, stride) == offsetof(ClearSite, socket) + sizeof(std::uint32_t),
                  "a site's socket and stride read as one word");
    // Changes with every maintenance that may move, add or reshape a socket, and is taken fresh
    // by a pool moved into another: no two pools' tables, nor one pool's before and after, are
    // known by the same one (never 0).
    std::uint64_t layout() const noexcept { return layout_.value(); }
    // Checks the socket as a clear does. A socket's index fits the region's 32-bit `writer`, as
    // its table's records do (`SocketStorage::flags`, `region`).
    [[gnu::always_inline]] static ClearSite clear_site(const ClearTables& t, rail::RailSocket s,
                                                       std::uint32_t stride = 0) {
        const SocketStorage& e = active_in(t, s);
        return {&t.regions[e.region], &t.flags[e.flags], static_cast<std::uint32_t>(s.index), stride};
    }
    // `owns_region` of the site's socket at the site's stride, its two compares one: the region's
    // `writer` and `stride` against the site's `socket` and `stride`, each pair read as a word.
    // The task loop asks it of nearly every clear of every block.
    [[gnu::always_inline]] static bool owns_site(const ClearSite& c) noexcept {
        std::uint64_t held = 0;
        std::uint64_t own = 0;
        std::memcpy(&held, reinterpret_cast<const char*>(c.region) + offsetof(RegionFill, writer), sizeof held);
        std::memcpy(&own, reinterpret_cast<const char*>(&c) + offsetof(ClearSite, socket), sizeof own);
        return held == own;
    }
    // `zero_socket` and `clear_for_overwrite` of a site found under the pool's current layout.
    [[gnu::always_inline]] void zero_site(const ClearSite& c) { zero_records(*c.region, *c.flags); }
    // The region's own test alone is inline: its clear is seldom needed (a few hundred of some
    // 200,000 on an imported song), and with the tables in the loop for it, the task loop had
    // moved them between registers and the stack around every step's clears.
    [[gnu::always_inline]] void clear_site_for_overwrite(const ClearSite& c, std::uint64_t stride) {
        if (owns_region(rail::RailSocket{c.socket}, *c.region, stride)) return;
        clear_site_taken(c, stride);
    }
    // For the socket's writer, before it writes: the repeat record of the block its memory still
    // holds when that is the socket's own last block, published at `stride` samples a frame and
    // neither cleared nor written over since (lanes past its count +0); else no record
    // (0xFFFF). A writer whose next block repeats the same rows need not store them again.
    std::uint16_t kept_repeats_from(rail::RailSocket s, std::uint64_t stride) const {
        // The writer asked for the block first (`write`), which checked the socket is active.
        const auto& e = entry(s);
        return kept_of(s, e, s_.flags[e.flags], stride);
    }
    // A socket as its writer found it, for `publish_written`, which then need not look it up
    // again. Without member initialisers, so that a kind's table of them for its outputs (a
    // Dispatcher has 48, a handful wired) is not filled before the wired ones are taken;
    // `Written{}` names no socket.
    struct Written {
        std::uint64_t socket;  // the socket's index
        const SocketStorage* entry;
    };
    // What a writer takes of a socket in one look-up: its block (`write`), `held`, when `KEPT`,
    // `kept_repeats_from` at `stride` (else no record), and the socket for its publication. The
    // loops ask it for every wired output once a block.
    struct Writing {
        float* samples = nullptr;
        std::size_t len = 0;
        stream::VoiceMask held = stream::ALL_VOICES;
        std::uint16_t kept_repeats_from = 0xFFFF;
        Written target{};
        stream::VoiceMask held_high = stream::ALL_VOICES;
    };
    template <bool KEPT>
    [[gnu::always_inline]] Writing write_block(rail::RailSocket s, std::uint64_t stride) {
        const auto& e = active_entry(s);
        const SocketFlags& f = s_.flags[e.flags];
        Writing w{s_.arena.data() + e.offset, e.lanes * frames(), f.held, 0xFFFF, Written{s.index, &e}, f.held_high};
        if constexpr (KEPT) w.kept_repeats_from = kept_of(s, e, f, stride);
        return w;
    }
    // `publish_socket_word` of the socket a `write_block` of this block named. The socket table
    // changes only in maintenance, never between a block's `write_block` and its publication, so
    // the entry found then is the socket's still.
    // Where the region still names the socket its writer at this stride and the flag record
    // already reads as this publication would leave it, the `live` word alone is stored, as
    // `publish_kept` stores it (its comment says why the other records then stand), with no
    // repeat record as well: an imported song's Pans and Headrooms over steady voices publish the
    // block before's records again block after block, and rewriting them whole cost more than the
    // test.
    // `ROWS_KEPT`: the writer stored nothing in the block since its last publication, so that
    // where the records stand, only a range promise other than the one standing is a change.
    template <bool ROWS_KEPT = false>
    [[gnu::always_inline]] void publish_written(Written t, std::uint32_t live_word, std::uint64_t stride,
                                                stream::VoiceMask sounding, std::uint16_t repeats_from,
                                                stream::VoiceMask sounding_high = stream::ALL_VOICES) {
        if (t.entry == nullptr) [[unlikely]]
            fail("a publication follows its socket's write_block");
        const SocketStorage& e = *t.entry;
        SocketFlags& f = s_.flags[e.flags];
        if (publication_stands(rail::RailSocket{t.socket}, e, f, live_word, stride, sounding, repeats_from,
                               sounding_high)) {
            // The records stand, but the writer wrote its rows again.
            store_standing_live<ROWS_KEPT>(f, live_word);
            return;
        }
        publish_entry(rail::RailSocket{t.socket}, e, live_word, stride, sounding, repeats_from, sounding_high);
    }
    // `publish_written` for a writer whose `write_block<true>` found the socket's memory holding
    // the socket's own last block (`kept_repeats_from` not 0xFFFF, as it answered): a publication
    // of as many lanes at that stride, with the voice mask and repeat record of the one before,
    // would write again every record just as it stands, so it stores the `live` word alone; any
    // other is the full publication. The records follow from the publication and the socket
    // alone, so what the writer wrote since does not change them.
    // The records it leans on hold while the region's record names the socket its writer: the
    // socket's last publication wrote them, a clear or another writer takes the region from it,
    // a clear for overwriting leaves `filled` at the region's lanes and `held` at the voice mask,
    // maintenance that moves or reshapes the socket takes the region from it too, and the records
    // that more sockets are made with keep no repeat record. So `filled` stands for the region's
    // lanes, `sounding` for `held` and the region's voices (and `sounding_high` for the held and
    // region's further word), and the stride, found at the region's, was checked when it was
    // published.
    // `ROWS_KEPT` as `publish_written` takes it.
    template <bool ROWS_KEPT = false>
    [[gnu::always_inline]] void publish_kept(Written t, std::uint16_t kept_repeats_from, std::uint32_t live_word,
                                             std::uint64_t stride, stream::VoiceMask sounding,
                                             std::uint16_t repeats_from,
                                             stream::VoiceMask sounding_high = stream::ALL_VOICES) {
        if (t.entry == nullptr) [[unlikely]]
            fail("a publication follows its socket's write_block");
        const SocketStorage& e = *t.entry;
        SocketFlags& f = s_.flags[e.flags];
        if (kept_repeats_from != 0xFFFF && kept_repeats_from == repeats_from &&
            records_stand(f, live_word, stride, sounding, sounding_high)) {
            // The records stand; the rows the writer kept it may have written over.
            store_standing_live<ROWS_KEPT>(f, live_word);
            return;
        }
        publish_entry(rail::RailSocket{t.socket}, e, live_word, stride, sounding, repeats_from, sounding_high);
    }
    // `publish_kept`'s test made before the block, in the one look-up of the socket: where the
    // socket's memory and records already stand as a publication of `live_word` at `stride`, with
    // these voice masks and repeat record, would leave them (so that `publish_kept` would store the
    // `live` word alone), its block and its flag record's `live` word, for `publish_standing`;
    // else none (`live` null), and the writer takes the socket as `write_block` does. A writer of
    // many outputs that keeps its whole block so tests each socket's records while they are at
    // hand, and publishes through the words without looking the sockets up again.
    struct Standing {
        float* samples = nullptr;
        std::atomic<std::uint64_t>* live = nullptr;
    };
    [[gnu::always_inline]] Standing standing_block(rail::RailSocket s, std::uint64_t stride, std::uint32_t live_word,
                                                   stream::VoiceMask sounding, std::uint16_t repeats_from,
                                                   stream::VoiceMask sounding_high) {
        const SocketStorage& e = active_entry(s);
        SocketFlags& f = s_.flags[e.flags];
        if (repeats_from != 0xFFFF &&
            publication_stands(s, e, f, live_word, stride, sounding, repeats_from, sounding_high))
            return Standing{s_.arena.data() + e.offset, &f.live};
        return Standing{};
    }
    // The publication of a block `standing_block` found standing, in this sub-block, of the
    // `live_word` it was asked with. The writer wrote nothing, so only a range promise other than
    // the one standing is a change.
    [[gnu::always_inline]] void publish_standing(Standing b, std::uint32_t live_word) const {
        // The record holds its `live` word first.
        store_standing_live<true>(*reinterpret_cast<SocketFlags*>(b.live), live_word);
    }
    // For a reader whose block of sub-block `since` was a fixed point: whether the socket was
    // published in this sub-block (after its writer's ready mark, which the reader waited for)
    // with nothing a reader takes of it changed after `since`. A socket not yet published in this
    // sub-block (one that its writer publishes later in it) answers false.
    [[gnu::always_inline]] bool stood_since(rail::RailSocket s, std::uint32_t since) const {
        return stood_since(flags_of(s), s_.sub_block, since);
    }
    // The same of a record `flag_record` found, in sub-block `now` (`sub_block`): a reader that
    // tests several records passes it, which each acquiring load would otherwise read again.
    [[gnu::always_inline]] static bool stood_since(const SocketFlags& f, std::uint32_t now, std::uint32_t since) {
        const std::uint64_t word = f.live.load(std::memory_order_acquire);
        return (word >> 32) == now && f.changed.load(std::memory_order_relaxed) <= since;
    }
    // An active socket's flag record, found once for as long as the pool's tables stay as
    // `layout` names them, for a reader that asks `stood_since` and `published_promises` of it
    // sub-block after sub-block (a fixed point's inputs); none where the socket is not active or
    // lies outside the table, which the look-ups by socket report.
    const SocketFlags* flag_record(rail::RailSocket s) const noexcept {
        const SocketStorage* e = active_or_none(s);
        return e ? &s_.flags[e->flags] : nullptr;
    }
    // `site` taken afresh for socket `s`: out of line, as it runs only where a cord or the tables
    // moved. An inactive socket, or one outside the table, gets a site without a flag record.
    void take_site(SocketSite& site, rail::RailSocket s) const;
    // The look at a site's socket in sub-block `now` (`sub_block`); the site has a flag record.
    [[gnu::always_inline]] static SiteRead read_site(const SocketSite& site, std::uint32_t now) {
        const std::uint64_t word = site.flags->live.load(std::memory_order_acquire);
        const auto l = static_cast<std::uint32_t>(word & kLiveCount);
        if ((word >> 32) != now || l < 1) return SiteRead{site.samples, 0, 0, 0xFFFF};
        return SiteRead{site.samples, l, site.lanes, site.flags->repeats_from.load(std::memory_order_relaxed)};
    }
    // What `read_published` answers of a record's `live` word in sub-block `now`, as that word
    // holds it: the live count with the range promises (`kLivePromises`) where the block of that
    // sub-block is published with a count, else 0.
    [[gnu::always_inline]] static std::uint32_t published_promises(const SocketFlags& f, std::uint32_t now) {
        const std::uint64_t word = f.live.load(std::memory_order_acquire);
        if ((word >> 32) != now || (word & kLiveCount) == 0) return 0;
        return static_cast<std::uint32_t>(word & kLivePromises);
    }
    // For a writer whose block of this sub-block would publish the socket again just as its block
    // of sub-block `last` did: the socket's `live` word where its memory still holds that block
    // (the region names the socket its writer, which any clear, other writer, move or reshape
    // undoes) and that block was its last publication; else none. `republish` then stores it for
    // this sub-block, every other record standing as it is.
    [[gnu::always_inline]] std::atomic<std::uint64_t>* standing_since(rail::RailSocket s, std::uint32_t last) {
        const SocketStorage& e = active_entry(s);
        return standing_since(
            ClearSite{&s_.regions[e.region], &s_.flags[e.flags], static_cast<std::uint32_t>(s.index), 0}, last);
    }
    // The same of a site `find_site` found.
    [[gnu::always_inline]] static std::atomic<std::uint64_t>* standing_since(const ClearSite& c, std::uint32_t last) {
        if (c.region->writer != c.socket) return nullptr;
        if ((c.flags->live.load(std::memory_order_relaxed) >> 32) != last) return nullptr;
        return &c.flags->live;
    }
    // `clear_site` of a socket that may be inactive or outside the table: none for those.
    std::optional<ClearSite> find_site(rail::RailSocket s) noexcept {
        const SocketStorage* e = active_or_none(s);
        if (!e) return std::nullopt;
        return ClearSite{&s_.regions[e->region], &s_.flags[e->flags], static_cast<std::uint32_t>(s.index), 0};
    }
    [[gnu::always_inline]] void republish(std::atomic<std::uint64_t>& live) const { republish_in(live, s_.sub_block); }
    // `republish` of the `live` word of each site `find_site` found, the sub-block read once.
    [[gnu::always_inline]] void republish(std::span<const ClearSite> sites) const {
        const std::uint32_t now = s_.sub_block;
        for (const ClearSite& c : sites) republish_in(c.flags->live, now);
    }
    // The sub-block `stood_since` compares with, for tests.
    std::uint32_t changed_at(rail::RailSocket s) const { return flags_of(s).changed.load(std::memory_order_relaxed); }
    // `write_block<true>`'s look-up with `standing_block`'s test made in it, for a writer that
    // learns its live count only after taking its sockets: the socket for `publish_kept`, the
    // record `kept_repeats_from` answers and the block's length; and where the records stand as
    // a publication at `stride` with these voice masks and repeat record would leave them, the
    // count apart, the flag record's `live` word for `publish_standing` (else null) with the
    // lanes the records name filled, which the count must fill alike (`fills`). A writer of many
    // outputs that keeps its whole block so publishes it through the words without a second
    // look at each socket's records. Without member initialisers, as `Written`.
    struct KeptTaking {
        Written target;
        std::size_t len;
        std::uint16_t kept_repeats_from;
        std::atomic<std::uint64_t>* live;
        std::uint64_t filled;
    };
    [[gnu::always_inline]] KeptTaking take_kept(rail::RailSocket s, std::uint64_t stride, stream::VoiceMask sounding,
                                                std::uint16_t repeats_from, stream::VoiceMask sounding_high) {
        const SocketStorage& e = active_entry(s);
        SocketFlags& f = s_.flags[e.flags];
        const std::uint16_t kept = kept_of(s, e, f, stride);
        const bool stands = kept != 0xFFFF && kept == repeats_from &&
                            f.sounding.load(std::memory_order_relaxed) == sounding &&
                            f.sounding_high.load(std::memory_order_relaxed) == sounding_high;
        return KeptTaking{Written{s.index, &e}, e.lanes * frames(), kept, stands ? &f.live : nullptr, f.filled};
    }
    // `take_kept` of every socket `wired` names of `sockets`, in one pass: for a writer of many
    // outputs whose whole block is kept. Socket `o` is asked with the voice mask
    // `sounding[o] | sounding_or`, and its further word `high_first` for socket 0, every voice
    // for the others, as such a writer publishes them. The tables are found once, and the records
    // are tested together rather than one socket at a time: a Dispatcher's 48 outputs had spent
    // more on the look-ups than on the tests. Each wired `o` gets its socket in `targets[o]`, the
    // record `kept_repeats_from` answers in `kept[o]` and its `live` word in `words[o]`; what
    // they are worth is the answer's: `kept` where every socket's memory holds its own last
    // block at `stride` and is at least `min_len` long (else the writer takes them as the loops
    // do), `stand` where besides every record stands as `take_kept` tests it and every socket
    // names the same lanes filled, `filled` (for `fills`).
    struct KeptSet {
        bool kept;
        bool stand;
        std::uint64_t filled;
    };
    template <std::size_t N>
    [[gnu::always_inline]] KeptSet take_kept_set(const std::array<std::optional<rail::RailSocket>, N>& sockets,
                                                 std::uint64_t wired, std::uint64_t stride, std::size_t min_len,
                                                 const std::array<stream::VoiceMask, N>& sounding,
                                                 stream::VoiceMask sounding_or, std::uint16_t repeats_from,
                                                 stream::VoiceMask high_first, std::array<Written, N>& targets,
                                                 std::array<std::uint16_t, N>& kept,
                                                 std::array<std::atomic<std::uint64_t>*, N>& words) {
        // No socket: nothing stands to be published through its word.
        if (wired == 0) return KeptSet{true, false, 0};
        const SocketStorage* const table = s_.sockets.data();
        const std::uint64_t count = sockets_;
        const RegionFill* const regions = s_.regions.data();
        SocketFlags* const flags = s_.flags.data();
        // The fewest lanes whose block holds `min_len` samples: a block is lanes times frames long.
        // Below 2^58, as a frame is 64 samples or more, so a shorter block's lanes fall short of it
        // by less than 2^63.
        const std::uint64_t min_lanes = min_len / frames_ + static_cast<std::uint64_t>(min_len % frames_ != 0);
        // Differences or-ed together: any bit set in `lost` gives the kept block up, in `moved`
        // the standing records.
        std::uint64_t lost = 0;
        std::uint64_t moved = 0;
        // Answers the lanes the socket's records name filled.
        const auto take = [&](std::size_t o, stream::VoiceMask high) __attribute__((always_inline)) {
            const rail::RailSocket s = *sockets[o];
            const SocketStorage& e = active_in(table, count, s);
            const RegionFill& r = regions[e.region];
            SocketFlags& f = flags[e.flags];
            const std::uint16_t from = f.repeats_from.load(std::memory_order_relaxed);
            // `kept_of` answers no record where the region is not the socket's at this stride. The
            // carry out of `from + 1` is set for no record (0xFFFF) alone, and the difference of the
            // lanes wraps past the top bit where the block is short.
            lost |= (r.writer ^ s.index) | (r.stride ^ stride) | ((std::uint64_t{from} + 1) >> 16) |
                    ((std::uint64_t{e.lanes} - min_lanes) >> 63);
            moved |= (std::uint64_t{from} ^ repeats_from) |
                     (f.sounding.load(std::memory_order_relaxed) ^ (sounding[o] | sounding_or)) |
                     (f.sounding_high.load(std::memory_order_relaxed) ^ high);
            targets[o] = Written{s.index, &e};
            kept[o] = from;
            words[o] = &f.live;
            return std::uint64_t{f.filled};
        };
        // The first socket apart, for its further word and the filled lanes the others must name.
        const auto first = static_cast<std::size_t>(std::countr_zero(wired));
        const std::uint64_t filled = take(first, first == 0 ? high_first : stream::ALL_VOICES);
        for (std::uint64_t left = wired & (wired - 1); left != 0; left &= left - 1)
            moved |= take(static_cast<std::size_t>(std::countr_zero(left)), stream::ALL_VOICES) ^ filled;
        return KeptSet{lost == 0, lost == 0 && moved == 0, filled};
    }
    // Whether a publication of `live_word` (its promised count) at `stride` fills as many lanes
    // as a socket's records name `filled`, as its records would have them stand.
    [[gnu::always_inline]] static bool fills(std::uint64_t filled, std::uint32_t live_word, std::uint64_t stride) {
        const std::uint64_t live = live_word & static_cast<std::uint32_t>(kLivePromises) & kLiveCount;
        return live != 0 && filled == std::min<std::uint64_t>(stride, live);
    }
    void mark_ready(rail::RailSocket s) {
        auto& ready = flags_of(s).ready;
        // Sequentially consistent, as is a parking reader's count-in: either the reader sees the
        // flag before it sleeps or this sees the reader. Only a reader of a headless render
        // parks, so a device's crew never reaches the system call.
        ready.store(s_.sub_block, std::memory_order_seq_cst);
        if (parked_.count.load(std::memory_order_seq_cst) != 0) wake_parked(ready);
    }
    template <class Probe>  // Probe() answers 0 (running), 1 (stopped) or 2 (failed)
    WaitOutcome wait_ready(rail::RailSocket s, Probe&& probe) const;
    bool is_ready(rail::RailSocket s) const {
        return flags_of(s).ready.load(std::memory_order_acquire) == s_.sub_block;
    }
    // Sleeps until the socket's block of this sub-block is ready or `slice` has passed (a spurious
    // return is possible too); answers whether it is ready. A system call: for the waits of a
    // headless render only, after their poll.
    bool park_until_ready(rail::RailSocket s, std::chrono::nanoseconds slice) const;
    void mixdown_stereo(rail::RailSocket output, std::span<float> out) const;
    std::uint64_t filled(rail::RailSocket s) const { return flags_of(s).filled; }
    const RegionFill& region_fill(rail::RailSocket s) const { return s_.regions[entry(s).region]; }
    // The number `reset` last advanced to; records stamped with another one read as cleared.
    std::uint32_t sub_block() const noexcept { return s_.sub_block; }

    // --- maintenance: allocates, never on the audio path ---
    void ensure_capacity(std::uint64_t count);
    void set_shape(rail::RailSocket s, stream::StreamShape shape);
    void compact();
    MemoryUsage memory_usage() const;
    std::uint64_t arena_len() const noexcept { return s_.arena.size(); }

private:
    // Whether a socket's records already read as a publication of `live_word` (its promised
    // count) at `stride` with these voice masks: then only its `live` word need be stored.
    [[gnu::always_inline]] static bool records_stand(const SocketFlags& f, std::uint32_t live_word,
                                                     std::uint64_t stride, stream::VoiceMask sounding,
                                                     stream::VoiceMask sounding_high) {
        return fills(f.filled, live_word, stride) && f.sounding.load(std::memory_order_relaxed) == sounding &&
               f.sounding_high.load(std::memory_order_relaxed) == sounding_high;
    }
    // Whether the socket's region and flag record already stand as a publication of `live_word`
    // at `stride` with these voice masks and repeat record would leave them: the region names the
    // socket its writer at that stride (so `publish_kept`'s comment holds) and the record agrees.
    [[gnu::always_inline]] bool publication_stands(rail::RailSocket s, const SocketStorage& e, const SocketFlags& f,
                                                   std::uint32_t live_word, std::uint64_t stride,
                                                   stream::VoiceMask sounding, std::uint16_t repeats_from,
                                                   stream::VoiceMask sounding_high) const {
        return owns_region(s, s_.regions[e.region], stride) &&
               f.repeats_from.load(std::memory_order_relaxed) == repeats_from &&
               records_stand(f, live_word, stride, sounding, sounding_high);
    }
    // The `live` word of a publication in this sub-block whose rows may have changed.
    [[gnu::always_inline]] void store_changed_live(SocketFlags& f, std::uint32_t live_word) const {
        f.changed.store(s_.sub_block, std::memory_order_relaxed);
        store_live(f.live, live_word);
    }
    // The `live` word of a publication in this sub-block whose records stand; of rows the writer
    // kept (`ROWS_KEPT`) only another range promise is a change.
    template <bool ROWS_KEPT>
    [[gnu::always_inline]] void store_standing_live(SocketFlags& f, std::uint32_t live_word) const {
        if constexpr (ROWS_KEPT) {
            const std::uint64_t word = live_word & static_cast<std::uint32_t>(kLivePromises);
            if ((f.live.load(std::memory_order_relaxed) & kLivePromises) != word)
                f.changed.store(s_.sub_block, std::memory_order_relaxed);
            store_live(f.live, live_word);
        } else {
            store_changed_live(f, live_word);
        }
    }
    // The entry of a socket that is active and within the table, else none: the sites a reader
    // keeps are found through it, and the look-ups by socket report the others.
    const SocketStorage* active_or_none(rail::RailSocket s) const noexcept {
        if (s.index >= sockets_ || !s_.sockets[s.index].active) return nullptr;
        return &s_.sockets[s.index];
    }
    // The `live` word of a publication in sub-block `now`.
    [[gnu::always_inline]] static void store_live_in(std::atomic<std::uint64_t>& live, std::uint32_t now,
                                                     std::uint64_t live_word) {
        live.store((std::uint64_t{now} << 32) | (live_word & kLivePromises), std::memory_order_release);
    }
    [[gnu::always_inline]] static void republish_in(std::atomic<std::uint64_t>& live, std::uint32_t now) {
        store_live_in(live, now, live.load(std::memory_order_relaxed));
    }
    // The `live` word of a publication in this sub-block.
    [[gnu::always_inline]] void store_live(std::atomic<std::uint64_t>& live, std::uint32_t live_word) const {
        store_live_in(live, s_.sub_block, live_word);
    }
    static constexpr const char* kIndexOutside = "a socket index lies within the pool's sockets";
    // Forced inline: the wide kinds' adaptors (the tracker's eight outputs) otherwise call them
    // out of line for every socket of every block.
    [[gnu::always_inline]] std::size_t index(rail::RailSocket s) const {
        if (s.index >= sockets_) [[unlikely]]
            fail(kIndexOutside);
        return static_cast<std::size_t>(s.index);
    }
    [[gnu::always_inline]] const SocketStorage& entry(rail::RailSocket s) const { return s_.sockets[index(s)]; }
    [[gnu::always_inline]] SocketFlags& flags_of(rail::RailSocket s) { return s_.flags[entry(s).flags]; }
    [[gnu::always_inline]] const SocketFlags& flags_of(rail::RailSocket s) const { return s_.flags[entry(s).flags]; }
    [[gnu::always_inline]] const SocketStorage& active_entry(rail::RailSocket s) const {
        return active_in(s_.sockets.data(), sockets_, s);
    }
    [[gnu::always_inline]] static const SocketStorage& active_in(const ClearTables& t, rail::RailSocket s) {
        return active_in(t.sockets, t.count, s);
    }
    [[gnu::always_inline]] static const SocketStorage& active_in(const SocketStorage* sockets, std::size_t count,
                                                                 rail::RailSocket s) {
        if (s.index >= count) [[unlikely]]
            fail(kIndexOutside);
        const SocketStorage& e = sockets[s.index];
        if (!e.active) [[unlikely]]
            fail(detail::kInactiveSocket);
        return e;
    }
    [[gnu::always_inline]] void zero_entry(const ClearTables& t, const SocketStorage& e) {
        zero_records(t.regions[e.region], t.flags[e.flags]);
    }
    [[gnu::always_inline]] void zero_records(RegionFill& r, SocketFlags& f) {
        // A region whose last block named every voice silent holds +0 throughout already (an
        // imported song's idle channels publish so block after block): its record alone changes.
        if (r.lanes != 0) {
            if (holds_silence(r)) {
                r.lanes = 0;
            } else {
                clear_region(r);
            }
        }
        r.writer = RegionFill::kNoWriter;
        // The whole region reads +0 now: nothing of any voice is left for the writer to overwrite.
        f.changed.store(s_.sub_block, std::memory_order_relaxed);
        f.filled = 0;
        f.held = 0;
        f.held_high = 0;
    }
    [[gnu::always_inline]] std::uint16_t kept_of(rail::RailSocket s, const SocketStorage& e, const SocketFlags& f,
                                                 std::uint64_t stride) const {
        if (!owns_region(s, s_.regions[e.region], stride)) return 0xFFFF;
        return f.repeats_from.load(std::memory_order_relaxed);
    }
    // Whether the region's memory is the socket's own last block, published at `stride`. A
    // region's record names a writer only as that writer's publication of a live count left it:
    // at the socket's offset, `lanes` its count (not 0) and the socket's `filled` the same. Every
    // other change of the region or of the socket's place (a clear, another writer, an empty
    // publication, a move or reshape, a compaction) takes the region from it, so the writer and
    // the stride alone tell it.
    [[gnu::always_inline]] static bool owns_region(rail::RailSocket s, const RegionFill& r, std::uint64_t stride) {
        return r.writer == s.index && r.stride == stride;
    }
    // At most a frame's lanes apart: a frame's published lanes lie within the block.
    static constexpr const char* kStrideOutside = "assertion failed: stride > 0 && N * stride <= size";
    // Whether a region's record leaves nothing to clear: every voice of its lanes published
    // silent. The lowest sounding voice lying past the lanes says it, found in the further word
    // only where the first names none (`countr_zero` of an empty mask is 64); a record of more
    // than 128 voices never does, as those from 128 up have no bit.
    [[gnu::always_inline]] static bool holds_silence(const RegionFill& r) {
        if (static_cast<std::uint64_t>(std::countr_zero(r.sounding)) * r.voice_lanes >= r.lanes) return true;
        return r.sounding == 0 &&
               (64 + static_cast<std::uint64_t>(std::countr_zero(r.sounding_high))) * r.voice_lanes >= r.lanes;
    }
    // Makes +0 what the region's record names and records the region all +0.
    void clear_region(RegionFill& r);
    // `clear_for_overwrite` of a site whose region another writer, a clear or another stride
    // took: out of line, as `clear_site_for_overwrite` says. Cold, so that the task loop's walk of
    // its sites falls through from one owned site to the next, the call laid out of the way.
    [[gnu::noinline, gnu::cold]] void clear_site_taken(const ClearSite& c, std::uint64_t stride);
    // A publication whose live count gave up lanes the memory holds: they are cleared down every
    // frame before the count is published. Out of line, so that the common publication keeps no
    // registers of the fill's across a call.
    [[gnu::noinline]] void publish_clearing(rail::RailSocket s, std::uint32_t published, std::uint64_t stride,
                                            stream::VoiceMask sounding, std::uint16_t repeats_from,
                                            stream::VoiceMask sounding_high);
    [[gnu::always_inline]] void publish_entry(rail::RailSocket s, const SocketStorage& e, std::uint32_t live_word,
                                              std::uint64_t stride, stream::VoiceMask sounding,
                                              std::uint16_t repeats_from, stream::VoiceMask sounding_high) {
        if (stride == 0 || stride > e.lanes) [[unlikely]]
            fail(kStrideOutside);
        const std::uint32_t published = live_word & static_cast<std::uint32_t>(kLivePromises);
        const std::uint64_t live = published & kLiveCount;
        if (live != 0 && std::min<std::uint64_t>(stride, s_.flags[e.flags].filled) > live) [[unlikely]]
            return publish_clearing(s, published, stride, sounding, repeats_from, sounding_high);
        record_published(s, e, published, stride, sounding, repeats_from, sounding_high);
    }
    // What publishing records once the block's memory is as the publication describes it.
    // `published` is the live count with the range promise beside it, as the `live` word holds
    // them.
    [[gnu::always_inline]] void record_published(rail::RailSocket s, const SocketStorage& e, std::uint32_t published,
                                                 std::uint64_t stride, stream::VoiceMask sounding,
                                                 std::uint16_t repeats_from, stream::VoiceMask sounding_high) {
        SocketFlags& f = s_.flags[e.flags];
        const auto live = static_cast<std::uint16_t>(published & kLiveCount);
        if (live != 0) {
            f.filled = static_cast<std::uint16_t>(std::min<std::uint64_t>(stride, live));
            // A writer writes only the lanes it publishes; with none published it wrote nothing,
            // and the region keeps the record it had. The writers that name silent voices count a
            // voice as one frame of channels, which is the socket's voice only without unison
            // copies.
            const bool plain_voices = e.shape.unison <= 1;
            s_.regions[e.region] =
                RegionFill{.at = e.offset,
                           .writer = static_cast<std::uint32_t>(s.index),
                           .stride = static_cast<std::uint32_t>(stride),
                           .lanes = f.filled,
                           .voice_lanes = static_cast<std::uint32_t>(plain_voices ? e.shape.lanes_per_voice() : 1),
                           .sounding = plain_voices ? sounding : stream::ALL_VOICES,
                           .sounding_high = plain_voices ? sounding_high : stream::ALL_VOICES};
            // Lanes past the live count are +0 now; a silent voice within it is +0 by the promise.
            f.held = sounding;
            f.held_high = sounding_high;
        } else if (RegionFill& r = s_.regions[e.region]; r.writer == s.index) {
            // The memory keeps a block this publication does not describe: the flags' repeat
            // record is the empty block's from here on, so the region no longer holds the
            // socket's own.
            r.writer = RegionFill::kNoWriter;
        }
        f.sounding.store(sounding, std::memory_order_relaxed);
        f.sounding_high.store(sounding_high, std::memory_order_relaxed);
        f.repeats_from.store(repeats_from, std::memory_order_relaxed);
        f.changed.store(s_.sub_block, std::memory_order_relaxed);
        f.live.store((std::uint64_t{s_.sub_block} << 32) | (live == 0 ? 0 : published), std::memory_order_release);
    }
    // The failure of a check on the audio path, out of line: the message is built only here, so
    // the inline accessors and the block routines around them carry a call and no string.
    [[noreturn, gnu::cold, gnu::noinline]] static void fail(
        const char* message, std::source_location where = std::source_location::current());
    static void spin_hint() noexcept;
    static void wake_parked(const std::atomic<std::uint32_t>& ready) noexcept;

    // How many readers sleep on a ready flag now, on a line of its own: every block's writer reads
    // it. A pool moved or copied has no sleepers.
    struct alignas(kCacheLine) Parked {
        mutable std::atomic<std::uint32_t> count{0};
        Parked() = default;
        Parked(const Parked&) noexcept {}
        Parked& operator=(const Parked&) noexcept { return *this; }
    };

    BufferStorage s_;
    // The socket table's length, kept beside it: every look-up checks its index against it, and
    // the vector works it out from its two ends and the entry's size.
    std::uint64_t sockets_ = 0;
    // The preset's frame count, kept beside it for the same reason: every block of every writer
    // sizes its sockets' blocks by it.
    std::uint64_t frames_ = samples(SubBlockPreset::Samples64);
    Parked parked_;
    LayoutStamp layout_;
};

template <class Probe>
WaitOutcome BufferPool::wait_ready(rail::RailSocket s, Probe&& probe) const {
    const auto& flag = flags_of(s).ready;
    const std::uint32_t current = s_.sub_block;
    for (;;) {
        if (flag.load(std::memory_order_acquire) == current) return WaitOutcome::Ready;
        switch (probe()) {
            case 1: return WaitOutcome::Stopped;
            case 2: return WaitOutcome::Failed;
            default: break;
        }
        spin_hint();
    }
}

}  // namespace vantel_dsp::buffer

// Saved by variant name in the engine section of the settings file.
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::buffer::SubBlockPreset> {
    static constexpr std::string_view name = "SubBlockPreset";
    static constexpr std::array<std::string_view, 3> variants{"Samples64", "Samples128", "Samples256"};
};
