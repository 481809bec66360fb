/*
 * Tests the log filter on its own and then the macros that write events through it. Parsing turns
 * a comma-separated text into a default level and a list of target directives, and a threshold
 * lookup picks the directive for a target. The output tests install a filter inside a child
 * process, which keeps the change of global state out of the other tests and lets the parent
 * compare the captured output. A small helper replaces source positions by a placeholder, except
 * in the test that checks the position itself.
 */
#include "vantel_core/log.hpp"
#include "vantel_core/log_filter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "support/child_process.hpp"

using namespace vantel_core::log;
using ::testing::HasSubstr;

TEST(LogFilter, ParsesDirectives) {
    struct Case {
        const char* text;
        Filter filter;
        std::size_t problems;
    };
    // A bare level sets the default, which is Error when none is given, and the last of several
    // wins. Blank pieces are skipped silently. A faulty piece adds one problem and the rest still
    // counts: in the row with three problems, the missing target, the unknown level and the target
    // with a space are dropped, yet vantel::ui=warn is kept.
    const Case cases[] = {
        {"", {Level::Error, {}}, 0},
        {"debug", {Level::Debug, {}}, 0},
        {" vantel::engine = TRACE , warn ,", {Level::Warn, {{"vantel::engine", Level::Trace}}}, 0},
        {"a=info,b=off,a=debug", {Level::Error, {{"a", Level::Debug}, {"b", Level::Off}}}, 0},
        {"vantel=loud,info", {Level::Info, {}}, 1},
        {"=info,loud,a b=info,vantel::ui=warn", {Level::Error, {{"vantel::ui", Level::Warn}}}, 3},
        {",,,", {Level::Error, {}}, 0},
    };
    for (const Case& c : cases) {
        ParsedFilter parsed = parse_filter(c.text);
        EXPECT_EQ(parsed.filter, c.filter) << c.text;
        EXPECT_EQ(parsed.problems.size(), c.problems) << c.text;
    }
    EXPECT_EQ(parse_filter("vantel=loud").problems.at(0),
              "\"loud\" in \"vantel=loud\" is not a level (off, error, warn, info, debug and trace)");
}

TEST(LogFilter, TheLongestDirectiveCoveringATargetWins) {
    Filter f{Level::Warn,
             {{"vantel", Level::Info}, {"vantel::engine", Level::Trace}, {"vantel::engine::worker", Level::Off}}};
    struct Case {
        const char* target;
        Level threshold;
    };
    // A directive covers its target and what follows it after a `::`, not just any longer name:
    // vantel::engineer falls back to vantel and gets Info, and vantelx gets the default Warn.
    const Case cases[] = {
        {"vantel", Level::Info},
        {"vantel::ui", Level::Info},
        {"vantel::engine", Level::Trace},
        {"vantel::engine::plan", Level::Trace},
        {"vantel::engine::worker", Level::Off},
        {"vantel::engineer", Level::Info},
        {"vantelx", Level::Warn},
        {"opengl", Level::Warn},
    };
    for (const Case& c : cases) EXPECT_EQ(f.threshold(c.target), c.threshold) << c.target;
}

TEST(LogFilter, ALaterDirectiveTakesThePlaceOfOneForTheSameTarget) {
    Filter f = parse_filter("vantel=debug,vantel::engine=trace").filter;
    // The replacement keeps the old entry's position; the vectors are compared in order, so
    // appending it at the end would fail.
    f.set({"vantel", Level::Info});
    EXPECT_EQ(f.directives, (std::vector<Directive>{{"vantel", Level::Info}, {"vantel::engine", Level::Trace}}));
}

namespace {
// Keeps the macro at one call site while the target varies from call to call.
void log_at_one_site(std::string_view target, const char* text) { VANTEL_WARN(target, "{}", text); }
// Must stay directly above log_here: the constant is the source line after its own, where the
// error event is written.
constexpr int event_line = __LINE__ + 1;
void log_here() { VANTEL_ERROR("vantel", "here"); }
// Each ":{digits}:" becomes ":N:".
std::string without_line_numbers(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // At a colon, end runs over the digits that follow. In `cpp:12: x` it stops at the second
        // colon, and `:12` becomes `:N`; in `vantel::early` no digit follows, so the colons are
        // copied as they are.
        std::size_t end = i + 1;
        while (text[i] == ':' && end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > i + 1 && end < text.size() && text[end] == ':') {
            out += ":N";
            // The loop's own increment then lands on the closing colon, which is copied next and
            // may itself open another number.
            i = end - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}
}  // namespace

TEST(Log, WritesFilteredEventsToStandardOutput) {
    auto outcome = vantel_test::run_in_child([] {
        VANTEL_INFO("vantel::early", "before install only warnings pass");
        VANTEL_WARN("vantel::early", "early warning");
        // The default becomes info, with a stricter level for one target and a looser one for
        // another; the events before this call meet the filter in force at the start.
        install(parse_filter("info,vantel::quiet=error,vantel::loud=trace").filter);
        VANTEL_INFO("vantel::early", "count={} name={}", 3, "x");
        VANTEL_WARN("vantel::quiet", "hidden");
        VANTEL_TRACE("vantel::loud", "traced");
        VANTEL_DEBUG("vantel", "hidden too");
        // One call site serving two targets keeps each target's filter.
        log_at_one_site("vantel::quiet", "hidden at a shared site");
        log_at_one_site("vantel::loud", "shown at a shared site");
        // Repeats the first target after the second was shown, so a decision remembered from the
        // call in between would let this text through.
        log_at_one_site("vantel::quiet", "hidden again");
    });
    ASSERT_TRUE(outcome.exited(0));
    // The level is padded on the left to five characters, so WARN and INFO start with a space and
    // TRACE does not.
    EXPECT_EQ(without_line_numbers(outcome.out),
              " WARN vantel::early: log_test.cpp:N: early warning\n"
              " INFO vantel::early: log_test.cpp:N: count=3 name=x\n"
              "TRACE vantel::loud: log_test.cpp:N: traced\n"
              " WARN vantel::loud: log_test.cpp:N: shown at a shared site\n");
}

TEST(Log, TheInstalledFilterCanBePutBack) {
    auto outcome = vantel_test::run_in_child([] {
        const Filter start = installed_filter();
        const Filter loud = parse_filter("trace,vantel::quiet=off").filter;
        install(loud);
        // The child tells of a mismatch through its exit code, which the parent's exited(0) check
        // then rejects.
        if (!(installed_filter() == loud)) std::exit(2);
        install(start);
        VANTEL_WARN("vantel", "warnings pass again");
        VANTEL_INFO("vantel", "info does not");
    });
    ASSERT_TRUE(outcome.exited(0));
    EXPECT_EQ(without_line_numbers(outcome.out), " WARN vantel: log_test.cpp:N: warnings pass again\n");
}

TEST(Log, NamesTheSourceLineOfTheEvent) {
    // No filter is installed in this child: the one in force at the start already lets errors
    // through.
    auto outcome = vantel_test::run_in_child(log_here);
    EXPECT_EQ(outcome.out, "ERROR vantel: log_test.cpp:" + std::to_string(event_line) + ": here\n");
}
