// Damaged project files on the whole path a project takes: the text read, the world built, the
// assignment handed to a real engine and one block rendered. Whatever the damage, the answer is
// a refusal or a patch that plays: never a fatal error, a crash or a sample that is not finite.
// Inputs are deterministic mutations of the hostile fixtures and of a project holding every
// kind, so a failure names the input that caused it and comes back on every run.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "project_player.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel_test;
namespace kinds = vantel_dsp::modules;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A chain of every kind with its default settings, as a save writes it.
std::string every_kind_project() {
    std::vector<ModSpec> mods;
    std::vector<CordSpec> cords;
    std::optional<std::uint64_t> feeding;
    for (std::size_t i = 0; i < kinds::kModuleKindCount; ++i) {
        const auto kind = static_cast<K>(i);
        const std::uint64_t id = i + 1;
        mods.push_back({id, kind});
        if (feeding && kinds::input_count(kind) > 0) cords.push_back({*feeding, 0, id, 0});
        if (kinds::output_count(kind) > 0) feeding = id;
    }
    auto text = vantel_core::notation::to_text(project_of(mods, cords));
    return text ? *text : std::string();
}

std::vector<std::string> seeds() {
    std::vector<std::string> out{every_kind_project()};
    for (const auto& e : fs::directory_iterator(fs::path(VANTEL_SOURCE_DIR) / "tests/vantel/hostile"))
        out.push_back(slurp(e.path()));
    return out;
}

// A small deterministic generator (xorshift64*).
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Texts a damaged file tends to hold where a number or a bracket was.
constexpr const char* tokens[] = {
    "NaN",   "inf",   "-inf", "-1", "0", "1e38", "-1e38", "4294967295", "18446744073709551615",
    "65536", "(",     ")",    "[",  "]", "{",    "}",     ",",          ":",
    "\"",    "Some(", "None", "()"};

std::string mutate(const std::vector<std::string>& pool, Random& rng) {
    std::string text = pool[rng.below(pool.size())];
    const std::size_t edits = 1 + rng.below(3);
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = rng.below(text.size() + 1);
        // Numbers replaced most often: those damages still read, so they reach the world.
        static constexpr int op_of[] = {0, 1, 2, 2, 2, 2, 2, 2, 3, 4, 5};
        switch (op_of[rng.below(std::size(op_of))]) {
            case 0:  // a byte changed
                if (!text.empty()) text[rng.below(text.size())] = static_cast<char>(rng.below(256));
                break;
            case 1:  // a token put in
                text.insert(at, tokens[rng.below(std::size(tokens))]);
                break;
            case 2: {  // a number replaced by a token
                const std::size_t digit = text.find_first_of("0123456789", at);
                if (digit == std::string::npos) break;
                const std::size_t end = text.find_first_not_of("0123456789.-e", digit);
                text.replace(digit, (end == std::string::npos ? text.size() : end) - digit, tokens[rng.below(10)]);
                break;
            }
            case 3:  // a stretch cut out
                text.erase(at, rng.below(64));
                break;
            case 4: {  // a stretch repeated
                const std::size_t len = rng.below(128);
                text.insert(at, text.substr(at, len));
                break;
            }
            case 5: {  // a stretch of another seed spliced in
                const std::string& other = pool[rng.below(pool.size())];
                const std::size_t from = rng.below(other.size() + 1);
                text.insert(at, other.substr(from, rng.below(256)));
                break;
            }
        }
    }
    return text;
}

TEST(ProjectMutation, TwentyThousandDamagedProjectsAreRefusedOrPlayFinite) {
    const std::vector<std::string> pool = seeds();
    ASSERT_GT(pool.size(), 5u);
    ProjectPlayer player;
    Random rng{0x9E3779B97F4A7C15ull};
    std::array<float, 512> block{};
    std::size_t played = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = mutate(pool, rng);
        try {
            if (!player.play(text, block)) continue;
        } catch (const vantel_core::FatalError& e) {
            FAIL() << "input " << i << " stopped the program: " << e.what() << "\n" << text;
        }
        ++played;
        for (float s : block) ASSERT_TRUE(std::isfinite(s)) << "input " << i << "\n" << text;
    }
    // The mutations must reach the world and the engine, not only the parser.
    EXPECT_GT(played, 1000u);
}

TEST(ProjectMutation, EveryKindsNumbersSavedAsNaNInfinityOrExtremesPlayFinite) {
    // Each float of each kind's settings replaced in turn; the finite extremes check that no
    // kind makes NaN or an infinity of numbers a file may hold.
    ProjectPlayer player;
    std::array<float, 512> block{};
    for (const char* bad : {"NaN", "inf", "-inf", "3.4e38", "-3.4e38", "0.0"}) {
        for (std::size_t i = 0; i < kinds::kModuleKindCount; ++i) {
            const auto kind = static_cast<K>(i);
            const std::string state = kinds::Module::create(kind, M(1)).dump();
            for (std::size_t at = state.find_first_of("0123456789"); at != std::string::npos;
                 at = state.find_first_of("0123456789", at + 1)) {
                if (at > 0 && (std::isalnum(static_cast<unsigned char>(state[at - 1])) || state[at - 1] == '.'))
                    continue;
                std::size_t end = state.find_first_not_of("0123456789.-e", at);
                if (end == std::string::npos) end = state.size();
                if (state.substr(at, end - at).find('.') == std::string::npos) continue;  // floats only
                std::string damaged = state;
                damaged.replace(at, end - at, bad);
                std::vector<ModSpec> mods{{1, kind, 0, 0, damaged}, {2, K::Out}};
                std::vector<CordSpec> cords;
                if (kinds::output_count(kind) > 0) cords.push_back({1, 0, 2, 0});
                auto text = vantel_core::notation::to_text(project_of(mods, cords));
                ASSERT_TRUE(text);
                ASSERT_TRUE(player.play(*text, block));
                bool finite = true;
                for (int b = 0; b < 4; ++b) {
                    player.next(block);
                    for (float s : block) finite = finite && std::isfinite(s);
                }
                EXPECT_TRUE(finite) << kinds::as_ref(kind) << " with " << damaged;
            }
        }
    }
}

}  // namespace
