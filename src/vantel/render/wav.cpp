#include "vantel/render/wav.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "vantel/render/render.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::render::wav {

using vantel_core::err;

static_assert(std::endian::native == std::endian::little,
              "samples are written in memory order, which must be little-endian");

namespace {

constexpr std::uint32_t bytes_per_frame = channels * sizeof(float);

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string system_error() { return std::strerror(errno); }

}  // namespace

std::array<std::uint8_t, header_size> header(std::uint64_t frames) {
    VANTEL_ASSERT(frames <= max_wav_frames, "a WAV header describes at most the frames its size fields can hold");
    auto data_bytes = static_cast<std::uint32_t>(frames * bytes_per_frame);
    std::array<std::uint8_t, header_size> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], static_cast<std::uint32_t>(header_size - 8) + data_bytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 40);
    put16(&h[20], 0xFFFE);
    put16(&h[22], channels);
    put32(&h[24], sample_rate);
    put32(&h[28], sample_rate * bytes_per_frame);
    put16(&h[32], bytes_per_frame);
    put16(&h[34], 32);
    put16(&h[36], 22);
    put16(&h[38], 32);
    put32(&h[40], 3);  // front left, front right
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 00000003-0000-0010-8000-00AA00389B71, in GUID byte order.
    static constexpr std::uint8_t ieee_float[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(&h[44], ieee_float, 16);
    std::memcpy(&h[60], "data", 4);
    put32(&h[64], data_bytes);
    return h;
}

namespace {

// The pages of a fresh buffer fault in one by one at their first touch, a few microseconds
// each here: the writer's thread has the kernel put in both buffers' pages as it starts, beside
// the render, rather than the render paying for them as it fills. Only whole pages are asked
// for, and a kernel without the request leaves them to their first touch.
void populate(char* at, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(at) + bytes) / page * page;
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

// The thread that writes: it owns the buffer it writes while the render fills the other one.
struct Writer::Disk {
    int fd = -1;
    std::unique_ptr<char[]> spare = std::make_unique_for_overwrite<char[]>(buffer_bytes);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t pending = 0;  // bytes of `spare` still to write
    bool stopping = false;
    int error = 0;  // the errno of the first write that failed
    std::thread thread;

    explicit Disk(int file) : fd(file) {}
    ~Disk() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
        if (fd >= 0) ::close(fd);
    }

    // `first` and `second`: the two buffers as they stood when the thread was started, and how
    // much of each the render will fill.
    void run(char* first, std::size_t first_bytes, char* second, std::size_t second_bytes) {
        populate(first, first_bytes);
        populate(second, second_bytes);
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending > 0 || stopping; });
            if (pending == 0) return;
            const char* at = spare.get();
            std::size_t left = pending;
            lock.unlock();
            int failed = 0;
            while (left > 0 && failed == 0) {
                const ssize_t n = ::write(fd, at, left);
                if (n < 0 && errno != EINTR) failed = errno;
                if (n > 0) {
                    at += n;
                    left -= static_cast<std::size_t>(n);
                }
            }
            lock.lock();
            if (error == 0) error = failed;
            pending = 0;
            changed.notify_all();
        }
    }

    // Waits until the spare buffer is written; the first failure so far, or 0.
    int idle() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return pending == 0; });
        return error;
    }
};

Writer::Writer(std::unique_ptr<Disk> disk)
    : filling_(std::make_unique_for_overwrite<char[]>(buffer_bytes)), disk_(std::move(disk)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer::~Writer() = default;

vantel_core::Result<Writer> Writer::create(const std::filesystem::path& path, std::uint64_t frames,
                                           std::optional<unsigned> permissions) {
    // A new file only: the temporary of a render never replaces anything.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return err(system_error());
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0) {
        std::string why = system_error();
        ::close(fd);
        ::unlink(path.c_str());
        return err(std::move(why));
    }
    Writer writer(std::make_unique<Disk>(fd));
    try {
        Disk* d = writer.disk_.get();
        // The header and the samples fill the first buffer, then the second, then the first again.
        const std::uint64_t bytes = header_size + std::min<std::uint64_t>(frames, max_wav_frames) * bytes_per_frame;
        const std::size_t first_bytes = std::min<std::uint64_t>(bytes, buffer_bytes);
        const std::size_t second_bytes = std::min<std::uint64_t>(bytes - first_bytes, buffer_bytes);
        d->thread = vantel_core::spawn_named(
            "Render writer", [d, first = writer.filling_.get(), first_bytes, second = d->spare.get(), second_bytes] {
                d->run(first, first_bytes, second, second_bytes);
            });
    } catch (const std::system_error& e) {
        return err(std::string(e.what()));
    }
    auto h = header(0);
    std::memcpy(writer.filling_.get(), h.data(), h.size());
    writer.filled_ = h.size();
    return writer;
}

vantel_core::Status<> Writer::hand_over() {
    if (int failed = disk_->idle(); failed != 0) return err(std::string(std::strerror(failed)));
    {
        std::lock_guard lock(disk_->mutex);
        std::swap(filling_, disk_->spare);
        disk_->pending = filled_;
    }
    disk_->changed.notify_all();
    filled_ = 0;
    return vantel_core::ok();
}

vantel_core::Status<> Writer::write(std::span<const float> samples) {
    VANTEL_ASSERT(disk_ != nullptr, "samples are written only to an open file");
    if ((samples_ + samples.size()) / channels > max_wav_frames)
        return err("the render is longer than a WAV file can hold");
    const auto* from = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size_bytes();
    while (left > 0) {
        const std::size_t n = std::min(left, buffer_bytes - filled_);
        std::memcpy(filling_.get() + filled_, from, n);
        filled_ += n;
        from += n;
        left -= n;
        if (filled_ == buffer_bytes)
            if (auto handed = hand_over(); !handed) return handed;
    }
    samples_ += samples.size();
    return vantel_core::ok();
}

vantel_core::Status<> Writer::finish() {
    VANTEL_ASSERT(disk_ != nullptr, "a file is finished once");
    if (filled_ > 0)
        if (auto handed = hand_over(); !handed) return handed;
    if (int failed = disk_->idle(); failed != 0) return err(std::string(std::strerror(failed)));
    auto h = header(samples_ / channels);
    const int fd = std::exchange(disk_->fd, -1);
    disk_.reset();  // the thread ends; the file stays open
    int failed = 0;
    if (::pwrite(fd, &h[4], 4, 4) != 4 || ::pwrite(fd, &h[64], 4, 64) != 4) failed = errno;
    // No fsync: a render can be made again from its patch at any time, and syncing 5 MB took
    // longer than rendering a short song. The rename still puts only a whole file in place.
    if (::close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) return err(std::string(std::strerror(failed)));
    return vantel_core::ok();
}

}  // namespace vantel::render::wav
