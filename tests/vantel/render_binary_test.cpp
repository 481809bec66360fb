// The headless render as a user meets it, on the real binary: every kind renders, a render that
// is interrupted or cannot be written leaves the earlier file as it was, and files that are not
// what they claim to be (a FIFO, a device, the project itself as the target) are refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel_test;
namespace kinds = vantel_dsp::modules;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The samples of a rendered file, after its 68-byte header.
std::vector<float> samples_of(const fs::path& wav) {
    const std::string bytes = slurp(wav);
    std::vector<float> out;
    if (bytes.size() < 68) return out;
    out.resize((bytes.size() - 68) / sizeof(float));
    std::memcpy(out.data(), bytes.data() + 68, out.size() * sizeof(float));
    return out;
}

std::size_t non_finite(const std::vector<float>& samples) {
    std::size_t n = 0;
    for (float s : samples) n += std::isfinite(s) ? 0 : 1;
    return n;
}

// Temporaries the program left in `folder`.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
    return out;
}

struct Rendered {
    std::string what;
    Run run;
    std::vector<float> samples;
};

// Renders each project through the program's own start-up, a few at a time.
std::vector<Rendered> render_all(const std::string& suite,
                                 const std::vector<std::pair<std::string, Project>>& projects) {
    std::vector<Rendered> out(projects.size());
    constexpr std::size_t at_once = 6;
    for (std::size_t first = 0; first < projects.size(); first += at_once) {
        std::vector<Started> started;
        for (std::size_t i = first; i < std::min(projects.size(), first + at_once); ++i) {
            const fs::path folder = fresh_folder(suite + "-" + std::to_string(i));
            vantel::saved::save_to_file(projects[i].second, folder / "p.vntl");
            started.push_back(start_vantel({"--app-dir", "app", "--render", "out.wav:0.1", "p.vntl"}, folder));
        }
        for (std::size_t k = 0; k < started.size(); ++k) {
            const std::size_t i = first + k;
            out[i].what = projects[i].first;
            out[i].run = finish_vantel(started[k]);
            out[i].samples = samples_of(started[k].folder / "out.wav");
        }
    }
    return out;
}

std::vector<K> every_kind() {
    std::vector<K> out;
    for (std::size_t i = 0; i < kinds::kModuleKindCount; ++i) out.push_back(static_cast<K>(i));
    return out;
}

TEST(RenderBinary, EveryKindRendersAloneIntoOutAndAllInOneChain) {
    constexpr std::uint64_t out_id = 1000;
    std::vector<std::pair<std::string, Project>> projects;
    for (K kind : every_kind()) {
        std::vector<CordSpec> cords;
        std::vector<ModSpec> mods;
        if (kind != K::Out) {
            mods.push_back({1, kind});
            if (kinds::output_count(kind) > 0) cords.push_back({1, 0, out_id, 0});
        }
        mods.push_back({out_id, K::Out});
        projects.emplace_back(std::string(kinds::as_ref(kind)), project_of(mods, cords));
    }
    // One chain through every kind, each feeding the next where both have the ports.
    std::vector<ModSpec> mods;
    std::vector<CordSpec> cords;
    std::optional<std::uint64_t> feeding;
    std::uint64_t id = 1;
    for (K kind : every_kind()) {
        if (kind == K::Out) continue;
        mods.push_back({id, kind});
        if (feeding && kinds::input_count(kind) > 0) cords.push_back({*feeding, 0, id, 0});
        if (kinds::output_count(kind) > 0) feeding = id;
        ++id;
    }
    mods.push_back({out_id, K::Out});
    cords.push_back({*feeding, 0, out_id, 0});
    projects.emplace_back("the chain of every kind", project_of(mods, cords));

    for (const Rendered& r : render_all("kind", projects)) {
        EXPECT_EQ(r.run.status, 0) << r.what << ": " << r.run.err << r.run.out;
        EXPECT_EQ(r.samples.size(), 2u * 4410u) << r.what;
        EXPECT_EQ(non_finite(r.samples), 0u) << r.what;
    }
}

