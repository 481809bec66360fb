// Reading and writing a project-shaped text of about 10 MB in the record notation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantel_core/notation/notation.hpp"

namespace {

namespace n = vantel_core::notation;

// The order matters twice: make_project casts 0 to 3 straight to a Kind, and the names in
// EnumNames below are listed in this same order.
enum class Kind { Sin, Mixer, TeleRx, TeleTx };
enum class Flow { Forward, Reversed };

}  // namespace

// A specialisation has to sit in a scope that encloses its template, so the unnamed namespace is
// closed before this one and reopened after the next.
template <>
struct vantel_core::notation::EnumNames<Kind> {
    static constexpr std::string_view name = "ModuleDiscriminants";
    static constexpr std::array<std::string_view, 4> variants{"Sin", "Mixer", "TeleRx", "TeleTx"};
};
template <>
struct vantel_core::notation::EnumNames<Flow> {
    static constexpr std::string_view name = "PortFlow";
    static constexpr std::array<std::string_view, 2> variants{"Forward", "Reversed"};
};

namespace {

// Describes itself through items, with no field name, where the record types below pass a name
// with each member.
struct Id {
    std::uint64_t value = 0;
    template <class V>
    void items(V& v) {
        v(value);
    }
};
struct Cord {
    Id module;
    std::uint32_t port = 0;
    float gain = 1.0f;
    // The visitor gets each member by non-const reference, so a single list of fields can serve
    // both reading and writing.
    template <class V>
    void fields(V& v) {
        v.required("module", module);
        v.required("port", port);
        v.required("gain", gain);
    }
};
struct Cordman {
    Id id;
    std::vector<std::vector<Cord>> inputs;
    template <class V>
    void fields(V& v) {
        v.required("id", id);
        v.required("inputs", inputs);
    }
};
struct ModuleState {
    Kind discriminant = Kind::Sin;
    // Holds another record already written out as text, so the project's own reader and writer
    // handle it as one string. make_project puts a Mixer here whatever the discriminant says.
    std::string state;
    Cordman cordman;
    template <class V>
    void fields(V& v) {
        v.required("discriminant", discriminant);
        v.required("state", state);
        v.required("cordman", cordman);
    }
};
struct GridPos {
    std::int32_t x = 0, y = 0;
    template <class V>
    void fields(V& v) {
        v.required("x", x);
        v.required("y", y);
    }
};
struct ProjectModule {
    ModuleState module_state;
    GridPos panel_position;
    Flow port_flow = Flow::Forward;
    std::optional<std::vector<std::uint8_t>> slot_config;
    template <class V>
    void fields(V& v) {
        v.required("module_state", module_state);
        v.required("panel_position", panel_position);
        // This field and the next go through the plain call, not v.required. make_project leaves
        // port_flow at Forward and fills slot_config in some modules only.
        v("port_flow", port_flow);
        v("slot_config", slot_config);
    }
};
struct Project {
    std::vector<ProjectModule> modules;
    std::optional<float> scale;
    std::optional<std::pair<float, float>> view;
    std::vector<std::pair<Id, Id>> teleports;
    template <class V>
    void fields(V& v) {
        v.required("modules", modules);
        v("scale", scale);
        v("view", view);
        v("teleports", teleports);
    }
};

struct Mixer {
    std::vector<float> gains;
    bool soft_clip = true;
    template <class V>
    void fields(V& v) {
        v("gains", gains);
        v("soft_clip", soft_clip);
    }
};

// Adds modules until a running estimate reaches the target, without measuring the text. For 10u <<
// 20 = 10485760 bytes at 1540 a module, the loop stops after 6809 modules.
Project make_project(std::size_t target_bytes) {
    Project p;
    p.scale = 1.25f;
    p.view = std::pair{-312.5f, 88.0f};
    std::size_t approx = 0;
    for (std::uint64_t i = 0; approx < target_bytes; ++i) {
        ProjectModule m;
        m.module_state.discriminant = static_cast<Kind>(i % 4);
        Mixer mix;
        for (int g = 0; g < 8; ++g)
            mix.gains.push_back(static_cast<float>(i % 97) * 0.013f + static_cast<float>(g) * 0.1f);
        m.module_state.state = n::to_compact(mix).value();
        m.module_state.cordman.id = Id{i};
        for (int in = 0; in < 4; ++in) {
            std::vector<Cord> cords;
            // Module 0 has no predecessor, so its four inputs stay empty. Every later module takes
            // one cord per input from the module before it, with port equal to the input's index.
            if (i > 0) cords.push_back(Cord{Id{i - 1}, static_cast<std::uint32_t>(in), 0.647f});
            m.module_state.cordman.inputs.push_back(std::move(cords));
        }
        // Lays modules out 40 to a row, rows going negative: i = 85 gives x = 5 * 7 = 35 and y =
        // -2. The cast comes before the minus because i is unsigned.
        m.panel_position = {static_cast<std::int32_t>(i % 40) * 7, -static_cast<std::int32_t>(i / 40)};
        if (i % 9 == 0) m.slot_config = std::vector<std::uint8_t>{1, 2, 3, 4};
        p.modules.push_back(std::move(m));
        approx += 1540;
    }
    return p;
}

// Built on the first call and then shared, so the benchmarks work on the same modules.
const Project& project() {
    static const Project p = make_project(10u << 20);
    return p;
}

void BM_WriteProject(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = n::to_text(project());
        bytes = text->size();
        benchmark::DoNotOptimize(text->data());
    }
    // The project never changes, so the size from the last pass stands for every iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);

void BM_ReadProject(benchmark::State& state) {
    // Written before the loop, so the timing covers reading alone.
    const std::string text = n::to_text(project()).value();
    for (auto _ : state) {
        auto p = n::from_text<Project>(text);
        if (!p.ok()) state.SkipWithError(p.error().message.c_str());
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);

void BM_ReadModuleSettings(benchmark::State& state) {
    // The small counterpart of the whole-project read: one Mixer's compact text. For module 5 the
    // gains start at 5 * 0.013 = 0.065 and rise by 0.1 to about 0.765.
    const std::string text = project().modules[5].module_state.state;
    for (auto _ : state) {
        auto m = n::from_text<Mixer>(text);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadModuleSettings);

}  // namespace
