// The module registry: identities handed out, kinds answered, staged objects shipped.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "support/expect_fatal.hpp"
#include "support/splitmix.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel_dsp/modules/module.hpp"

using vantel::registry::ModuleRegistry;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::Module;
using Kind = vantel_dsp::modules::ModuleDiscriminants;

namespace {
// The identity travels inside the module, which is why insert takes no separate id argument.
Module make(Kind kind, std::uint64_t id) { return Module::create(kind, ModuleId{id}); }
using Ids = std::vector<ModuleId>;
}  // namespace

// An unregistered id is an ordinary question for the lookups: they answer false, nullopt or
// nullptr. Only remove treats it as fatal, as KindsAndUiResidence shows.
TEST(ModuleRegistry, EmptyRegistry) {
    ModuleRegistry r;
    EXPECT_EQ(r.next_id().value(), ModuleId{0});
    EXPECT_TRUE(r.engine_ids().empty());
    EXPECT_TRUE(r.ids_of(Kind::Sin).empty());
    EXPECT_FALSE(r.holds(Kind::Sin));
    EXPECT_FALSE(r.contains(ModuleId{0}));
    EXPECT_FALSE(r.discriminant(ModuleId{0}).has_value());
    EXPECT_FALSE(r.is_ui_resident(ModuleId{0}));
    EXPECT_EQ(r.staged_mut(ModuleId{0}), nullptr);
    // Only the keys of the placement map matter here; the int values are fillers. A placed id with
    // no entry is passed over.
    EXPECT_TRUE(r.ship(std::map<ModuleId, int>{{ModuleId{0}, 0}}).empty());
}

TEST(ModuleRegistry, NextIdIsOnePastTheLargest) {
    ModuleRegistry r;
    // The largest id goes in first, so an answer taken from the last insert would give 2 instead
    // of 6.
    for (std::uint64_t id : {5, 0, 1}) r.insert(make(Kind::Sin, id));
    EXPECT_EQ(r.next_id().value(), ModuleId{6});
    // With 5 gone the largest id is 1, so the next is 2. The answer comes from the entries
    // present, not from a counter that only grows, and a removed identity can therefore be handed
    // out again.
    EXPECT_FALSE(r.remove(ModuleId{5}));
    EXPECT_EQ(r.next_id().value(), ModuleId{2});

    // A project may hold the largest id; the next one would wrap onto a registered identity.
    r.insert(make(Kind::Sin, std::numeric_limits<std::uint64_t>::max()));
    // Ids 0 and 1 are still registered, so max + 1 would wrap to the taken 0. The result has to be
    // checked with ok() before its value is used.
    auto next = r.next_id();
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error().message, "the patch has used up its module identities, so no module can be added");
}

TEST(ModuleRegistry, KindsAndUiResidence) {
    ModuleRegistry r;
    r.insert(make(Kind::Vca, 4));
    r.insert(make(Kind::TeleTx, 2));
    r.insert(make(Kind::Vca, 1));
    r.insert(make(Kind::TeleRx, 3));

    EXPECT_TRUE(r.is_ui_resident(ModuleId{2}));
    EXPECT_TRUE(r.is_ui_resident(ModuleId{3}));
    EXPECT_FALSE(r.is_ui_resident(ModuleId{1}));
    // nullptr does not mean unregistered: module 2 has an entry, but as a UI-resident one it has
    // no staged object.
    EXPECT_EQ(r.staged_mut(ModuleId{2}), nullptr);
    ASSERT_NE(r.staged_mut(ModuleId{4}), nullptr);
    EXPECT_EQ(r.staged_mut(ModuleId{4})->id(), ModuleId{4});
    // Module 4 went in before module 1, yet the list is ascending and leaves out the UI-resident 2
    // and 3.
    EXPECT_EQ(r.engine_ids(), (Ids{ModuleId{1}, ModuleId{4}}));
    EXPECT_EQ(r.ids_of(Kind::TeleTx), (Ids{ModuleId{2}}));
    EXPECT_EQ(r.ids_of(Kind::Vca), (Ids{ModuleId{1}, ModuleId{4}}));
    EXPECT_TRUE(r.is(ModuleId{4}, Kind::Vca));
    EXPECT_FALSE(r.is(ModuleId{4}, Kind::Sin));
    EXPECT_TRUE(r.holds(Kind::TeleRx));
    EXPECT_FALSE(r.holds(Kind::Sin));
    // The kinds table covers UI-resident entries too, sorted by identity: module 1 leads although
    // it was inserted third.
    EXPECT_EQ(r.kinds().front(), std::make_pair(ModuleId{1}, Kind::Vca));
    EXPECT_EQ(r.kinds().size(), 4u);

    EXPECT_TRUE(r.remove(ModuleId{2}));
    EXPECT_FALSE(r.remove(ModuleId{4}));
    // Removing an id twice is a caller's error and ends fatally, so code that is unsure asks
    // contains first, as the random tests below do.
    EXPECT_FATAL(r.remove(ModuleId{4}), "4 is leaving a document it is not in");
}