// Hostile projects, one small file each under tests/vantel/hostile/, with what the program must
// answer: exit status, a line on the error stream or in the log, and finite samples whenever a
// file is written.
TEST(RenderBinary, HostileProjectsRenderFiniteSamplesOrFailWithASentence) {
    struct Case {
        const char* file;
        int status;
        const char* says;  // on the error stream (status 2) or in the log (status 0)
    };
    const Case cases[] = {
        {"nan-phasor-freq.vntl", 0, "Phasor #1: freq was not a number; it is 261.626"},
        {"nan-attn-amp.vntl", 0, "Attn #2: amp was not a number; it is "},
        {"nan-value.vntl", 0, "Value #1: value was not a number; it is 0.5"},
        {"infinite-lpf-cutoff.vntl", 0, "Rendered"},
        {"nan-everywhere.vntl", 0, "was not a number"},
        {"duplicate-ids.vntl", 2, "is not a project this build can read"},
        {"broken-text.vntl", 2, "is not a project this build can read"},
        {"too-deep.vntl", 2, "is not a project this build can read"},
        {"unknown-kind.vntl", 2, "is not a project this build can read"},
        {"cord-to-nowhere.vntl", 0, "Rendered"},
        {"nan-cord-gain.vntl", 0, "Rendered"},
        {"empty-file.vntl", 2, "is not a project this build can read"},
        {"not-utf8.vntl", 2, "not-utf8.vntl: it is not UTF-8 text"},
        {"bad-zoom-and-view.vntl", 0,
         "bad-zoom-and-view.vntl, scale is -1.0, outside the zooms from 0.25 to 16.0; using 0.25\n"},
        {"bad-zoom-and-view.vntl", 0,
         "bad-zoom-and-view.vntl, view is (NaN, 2.0), not a point on the canvas; the view centres on the patch\n"},
    };
    const fs::path fixtures = fs::path(VANTEL_SOURCE_DIR) / "tests/vantel/hostile";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path folder = fresh_folder(std::string("hostile-") + c.file);
        fs::copy_file(fixtures / c.file, folder / c.file);
        auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.05", c.file}, folder);
        EXPECT_EQ(run.status, c.status) << run.err << run.out;
        const std::string& told = c.status == 0 ? run.out : run.err;
        EXPECT_NE(told.find(c.says), std::string::npos) << run.err << run.out;
        if (c.status == 0) {
            auto samples = samples_of(folder / "out.wav");
            EXPECT_EQ(samples.size(), 2u * 2205u);
            EXPECT_EQ(non_finite(samples), 0u);
        } else {
            EXPECT_FALSE(fs::exists(folder / "out.wav"));
        }
    }
}

// An earlier render that must survive what follows.
const std::string earlier = "the earlier render";

TEST(RenderBinary, AnInterruptedRenderKeepsTheEarlierFileAndRemovesItsTemporary) {
    const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (auto [signal, status] : signals) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path folder = fresh_folder("interrupt-" + std::to_string(signal));
        spit(folder / "out.wav", earlier);
        // Long enough never to finish on its own.
        auto started = start_vantel({"--app-dir", "app", "--render", "out.wav:3000"}, folder);
        // The render has begun once its temporary exists.
        while (temporaries_in(folder).empty()) ::usleep(2000);
        ::kill(started.pid, signal);
        auto run = finish_vantel(started);
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_NE(run.err.find("vantel: render interrupted\n"), std::string::npos) << run.err;
        EXPECT_EQ(slurp(folder / "out.wav"), earlier);
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
    }
}

// The earlier file leaves under the temporary's name once the new one holds the name, and is gone
// by the time the program has ended, which a finished render reaches without taking its engine
// down.
TEST(RenderBinary, ARenderOverAnEarlierFileLeavesNoTemporaryBehind) {
    const fs::path folder = fresh_folder("over-earlier");
    spit(folder / "out.wav", earlier);
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.01"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(samples_of(folder / "out.wav").size(), 2u * 441u);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
}

