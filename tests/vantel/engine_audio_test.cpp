// The engine played through the real audio runtime with SDL's `dummy` and `disk` drivers.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio_fakes.hpp"
#include "engine_patch.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/engine/engine.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;

struct Played {
    std::unique_ptr<Engine> engine;
    EngineReqSender requests;
    EngineUi ui;
};

Played engine_with_patch(std::size_t workers) {
    auto [tx, rx] = engine_req_queue();
    EngineSettings settings;
    settings.threads = count::WorkerCount::of(static_cast<std::uint32_t>(workers));
    settings.buffer_frames = engine::BufferFrames::N512;
    auto [engine, ui] = Engine::create(std::move(rx), settings);
    const Patch p = sine_patch();
    EXPECT_TRUE(tx.send(EngineReq{EngineReq::Assign{sine_assignment(p, workers, p.modules, 1)}}).ok());
    return Played{std::move(engine), std::move(tx), std::move(ui)};
}

// The same engine rendered headless at `rate`, in callbacks of 512 frames.
std::vector<float> headless(std::size_t frames, float rate) {
    Played p = engine_with_patch(1);
    p.engine->set_sample_rate(rate);
    std::vector<float> out;
    std::vector<float> block(2 * 256);
    while (out.size() < 2 * frames) {
        p.engine->begin_callback(std::chrono::steady_clock::now(), 0);
        for (std::size_t done = 0; done < 512;) {
            EXPECT_FALSE(p.engine->handle_requests());
            EXPECT_FALSE(p.engine->process(512 - done <= p.engine->next_sub_block_samples()));
            const std::size_t n = p.engine->sub_block_samples();
            p.engine->fill_output(block, n);
            p.engine->account_output(0, n);
            out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * n));
            done += n;
        }
        p.engine->end_callback(512);
    }
    return out;
}

// The runtime's own shutdown deadline ends the program should a step hang.
void stop(audio::AudioOwner& owner) {
    owner.request_stop();
    while (!owner.is_finished()) {
        owner.poll();
        std::this_thread::sleep_for(1ms);
    }
}

// The samples in the raw file the disk driver writes, once more than `frames` stereo frames
// follow the silence the device may have played before the first callback reached the engine.
// What the disk driver has written once more than `frames` frames follow its leading silence.
// Gives up with what it has when the file outgrows `kSilenceCap` or a minute passes: the driver
// writes without pause, so an engine that never sounds would otherwise fill the disk while the
// test waits forever.
constexpr std::uintmax_t kSilenceCap = std::uintmax_t{64} << 20;
std::vector<float> sounding(const std::filesystem::path& file, std::size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        const bool give_up = (!error && size > kSilenceCap) || std::chrono::steady_clock::now() > deadline;
        // Only the bytes there when the size was taken: the driver keeps appending, and a read to
        // the end of the file could chase it for ever.
        std::vector<char> bytes(error ? 0 : static_cast<std::size_t>(size));
        {
            std::ifstream in(file, std::ios::binary);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        std::vector<float> written(bytes.size() / sizeof(float), 0.0f);
        // The driver may not have written anything yet: an empty vector's data() may be null.
        if (!written.empty()) std::memcpy(written.data(), bytes.data(), written.size() * sizeof(float));
        std::size_t start = 0;
        while (start < written.size() && written[start] == 0.0f) ++start;
        if ((written.size() - start) / 2 > frames || give_up) return written;
        std::this_thread::sleep_for(10ms);
    }
}

TEST(EngineAudio, PlaysThroughSdlsDummyDriverWithoutAFailedRun) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (std::size_t workers : {1u, 3u}) {
        Played p = engine_with_patch(workers);
        auto run = p.engine->run_state();
        auto inbox = vantel_test::audio::UiInbox::make();
        audio::AudioOwner owner =
            audio::AudioOwner::start(std::move(p.engine), engine::BufferFrames::N512, inbox.sink());
        auto first = inbox.next();
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(std::holds_alternative<audio::runtime::AudioOutcome::Resumed>(first->value));
        // Reports keep coming while it plays.
        for (std::size_t reports = 0; reports <= 100;) {
            if (p.ui.reports.pop()) {
                ++reports;
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        owner.poll();
        EXPECT_FALSE(owner.is_finished());
        stop(owner);
        EXPECT_FALSE(inbox.next(10ms).has_value()) << "no failure was reported";
    }
}

TEST(EngineAudio, SdlsDiskDriverWritesTheHeadlessSamples) {
    const auto file =
        std::filesystem::temp_directory_path() / ("vantel-engine-disk-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        Played p = engine_with_patch(2);
        auto inbox = vantel_test::audio::UiInbox::make();
        audio::AudioOwner owner =
            audio::AudioOwner::start(std::move(p.engine), engine::BufferFrames::N512, inbox.sink());
        auto first = inbox.next();
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(std::holds_alternative<audio::runtime::AudioOutcome::Resumed>(first->value));
        (void)sounding(file, 4096);
        stop(owner);
    }
    ::unsetenv("SDL_DISKAUDIOFILE");
    const std::vector<float> written = sounding(file, 4096);
    std::filesystem::remove(file);
    // The device may have played silence before the first callback reached the engine, and
    // after the stop ended the run (a whole buffer of it when the stop falls between callbacks).
    std::size_t start = 0;
    while (start < written.size() && written[start] == 0.0f) ++start;
    std::size_t end = written.size();
    while (end > start && written[end - 1] == 0.0f) --end;
    const std::size_t frames = (end - start) / 2;
    ASSERT_GT(frames, 4096u) << "the device wrote " << written.size() / 2 << " frames, nearly all silent";
    const std::vector<float> reference = headless(frames, 48000.0f);
    std::size_t lead = 0;
    while (reference[lead] == 0.0f) ++lead;
    for (std::size_t i = 0; i + lead < 2 * frames && start + i < end; ++i)
        // The device is limited to full scale; the headless engine's own output is not.
        ASSERT_EQ(written[start + i], std::clamp(reference[lead + i], -1.0f, 1.0f)) << "sample " << i;
}

}  // namespace
}  // namespace vantel::engine::testing