TEST(ModuleRegistry, ShipMovesExactlyTheStagedObjects) {
    ModuleRegistry r;
    r.insert(make(Kind::Sin, 1));
    r.insert(make(Kind::Vca, 2));
    r.insert(make(Kind::TeleTx, 3));
    r.insert(make(Kind::Sqr, 4));
    auto first = r.ship(std::map<ModuleId, int>{{ModuleId{2}, 0}});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id(), ModuleId{2});

    // Staged 1 and 4, shipped 2, UI-resident 3, unregistered 9: only 1 and 4 move, in order.
    std::map<ModuleId, int> placed{
        {ModuleId{9}, 0}, {ModuleId{4}, 0}, {ModuleId{3}, 0}, {ModuleId{2}, 0}, {ModuleId{1}, 0}};
    // std::map sorts its keys, so the descending order in the literal is lost before ship sees it.
    auto moved = r.ship(placed);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].id(), ModuleId{1});
    EXPECT_EQ(moved[1].id(), ModuleId{4});
    EXPECT_EQ(moved[1].kind(), Kind::Sqr);
    // Shipping gives away the object but not the registration: staged_mut turns to nullptr while
    // contains stays true.
    for (std::uint64_t id : {1, 2, 4}) {
        EXPECT_EQ(r.staged_mut(ModuleId{id}), nullptr) << id;
        EXPECT_TRUE(r.contains(ModuleId{id})) << id;
    }
    EXPECT_TRUE(r.is(ModuleId{2}, Kind::Vca)) << "a shipped entry keeps its kind";
    // Entries already shipped are skipped, so repeating a placement cannot move an object twice.
    EXPECT_TRUE(r.ship(placed).empty());
}

TEST(ModuleRegistry, InsertUnderATakenIdReplacesTheEntry) {
    ModuleRegistry r;
    r.insert(make(Kind::Sin, 7));
    r.insert(make(Kind::Vca, 7));
    ASSERT_NE(r.staged_mut(ModuleId{7}), nullptr);
    EXPECT_EQ(r.staged_mut(ModuleId{7})->kind(), Kind::Vca);
    EXPECT_EQ(r.kinds().size(), 1u);

    // A shipped entry comes back staged when a new object arrives under its identity.
    r.ship(std::map<ModuleId, int>{{ModuleId{7}, 0}});
    // The entry goes from shipped to UI-resident and then, with the Sin below, back to staged. The
    // new object's kind decides the state, not what the entry was before.
    r.insert(make(Kind::TeleRx, 7));
    EXPECT_TRUE(r.is_ui_resident(ModuleId{7}));
    r.insert(make(Kind::Sin, 7));
    EXPECT_NE(r.staged_mut(ModuleId{7}), nullptr);
}

