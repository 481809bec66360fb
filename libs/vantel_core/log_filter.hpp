#pragma once
// The log filter: a default level and per-target directives. A directive for `a::b` covers
// `a::b` and its children (`a::b::c`), not `a::bc`; the longest matching directive wins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantel_core/log.hpp"

namespace vantel_core::log {

struct Directive {
    std::string target;
    Level level = Level::Info;
    bool operator==(const Directive&) const = default;
};

struct Filter {
    // Targets no directive covers; errors only, unless the filter text names a bare level.
    Level default_level = Level::Error;
    std::vector<Directive> directives;

    // Adds a directive, taking the place of one for the same target.
    void set(Directive directive);
    // The lowest level that passes for this target.
    Level threshold(std::string_view target) const;
    bool operator==(const Filter&) const = default;
};

struct ParsedFilter {
    Filter filter;
    // One plain sentence per directive that was skipped.
    std::vector<std::string> problems;
};

// Parses "info,vantel::engine=debug,vantel::audio=off": directives separated by commas, each
// `target=level` or a bare default level. Levels are off, error, warn, info, debug and trace,
// in any case. A bad directive is skipped and explained.
ParsedFilter parse_filter(std::string_view text);

std::optional<Level> parse_level(std::string_view text);

// Makes `filter` the process's filter: every target, present and future, takes its threshold.
void install(const Filter& filter);
// The filter installed last, so that who installs one for a while can put the old one back.
// The program installs its filter once, at start, and never reads it back; the tests' scoped
// filters (tests/support/scoped_log_filter.hpp) do, because a test that opens or quiets a target
// must leave the next test of its process the filter it found, and only the registry knows it.
Filter installed_filter();

}  // namespace vantel_core::log