TEST(RenderBinary, AWriteThatFailsLeavesTheEarlierFile) {
    const fs::path folder = fresh_folder("full-disk");
    spit(folder / "out.wav", earlier);
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    auto started = start_vantel({"--app-dir", "app", "--render", "out.wav:2"}, folder, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            64 * 1024, 64 * 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    auto run = finish_vantel(started);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("vantel: Failed to write out.wav: File too large"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(folder / "out.wav"), earlier);
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
}

TEST(RenderBinary, ARenderNeverReplacesAFileTheProgramReads) {
    const fs::path folder = fresh_folder("overwrite");
    vantel::saved::save_to_file(project_of({{1, K::Out}}, {}), folder / "victim.vntl");
    const std::string project = slurp(folder / "victim.vntl");
    fs::create_directories(folder / "app");
    spit(folder / "app/vantel-config.vset", "()");
    fs::create_symlink(folder / "victim.vntl", folder / "link.wav");
    const std::string victim = fs::canonical(folder / "victim.vntl").string();
    const std::string config = (fs::path("app") / "vantel-config.vset").string();
    const struct {
        std::vector<std::string> args;
        std::string names;
    } cases[] = {
        {{"--app-dir", "app", "--render", "victim.vntl:0.1", "victim.vntl"}, victim},
        // The same file by another name.
        {{"--app-dir", "app", "--render", "link.wav:0.1", "victim.vntl"}, victim},
        {{"--app-dir", "app", "--render", "app/vantel-config.vset:0.1", "victim.vntl"}, config},
    };
    for (const auto& c : cases) {
        auto run = run_vantel(c.args, folder);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "vantel: the render would overwrite " + c.names + "\n");
    }
    EXPECT_EQ(slurp(folder / "victim.vntl"), project);
    EXPECT_EQ(slurp(folder / "app/vantel-config.vset"), "()");
}

// No sample file the project plays is a render target.
TEST(RenderBinary, ARenderNeverReplacesTheProjectsSamples) {
    namespace reg = vantel_dsp::sample::registry;
    namespace codec = vantel_dsp::sample::codec;
    const fs::path folder = fresh_folder("overwrite-samples");
    const auto tone = sample_fixtures::tone(300, 1);
    const std::vector<std::uint8_t> wav = codec::encode_wav(tone);
    const std::string wav_text(wav.begin(), wav.end());
    fs::create_directories(folder / "p/samples");
    spit(folder / "p/samples/tone_0000abcd.wav", wav_text);
    spit(folder / "elsewhere.wav", wav_text);
    Project p = project_of({{1, K::Sampler}, {2, K::Sampler}, {3, K::Out}}, {{1, 0, 3, 0}, {2, 0, 3, 0}});
    auto entry = [&](std::uint64_t id, reg::SampleStorage storage, vantel_core::ids::ModuleId consumer) {
        reg::SampleEntry e =
            reg::SampleEntry::from_sample(reg::EntryId{id}, reg::hash_sample_data(tone.samples), "tone", tone);
        e.storage = std::move(storage);
        e.consumers = {consumer};
        return e;
    };
    p.sample_entries = {
        entry(1,
              reg::SampleStorage{reg::SampleStorage::External{reg::SampleCodec{reg::SampleCodec::RawWav{}},
                                                              "samples/tone_0000abcd.wav"}},
              M(1)),
        entry(2, reg::SampleStorage{reg::SampleStorage::FileRef{(folder / "elsewhere.wav").string()}}, M(2))};
    ASSERT_TRUE(vantel::saved::save_to_file(p, folder / "p.vntl"));
    for (const std::string target : {"p/samples/tone_0000abcd.wav", "elsewhere.wav"}) {
        SCOPED_TRACE(target);
        auto run = run_vantel({"--app-dir", "app", "--render", target + ":0.1", "p.vntl"}, folder);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "vantel: the render would overwrite " + (folder / target).string() + "\n");
    }
    EXPECT_EQ(slurp(folder / "p/samples/tone_0000abcd.wav"), wav_text);
    EXPECT_EQ(slurp(folder / "elsewhere.wav"), wav_text);
    // A new path beside them renders.
    auto fresh = run_vantel({"--app-dir", "app", "--render", "out.wav:0.1", "p.vntl"}, folder);
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(samples_of(folder / "out.wav").size(), 2u * 4410u);
}