// The flat tables of kinds and engine identities follow the entries through inserts out of
// order, replacements that cross between engine and UI-resident kinds, and removals.
TEST(ModuleRegistry, KindTablesFollowTheEntries) {
    const Kind kinds[] = {Kind::Sin, Kind::TeleTx, Kind::Vca, Kind::TeleRx, Kind::Sqr};
    ModuleRegistry r;
    // A fixed seed makes a failing step number reproducible.
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat quickly (the lowest one merely alternates),
        // which would skew the remainders below, so only the upper 31 bits are used.
        return state >> 33;
    };
    for (int step = 0; step < 400; ++step) {
        // With 24 ids over 400 steps, most inserts soon land on a taken id and exercise
        // replacement.
        const ModuleId id{next() % 24};
        // The contains check keeps remove from its fatal case; a removal drawn for an absent id
        // becomes an insert instead.
        if (next() % 3 == 0 && r.contains(id))
            r.remove(id);
        else
            r.insert(make(kinds[next() % std::size(kinds)], id.value));

        std::vector<std::pair<ModuleId, Kind>> want_kinds;
        Ids want_engine;
        // The expected tables are rebuilt from the entries in map order, so the comparisons below
        // check ascending order as well as content.
        for (const auto& [m, e] : r.entries()) {
            want_kinds.emplace_back(m, e.kind);
            if (!std::holds_alternative<vantel::registry::EntryState::UiResident>(e.state.where))
                want_engine.push_back(m);
        }
        ASSERT_EQ(r.kinds(), want_kinds) << "step " << step;
        ASSERT_EQ(r.engine_ids(), want_engine) << "step " << step;
        for (std::uint64_t m = 0; m < 24; ++m) {
            auto entry = r.entries().find(ModuleId{m});
            // Absent ids are asked about too and must give nullopt, which catches a kind left
            // behind by a removal.
            ASSERT_EQ(r.discriminant(ModuleId{m}),
                      entry == r.entries().end() ? std::nullopt : std::optional<Kind>{entry->second.kind})
                << "step " << step << ", module " << m;
        }
    }
}

// Shipping through inserts out of order, replacements of staged, shipped and UI-resident entries,
// and removals moves exactly the staged objects that are placed, in ascending identity, and
// leaves every other entry as it was.
TEST(ModuleRegistry, ShippingFollowsTheEntries) {
    enum class State { Staged, Shipped, Resident };
    const Kind kinds[] = {Kind::Sin, Kind::TeleTx, Kind::Vca, Kind::TeleRx, Kind::Sqr};
    ModuleRegistry r;
    // An independent record of what each entry should be; an id missing from it is unregistered.
    std::map<ModuleId, State> model;
    vantel_test::SplitMix64 next{2024};
    for (int step = 0; step < 500; ++step) {
        const ModuleId id{next() % 24};
        // One draw in four removes, one ships, and the other two insert, so the registry stays
        // well filled.
        switch (next() % 4) {
            case 0:
                if (r.contains(id)) {
                    r.remove(id);
                    model.erase(id);
                }
                break;
            case 1: {
                std::map<ModuleId, int> placed;
                // Registered ids stay below 24, so 24 and 25 are placements without an entry,
                // which ship must ignore.
                for (std::uint64_t m = 0; m < 26; ++m)
                    if (next() % 3 != 0) placed.emplace(ModuleId{m}, 0);
                Ids want;
                // The model is walked in ascending id, which gives the order ship must return.
                // Taking s by reference lets the same pass mark those entries as shipped.
                for (auto& [m, s] : model)
                    if (s == State::Staged && placed.count(m) != 0) {
                        want.push_back(m);
                        s = State::Shipped;
                    }
                Ids got;
                for (const Module& module : r.ship(placed)) got.push_back(module.id());
                ASSERT_EQ(got, want) << "step " << step;
                break;
            }
            default: {
                const Kind kind = kinds[next() % std::size(kinds)];
                r.insert(make(kind, id.value));
                // Assignment overwrites any earlier state, so a shipped id that receives a new
                // engine module counts as staged again.
                model[id] = vantel_dsp::modules::residence(kind) ? State::Resident : State::Staged;
            }
        }
        // Checked after every step, whichever action ran: a staged object must exist exactly where
        // the model says so, which also shows that entries left out of a placement keep theirs.
        for (std::uint64_t m = 0; m < 24; ++m) {
            auto s = model.find(ModuleId{m});
            ASSERT_EQ(r.staged_mut(ModuleId{m}) != nullptr, s != model.end() && s->second == State::Staged)
                << "step " << step << ", module " << m;
        }
    }
}
