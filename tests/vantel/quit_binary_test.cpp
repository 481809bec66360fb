// What a run that plays and then quits leaves on disk, on the real binary: opening and quitting
// rewrites nothing, an import never replaces the named project, and a quit's save killed at any
// point leaves a whole project whose every sample file exists, with the user's own files in the
// samples folder untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "small_song.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"
#include "vantel_dsp/sample/storage.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = vantel_dsp::sample::registry;
namespace codec = vantel_dsp::sample::codec;
using namespace vantel_test;

const std::vector<std::string> kDummyAudio{"SDL_AUDIODRIVER=dummy"};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string wav_of(const vantel_dsp::sample::data::SampleData& d) {
    const auto bytes = codec::encode_wav(d);
    return {bytes.begin(), bytes.end()};
}

std::string sampler_state(const std::string& file) {
    auto m = vantel_dsp::modules::Module::create(K::Sampler, M(0));
    m.set_param(vantel_core::param::ParamId{2}, vantel_core::param::ParamValue::Str{file});
    return m.dump();
}

// The files a user keeps in a samples folder, shaped like the program's own.
const char* const kUsersFiles[] = {"vocals_20240115.wav", "take_00000001.wav", "drums_12345678.ogg"};

// A song saved at `project` with `count` samplers, each playing its own unpacked sample.
void save_song_with_samples(const fs::path& project, int count) {
    const fs::path samples = vantel::project::samples_dir(vantel::project::data_dir(project));
    std::vector<ModSpec> modules;
    std::vector<CordSpec> cords;
    std::vector<reg::SampleEntry> entries;
    for (int i = 1; i <= count; ++i) {
        modules.push_back({static_cast<std::uint64_t>(i), K::Sampler, 8 * i, 0});
        cords.push_back({static_cast<std::uint64_t>(i), 0, 100, 0});
        const auto tone = sample_fixtures::tone(2000 + 100 * i, 1);
        const std::string name = "tone_" + std::to_string(i) + "_0000000" + std::to_string(i) + ".wav";
        spit(samples / name, wav_of(tone));
        reg::SampleEntry e =
            reg::SampleEntry::from_sample(reg::EntryId{static_cast<std::uint64_t>(i)},
                                          reg::hash_sample_data(tone.samples), "tone " + std::to_string(i), tone);
        e.storage = reg::SampleStorage{
            reg::SampleStorage::External{reg::SampleCodec{reg::SampleCodec::RawWav{}}, "samples/" + name}};
        e.consumers = {M(static_cast<std::uint64_t>(i))};
        entries.push_back(e);
    }
    modules.push_back({100, K::Out, 0, 8});
    Project p = project_of(modules, cords);
    p.sample_entries = entries;
    ASSERT_TRUE(vantel::saved::save_to_file(p, project));
    for (const char* name : kUsersFiles) spit(samples / name, std::string("the user's ") + name);
}

// The project at `file` reads, every sample file it names is there and decodes, and (with
// `users_files`) the user's own files in its samples folder are as they were.
void expect_whole(const fs::path& file, bool users_files = true) {
    auto project = vantel::saved::load_from_file<Project>(file);
    ASSERT_TRUE(project) << file << ":\n" << slurp(file);
    for (const reg::SampleEntry& e : project->sample_entries) {
        auto loaded = vantel_dsp::sample::storage::load_entry(e, vantel::project::data_dir(file), {});
        EXPECT_TRUE(loaded.ok()) << e.name << ": " << loaded.error().message;
    }
    const fs::path samples = vantel::project::samples_dir(vantel::project::data_dir(file));
    if (!users_files) return;
    for (const char* name : kUsersFiles) EXPECT_EQ(slurp(samples / name), std::string("the user's ") + name);
}

}  // namespace

TEST(QuitBinary, OpeningAndQuittingRewritesNothing) {
    const fs::path folder = fresh_folder("quit-unedited");
    spit(folder / "snare.wav", wav_of(sample_fixtures::tone(3000, 1)));
    ASSERT_TRUE(vantel::saved::save_to_file(
        project_of({{1, K::Sampler, 0, 0, sampler_state((folder / "snare.wav").string())}, {2, K::Out, 8}},
                   {{1, 0, 2, 0}}),
        folder / "p.vntl"));
    const std::string before = slurp(folder / "p.vntl");
    Running vantel({"--app-dir", "app", "p.vntl"}, folder, kDummyAudio);
    ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
    // Time for the sampler's file to arrive, which used to mark the document unsaved.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const vantel_test::Run run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(slurp(folder / "p.vntl"), before);
    EXPECT_FALSE(fs::exists(folder / "p")) << "no samples folder is made for a project nobody edited";
}