// What a path holds, told apart as a refused render must leave it: kind, mode, bytes, and a
// folder's entries.
std::string state_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "missing";
    std::string state = fmt::format("mode {:o}", st.st_mode);
    if (S_ISLNK(st.st_mode)) state += " -> " + fs::read_symlink(p).string();
    if (S_ISREG(st.st_mode)) state += " " + slurp(p);
    if (S_ISDIR(st.st_mode))
        for (const auto& e : fs::directory_iterator(p)) state += " " + e.path().filename().string();
    return state;
}

// Pipes, sockets, devices and folders are no render targets, behind links too, and a file the
// user could not write in place is not replaced either, whoever runs the render: each is refused
// with a sentence and left exactly as it was.
TEST(RenderBinary, ATargetThatIsNoFileOrIsWriteProtectedIsRefusedAndLeftAsItWas) {
    const fs::path folder = fresh_folder("refused-targets");
    ASSERT_EQ(::mkfifo((folder / "fifo.wav").c_str(), 0600), 0);
    fs::create_directories(folder / "folder.wav");
    spit(folder / "folder.wav/inside.txt", "kept");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (folder / "socket.wav").string();
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    spit(folder / "locked.wav", earlier);
    fs::permissions(folder / "locked.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The shape of a system's link to a pipe, here in the test's own folder.
    fs::create_symlink("fifo.wav", folder / "to-fifo.wav");
    fs::create_symlink(folder / "locked.wav", folder / "to-locked.wav");
    fs::create_symlink("loop-b.wav", folder / "loop-a.wav");
    fs::create_symlink("loop-a.wav", folder / "loop-b.wav");
    struct Case {
        std::string target;
        std::string sentence;
    };
    std::vector<Case> cases = {
        {"fifo.wav", "fifo.wav is a pipe, not a file: the render writes files only"},
        {"folder.wav", "folder.wav is a folder, not a file: the render writes files only"},
        {"socket.wav", "socket.wav is a socket, not a file: the render writes files only"},
        {"to-fifo.wav", "to-fifo.wav is a pipe, not a file: the render writes files only"},
        {"locked.wav", "locked.wav is write-protected: the render leaves it as it is"},
        {"to-locked.wav", "to-locked.wav is write-protected: the render leaves it as it is"},
        {"loop-a.wav", "the render cannot follow the links of loop-a.wav: " + std::string(std::strerror(ELOOP))},
    };
    // A device node of the test's own, where the system lets one be made (root can).
    if (::mknod((folder / "device.wav").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0)
        cases.push_back({"device.wav", "device.wav is a device, not a file: the render writes files only"});
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& e : fs::directory_iterator(folder)) before.emplace_back(e.path(), state_of(e.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto run = run_vantel({"--app-dir", "app", "--render", c.target + ":0.1"}, folder);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "vantel: " + c.sentence + "\n");
    }
    ::close(sock);
    for (const auto& [path, state] : before) EXPECT_EQ(state_of(path), state) << path;
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
    EXPECT_EQ(slurp(folder / "locked.wav"), earlier);
}

// A render through links writes the file they lead to and leaves every link a link; a file it
// replaces keeps its mode, and a new one takes the usual mode of a new file.
TEST(RenderBinary, ARenderThroughLinksWritesTheFileTheyLeadToAndKeepsItsMode) {
    const fs::path folder = fresh_folder("render-links");
    fs::create_directories(folder / "renders");
    spit(folder / "renders/real.wav", earlier);
    fs::permissions(folder / "renders/real.wav", fs::perms(0640));
    spit(folder / "plain.wav", earlier);
    fs::permissions(folder / "plain.wav", fs::perms(0600));
    fs::create_symlink("renders/real.wav", folder / "link.wav");
    fs::create_symlink(folder / "link.wav", folder / "link-to-link.wav");
    // A link that leads nowhere yet names the file to make.
    fs::create_symlink("renders/new.wav", folder / "dangling.wav");
    const struct {
        std::string target;
        fs::path written;
        fs::perms mode;
    } cases[] = {
        {"link.wav", "renders/real.wav", fs::perms(0640)},
        {"link-to-link.wav", "renders/real.wav", fs::perms(0640)},
        {"dangling.wav", "renders/new.wav", fs::perms(0644)},
        {"plain.wav", "plain.wav", fs::perms(0600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        spit(folder / "renders/real.wav", earlier);
        fs::remove(folder / "renders/new.wav");
        auto run = finish_vantel(
            start_vantel({"--app-dir", "app", "--render", c.target + ":0.1"}, folder, [] { ::umask(022); }));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(samples_of(folder / c.written).size(), 2u * 4410u);
        EXPECT_EQ(fs::status(folder / c.written).permissions(), c.mode);
    }
    EXPECT_EQ(fs::read_symlink(folder / "link.wav"), "renders/real.wav");
    EXPECT_EQ(fs::read_symlink(folder / "link-to-link.wav"), folder / "link.wav");
    EXPECT_EQ(fs::read_symlink(folder / "dangling.wav"), "renders/new.wav");
    EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
    EXPECT_EQ(temporaries_in(folder / "renders"), std::vector<std::string>{});
}

// Two attenuators in a loop of cords at gain 2: the signal grows past every float. The file gets
// silence for what is no number, told once; the device gets at most full scale, told once.
Project runaway_loop() {
    return project_of(
        {{1, K::Phasor}, {2, K::Attn, 4, 0, "(amp:1.0)"}, {3, K::Attn, 8, 0, "(amp:1.0)"}, {9, K::Out, 12}},
        {{1, 0, 2, 0}, {2, 0, 3, 0, 2.0f}, {3, 0, 2, 0, 2.0f}, {3, 0, 9, 0}});
}

TEST(RenderBinary, SamplesThatAreNoNumbersAreWrittenAsSilenceAndToldOnce) {
    const fs::path folder = fresh_folder("runaway-render");
    ASSERT_TRUE(vantel::saved::save_to_file(runaway_loop(), folder / "p.vntl"));
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:1", "p.vntl"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto samples = samples_of(folder / "out.wav");
    ASSERT_EQ(samples.size(), 2u * 44100u);
    EXPECT_EQ(non_finite(samples), 0u);
    const std::string notice = "The output held samples that were not numbers; they became silence";
    const auto first = run.out.find(notice);
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(notice, first + 1), std::string::npos) << "told once";
}

TEST(RenderBinary, TheDeviceGetsAtMostFullScale) {
    const fs::path folder = fresh_folder("runaway-device");
    ASSERT_TRUE(vantel::saved::save_to_file(runaway_loop(), folder / "p.vntl"));
    const fs::path raw = folder / "device.raw";
    Running vantel({"--app-dir", "app", "p.vntl"}, folder,
                   {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "SDL_FREQUENCY=44100"});
    ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
    ASSERT_TRUE(vantel.read_until("what reaches the device is limited to ±1"));
    const vantel_test::Run run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(raw);
    std::vector<float> played(bytes.size() / sizeof(float));
    std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    ASSERT_GT(played.size(), 0u);
    std::size_t loud = 0;
    for (float x : played) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LE(std::fabs(x), 1.0f);
        loud += std::fabs(x) == 1.0f;
    }
    EXPECT_GT(loud, 0u) << "the patch does run away";
    for (const char* notice : {"The output held samples that were not numbers", "limited to ±1"}) {
        const auto first = run.out.find(notice);
        EXPECT_EQ(run.out.find(notice, first + 1), std::string::npos) << notice << " told more than once";
    }
}

// Whatever state the app folder's files are in (another version, unreadable, an older layout),
// a render leaves every one of them as it found it and adds nothing.
TEST(RenderBinary, ARenderWritesAndRenamesNothingInTheAppFolder) {
    const fs::path folder = fresh_folder("render-app-folder");
    fs::create_directories(folder / "app");
    const std::vector<std::pair<std::string, std::string>> files{
        {"vantel-keymap.vset", "(version: 99, bindings: [])"},
        {"vantel-mousemap.vset", "(version: 99, bindings: [])"},
        {"vantel-config.vset", "((("},
        {"vantel-state.vset", "not a record"},
        {"vantel-usage.vset", "()"},
    };
    for (const auto& [name, text] : files) spit(folder / "app" / name, text);
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.1"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& [name, text] : files) {
        names.push_back(name);
        EXPECT_EQ(slurp(folder / "app" / name), text) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files_below(folder / "app"), names);
}

