// The spawn card through a windowless handler: its look menu's steps kept in the settings, a
// committed kind joined to the card's port (a single input's cord replaced, a multi-input's
// kept), a kind with no port there left unconnected, and the set it closed on shown again.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "vantel/spawn_card/card.hpp"

namespace {

using namespace vantel_test;
using vantel::Dragging;
using vantel_core::ids::CordId;
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
namespace ph = vantel::widgets::port_handle;
namespace card = vantel::spawn_card;

// Holds the handler rig as a member and reaches the handler through h(). The constructor leaves a
// loaded patch with its ports placed and the pointer resting inside the window.
struct Rig {
    HandlerRig rig;

    explicit Rig(const vantel::project::Project& project) : rig("spawn_card", 1, Serve::Test) {
        h().set_window({1280, 800}, 1.0f);
        h().load_world(project);
        (void)rig.waiting();
        // No test here draws a frame, so the port positions are worked out by hand: first for all
        // panels together, then settled panel by panel.
        vantel::layout::port_positioner::Positioner positioner;
        positioner.recompute_positions(h().world().panels, h().world().cords, nullptr);
        for (auto& [id, panel] : h().world().panels) panel.settle_ports();
        h().on_mouse_move_impl(h().window_helper(), 900.0f, 500.0f);
    }
    vantel::MyWindowHandler& h() { return rig.handler; }
    // Answers a copy of the signal cords' ids, so a set taken before a spawn can be compared with
    // one taken after, whatever order the cords are visited in.
    std::set<CordId> cords() {
        std::set<CordId> out;
        h().world().cords.for_each_signal([&](const CordId& id) { out.insert(id); });
        return out;
    }
    // Opens the card at the end and commits the kind; answers the new module.
    ModuleId spawn(const card::End& end, K kind) {
        // Read before the commit, which uses this id up; afterwards next_id() would name a later
        // module.
        const auto next = h().world().registry.next_id();
        h().open_spawn_card(end);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(h().live_spawn_card() != nullptr);
        h().commit_spawn_card(kind);
        // A committed card isn't gone at once: spawn_card() still answers it, marked as closing.
        EXPECT_TRUE(h().spawn_card()->closing);
        return *next;
    }
};

CordId cord(ModuleId s, std::uint64_t p, ModuleId d, std::uint64_t q) {
    return CordId{OutputAddr{s, {p}}, InputAddr{d, {q}}};
}

// Input 0 of module 3 holds one cord, while input 2 of module 5 holds two, from modules 1 and 6.
// The tests use the first as the single input and the second as the multi-input.
vantel::project::Project patch() {
    return project_of({{1, K::Sin, 0, 0}, {3, K::Vca, 8, 0}, {5, K::Delay, 16, 0}, {6, K::Sin, 0, 8}},
                      {{1, 0, 3, 0, 0.3f}, {1, 0, 5, 2, 0.5f}, {6, 0, 5, 2, 0.5f}});
}

TEST(HandlerSpawnCard, ACommittedKindTakesTheSingleInputAndJoinsAMultiInput) {
    {
        Rig rig(patch());
        // Input 0 of module 3 is already fed by module 1, so the new sine has to displace that
        // cord to connect.
        const ModuleId made = rig.spawn({M(3), ph::SignalIn{0, ph::SingleSource{}}}, K::Sin);
        const auto cords = rig.cords();
        EXPECT_FALSE(cords.contains(cord(M(1), 0, M(3), 0))) << "the single input's cord is replaced";
        EXPECT_TRUE(cords.contains(cord(made, 0, M(3), 0)));
        const auto& drag = rig.h().dragging();
        // Must hold before the std::get below, which throws on another kind of drag.
        ASSERT_TRUE(drag && std::holds_alternative<Dragging::Panels>(drag->v)) << "carried until set down";
        const auto& spawn = std::get<Dragging::Panels>(drag->v).spawn;
        ASSERT_TRUE(spawn.has_value());
        EXPECT_TRUE(spawn->site.has_value()) << "counted at its site once set down";
    }
    {
        Rig rig(patch());
        const auto before = rig.cords();
        const ModuleId made = rig.spawn({M(5), ph::SignalIn{2, ph::Vacancy{}}}, K::Sin);
        auto after = rig.cords();
        EXPECT_TRUE(after.contains(cord(made, 0, M(5), 2)));
        // With the one expected cord taken out, the rest must equal the earlier set, which catches
        // a lost cord as well as an extra one.
        after.erase(cord(made, 0, M(5), 2));
        EXPECT_EQ(after, before) << "a multi-input keeps its cords";
    }
}

TEST(HandlerSpawnCard, AKindWithNoInputLandsUnconnectedAndIsStillCarried) {
    Rig rig(patch());
    // A kind that takes no signal in.
    std::optional<K> source;
    // The loop doesn't stop at a match, so the last fitting kind on offer is the one used.
    for (const K k : rig.h().browser_offer().kinds())
        if (vantel_dsp::modules::input_count(k) == 0 && k != K::Out) source = k;
    ASSERT_TRUE(source.has_value());
    const auto before = rig.cords();
    // The card is opened on an output, so joining it would need an input on the new module, and
    // this kind has none. The module must still be made, with the cords unchanged.
    const ModuleId made = rig.spawn({M(6), ph::SignalOut{0}}, *source);
    EXPECT_TRUE(rig.h().world().registry.contains(made));
    EXPECT_EQ(rig.cords(), before);
    EXPECT_TRUE(rig.h().dragging() && std::holds_alternative<Dragging::Panels>(rig.h().dragging()->v));
}

TEST(HandlerSpawnCard, OpeningOnLastShowsTheSetItClosedOn) {
    Rig rig(patch());
    auto& h = rig.h();
    h.files().settings.edit().spawning.in_place.opens_on = vantel::config::OpensOn::Last;
    const card::End end{M(1), ph::SignalOut{0}};
    h.open_spawn_card(end);
    ASSERT_NE(h.live_spawn_card(), nullptr);
    ASSERT_FALSE(h.live_spawn_card()->typical.empty()) << "a sine's output has typical takers";
    // Chosen explicitly, so the set remembered at closing is one the test picked and not whatever
    // the card opened with.
    h.live_spawn_card()->show(card::Set::Typical);
    // True means the card took the key. Once it is closing, the same key is refused and left to
    // others.
    EXPECT_TRUE(h.key_spawn_card(vantel::input::KeyCode::Escape, std::nullopt));
    EXPECT_EQ(h.live_spawn_card(), nullptr);
    EXPECT_FALSE(h.drag_cord.has_value()) << "the loose end dropped";
    EXPECT_EQ(h.files().app_state.value().in_place_set, card::Set::Typical);
    EXPECT_FALSE(h.key_spawn_card(vantel::input::KeyCode::Escape, std::nullopt)) << "a closing card takes no key";
    h.open_spawn_card(end);
    EXPECT_EQ(h.live_spawn_card()->set, card::Set::Typical);
}

TEST(HandlerSpawnCard, TheLookMenuStepsTheScaleWithinItsBounds) {
    Rig rig(patch());
    auto& h = rig.h();
    // Answers the row's index and whether it is disabled, or nothing if no entry has that label.
    // The rows are fetched anew on each call, so they follow the settings as they stand. Rows that
    // aren't entries still count towards the index, which lets it be passed to choose_menu_row.
    const auto row_of = [&](std::string_view label) -> std::optional<std::pair<std::size_t, bool>> {
        const auto rows = h.card_menu_rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (const auto* e = std::get_if<vantel::widgets::menu::MenuItem::Entry>(&rows[i].v); e && e->label == label)
                return std::pair{i, e->disabled};
        return std::nullopt;
    };
    // The lower bound: at 0.25 the step down is disabled. The upper bound is 1.0, where the step
    // up is.
    h.files().settings.edit().spawning.in_place.scale = 0.25f;
    EXPECT_EQ(row_of("Smaller"), (std::optional<std::pair<std::size_t, bool>>{{6, true}}));
    h.files().settings.edit().spawning.in_place.scale = 1.0f;
    EXPECT_TRUE(row_of("Larger")->second);
    // Between the bounds, so a step up is allowed: one step of 0.25 takes 0.5 to 0.75, in the
    // settings and on the open card alike.
    h.files().settings.edit().spawning.in_place.scale = 0.5f;
    h.open_spawn_card({M(1), ph::SignalOut{0}});
    h.open_card_menu();
    ASSERT_TRUE(h.menu().has_value());
    const auto larger = row_of("Larger");
    ASSERT_TRUE(larger.has_value());
    EXPECT_FALSE(larger->second);
    h.choose_menu_row(0, larger->first);
    EXPECT_FLOAT_EQ(h.files().settings.value().spawning.in_place.scale, 0.75f);
    EXPECT_FLOAT_EQ(h.spawn_card()->style.scale, 0.75f) << "the open card takes it at once";
    EXPECT_TRUE(h.files().settings.dirty());
}

}  // namespace