TEST(QuitBinary, AnImportOverANamedProjectLeavesItsFile) {
    const fs::path folder = fresh_folder("quit-import-named");
    spit(folder / "crystals.mod", small_song());
    save_song_with_samples(folder / "precious.vntl", 3);
    const std::string before = slurp(folder / "precious.vntl");
    Running vantel({"--app-dir", "app", "--import", "crystals.mod", "precious.vntl"}, folder, kDummyAudio);
    ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
    const vantel_test::Run run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(slurp(folder / "precious.vntl"), before);
    expect_whole(folder / "precious.vntl");
    // The song went into the untitled document, which saves to the app folder's project.
    expect_whole(folder / "app" / "vantel-project.vntl", false);
    auto song = vantel::saved::load_from_file<Project>(folder / "app" / "vantel-project.vntl");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->sample_entries.size(), 1u);
}

// An import over the last run's song, quit, and the save killed at many points: the project file
// is the old one or the new one, whole, and every sample it names is there. Then a run that
// finishes its save leaves no temporary behind.
TEST(QuitBinary, AQuitsSaveKilledAnywhereLeavesAWholeProjectAndItsSamples) {
    for (int delay_ms : {0, 1, 2, 3, 5, 8, 12, 20, 30, 50}) {
        SCOPED_TRACE(delay_ms);
        const fs::path folder = fresh_folder("quit-killed-" + std::to_string(delay_ms));
        spit(folder / "song.mod", small_song());
        save_song_with_samples(folder / "app" / "vantel-project.vntl", 4);
        Running vantel({"--app-dir", "app", "--import", "song.mod"}, folder, kDummyAudio);
        ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
        vantel.signal(SIGTERM);
        ASSERT_TRUE(vantel.read_until("Stopping"));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        (void)vantel.stop(SIGKILL);
        expect_whole(folder / "app" / "vantel-project.vntl");
        if (delay_ms != 0) continue;

        Running again({"--app-dir", "app", "--import", "song.mod"}, folder, kDummyAudio);
        ASSERT_TRUE(again.read_until("Audio playback resumed"));
        const vantel_test::Run run = again.stop(SIGTERM);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        expect_whole(folder / "app" / "vantel-project.vntl");
        for (const auto& f : fs::recursive_directory_iterator(folder / "app"))
            EXPECT_NE(f.path().extension(), ".tmp") << f.path();
    }
}

// Two runs on one app folder, both importing, both told to quit at once: only the first saves,
// the second says whose the folder is, and the project names only samples that are there.
TEST(QuitBinary, ASecondRunOnTheAppFolderLeavesItsFilesAlone) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const fs::path folder = fresh_folder("quit-two-runs-" + std::to_string(round));
        spit(folder / "one.mod", small_song());
        spit(folder / "two.mod", small_song(true));
        save_song_with_samples(folder / "app" / "vantel-project.vntl", 4);
        Running first({"--app-dir", "app", "--import", "one.mod"}, folder, kDummyAudio);
        ASSERT_TRUE(first.read_until("Audio playback resumed"));
        Running second({"--app-dir", "app", "--import", "two.mod"}, folder, kDummyAudio);
        ASSERT_TRUE(second.read_until("Another Vantel is using app; its files are left alone"));
        ASSERT_TRUE(second.read_until("Audio playback resumed"));
        first.signal(SIGTERM);
        second.signal(SIGTERM);
        const vantel_test::Run one = first.stop(SIGTERM), two = second.stop(SIGTERM);
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, 0) << two.err;
        EXPECT_NE(two.out.find("the changes of this run are not saved"), std::string::npos) << two.out;
        expect_whole(folder / "app" / "vantel-project.vntl");
        // The first run's song: its one sample.
        auto saved = vantel::saved::load_from_file<Project>(folder / "app" / "vantel-project.vntl");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->sample_entries.size(), 1u);
    }
}