TEST(RenderBinary, OnlyRegularFilesAreRead) {
    const fs::path folder = fresh_folder("not-regular");
    ASSERT_EQ(::mkfifo((folder / "fifo.vntl").c_str(), 0600), 0);
    const std::string fifo = fs::canonical(folder / "fifo.vntl").string();

    // A FIFO named as the project would block a plain open for ever.
    auto named = run_vantel({"--app-dir", "app", "--render", "out.wav:0.1", "fifo.vntl"}, folder);
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "vantel: " + fifo + " is not a regular file\n");
    EXPECT_FALSE(fs::exists(folder / "out.wav"));

    // The last run's project is a link to /dev/zero: refused unread, and the default patch plays.
    fs::create_directories(folder / "app");
    fs::create_symlink("/dev/zero", folder / "app/vantel-project.vntl");
    auto last = run_vantel({"--app-dir", "app", "--render", "out.wav:0.1"}, folder);
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(last.err, "vantel: app/vantel-project.vntl is not a regular file\n");
    EXPECT_EQ(samples_of(folder / "out.wav").size(), 2u * 4410u);

    auto report = run_vantel({"--crash-report", "/dev/zero"}, folder);
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.err, "vantel: /dev/zero is not a regular file\n");
}

TEST(RenderBinary, TooLargeAProjectIsRefusedWithItsSize) {
    const fs::path folder = fresh_folder("too-large");
    {
        // A sparse file: its size is all that is read.
        std::ofstream big(folder / "big.vntl", std::ios::binary);
        big.seekp(300LL * 1024 * 1024);
        big.put('\n');
    }
    const std::string big = fs::canonical(folder / "big.vntl").string();
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.1", "big.vntl"}, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vantel: " + big + " is 300.0 MiB, more than the 256 MiB such a file may hold\n");
}

// A large patch must stay within a desktop's memory. Slow (minutes), so it runs only on request:
// configure with -DVANTEL_SLOW_TESTS=ON and run `ctest -L slow`. The schedule's distribution
// still needs memory in the square of the module count, so this fails until that is linear.
TEST(SlowMemory, DISABLED_ThreeHundredThousandUnconnectedModulesRenderWithinAGigabyte) {
    const fs::path folder = fresh_folder("many-modules");
    {
        // Written directly: building 300,000 module records in the test would measure the test.
        std::ofstream out(folder / "many.vntl", std::ios::binary);
        out << "(modules:[";
        for (std::uint64_t id = 0; id < 300000; ++id)
            out << "(module_state:(discriminant:Value,state:\"(value:0.5)\",cordman:(module_id:(" << id
                << "),inputs:[],outputs:[[]])),panel_position:(x:" << id % 1000 << ",y:" << id / 1000 << ")),";
        out << "])";
    }
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.1", "many.vntl"}, folder);
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(samples_of(folder / "out.wav").size(), 2u * 4410u);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "kilobytes at the peak";
}

}  // namespace
