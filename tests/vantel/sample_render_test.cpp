// A sampler rendered by the real binary plays the sample it was given: from its own file, from an
// entry embedded in the project and from an entry in the project's samples folder. The sample
// must reach the file as it is, not silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"
#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/content_hash.hpp"
#include "vantel_dsp/sample/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = vantel_dsp::sample::registry;
namespace codec = vantel_dsp::sample::codec;
using namespace vantel_test;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

constexpr std::size_t kFrames = 11025;  // a quarter of a second

// A mono tone that fades in and out, so that its shape is found in a render only when it plays.
vantel_dsp::sample::data::SampleData tone() {
    std::vector<float> v(kFrames);
    for (std::size_t f = 0; f < kFrames; ++f) {
        const float env = std::sin(3.14159265f * static_cast<float>(f) / static_cast<float>(kFrames));
        v[f] = 0.6f * env * std::sin(2.0f * 3.14159265f * 330.0f * static_cast<float>(f) / 44100.0f);
    }
    return vantel_dsp::sample::data::SampleData::from_values(std::move(v), 1, 44100,
                                                             vantel_dsp::sample::data::BitDepth::I16);
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The left channel of a rendered file, after its 68-byte header.
std::vector<float> left_of(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() <= 68) return {};
    std::vector<float> all((bytes.size() - 68) / sizeof(float));
    std::memcpy(all.data(), bytes.data() + 68, all.size() * sizeof(float));
    std::vector<float> left;
    for (std::size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    return left;
}

// The best normalised correlation of the sample with the render, the sample starting within the
// first 2,048 frames.
double best_match(const std::vector<float>& render, const std::vector<float>& sample) {
    double sample_energy = 0.0;
    for (float s : sample) sample_energy += double(s) * s;
    double best = 0.0;
    for (std::size_t lag = 0; lag < 2048 && lag + sample.size() <= render.size(); ++lag) {
        double dot = 0.0, energy = 0.0;
        for (std::size_t i = 0; i < sample.size(); ++i) {
            dot += double(render[lag + i]) * sample[i];
            energy += double(render[lag + i]) * render[lag + i];
        }
        if (energy > 0.0) best = std::max(best, dot / std::sqrt(energy * sample_energy));
    }
    return best;
}

std::string state_with(K kind, ParamId param, ParamValue value) {
    auto m = vantel_dsp::modules::Module::create(kind, M(0));
    m.set_param(param, std::move(value));
    return m.dump();
}

// A held gate (a Value at 1) into a Sampler whose output goes to Out.
Project gated_sampler(const std::string& sampler_state) {
    return project_of({{1, K::Value, 0, 0, state_with(K::Value, ParamId{0}, ParamValue::F32{1.0f})},
                       {2, K::Sampler, 8, 0, sampler_state},
                       {3, K::Out, 16}},
                      {{1, 0, 2, 0}, {2, 0, 3, 0}});
}

reg::SampleEntry entry_of(const vantel_dsp::sample::data::SampleData& s, reg::SampleStorage storage) {
    reg::SampleEntry e = reg::SampleEntry::from_sample(reg::EntryId{1}, reg::hash_sample_data(s.samples), "tone", s);
    e.storage = std::move(storage);
    e.consumers = {M(2)};
    return e;
}

TEST(SampleRender, ASamplerPlaysItsLoadedSampleIntoTheFile) {
    const auto sample = tone();
    const std::vector<std::uint8_t> wav = codec::encode_wav(sample);
    const reg::SampleCodec raw{reg::SampleCodec::RawWav{}};
    enum class From { OwnFile, Embedded, SamplesFolder };
    for (const From from : {From::OwnFile, From::Embedded, From::SamplesFolder}) {
        const fs::path folder = fresh_folder("sample-render-" + std::to_string(static_cast<int>(from)));
        Project p;
        switch (from) {
            case From::OwnFile:
                write_file(folder / "tone.wav", wav);
                p = gated_sampler(state_with(K::Sampler, ParamId{2}, ParamValue::Str{(folder / "tone.wav").string()}));
                break;
            case From::Embedded:
                p = gated_sampler(vantel_dsp::modules::Module::create(K::Sampler, M(0)).dump());
                p.sample_entries = {entry_of(sample, reg::SampleStorage{reg::SampleStorage::Embedded{
                                                         raw, vantel_dsp::sample::base64::encode(wav)}})};
                break;
            case From::SamplesFolder:
                write_file(folder / "p" / "samples" / "tone_00000001.wav", wav);
                p = gated_sampler(vantel_dsp::modules::Module::create(K::Sampler, M(0)).dump());
                p.sample_entries = {entry_of(
                    sample, reg::SampleStorage{reg::SampleStorage::External{raw, "samples/tone_00000001.wav"}})};
                break;
        }
        ASSERT_TRUE(vantel::saved::save_to_file(p, folder / "p.vntl"));
        const vantel_test::Run run = run_vantel({"--app-dir", "app", "--render", "out.wav:1", "p.vntl"}, folder);
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const std::vector<float> left = left_of(folder / "out.wav");
        ASSERT_EQ(left.size(), 44100u);
        float peak = 0.0f;
        for (float s : left) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.3f) << static_cast<int>(from) << run.out;
        EXPECT_GT(best_match(left, sample.samples), 0.99) << static_cast<int>(from);
    }
}

}  // namespace
