/*
 * Turns filter text into per-target thresholds and sends the events that pass to standard output
 * through spdlog. parse_filter builds a Filter, and install copies it into a process-wide Registry
 * and applies it to the targets that already exist. An event finds its Target through
 * target_named, is tested against that target's atomic threshold, and goes by emit to the target's
 * own logger; the loggers share one sink. The registry mutex guards the target map and the filter.
 */
#include "vantel_core/log.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "vantel_core/log_filter.hpp"

namespace vantel_core::log {

namespace {

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

// The level as a right-aligned upper-case word, so that messages line up.
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    // The default branch prints ERROR for any level not listed, spdlog's critical among them.
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view word;
        switch (msg.level) {
            case spdlog::level::trace: word = "TRACE"; break;
            case spdlog::level::debug: word = "DEBUG"; break;
            case spdlog::level::info: word = " INFO"; break;
            case spdlog::level::warn: word = " WARN"; break;
            default: word = "ERROR"; break;
        }
        dest.append(word.data(), word.data() + word.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// Targets and the filter. Never destroyed: threads may still log while the process exits.
struct Registry {
    std::mutex mutex;
    // Targets are held by pointer so that their addresses survive a rehash of the map; call sites
    // cache those addresses.
    std::unordered_map<std::string, std::unique_ptr<Target>> targets;
    // Until start-up installs the filter from the environment, warnings and errors pass.
    Filter filter{Level::Warn, {}};
    std::shared_ptr<spdlog::sinks::stdout_color_sink_mt> sink;

    Registry() : sink(std::make_shared<spdlog::sinks::stdout_color_sink_mt>()) {
        auto formatter =
            std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, std::string("\n"));
        formatter->add_flag<LevelFlag>('*').set_pattern("%^%*%$ %n: %s:%#: %v");
        sink->set_formatter(std::move(formatter));
    }
};

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

bool covers(std::string_view directive, std::string_view target) {
    if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) return false;
    return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

constexpr std::string_view level_list = "off, error, warn, info, debug and trace";

}  // namespace

// The threshold stays at Off until target_named sets it. The spdlog logger is opened to trace
// because its own default level, info, would drop debug and trace events that threshold_ had let
// pass. registry() takes no lock, so this may run while target_named holds the mutex.
Target::Target(std::string name)
    : name_(std::move(name)),
      threshold_(static_cast<int>(Level::Off)),
      logger_(new spdlog::logger(name_, registry().sink)) {
    static_cast<spdlog::logger*>(logger_)->set_level(spdlog::level::trace);
}

void Target::emit(Level level, const char* file, int line, std::string_view message) const {
    static_cast<spdlog::logger*>(logger_)->log(spdlog::source_loc{file, line, ""}, to_spdlog(level), message);
}

// Look-up and creation happen under one lock, so two threads asking for the same new name get the
// same Target. The mutex is not recursive, so code that holds it must not call this.
const Target& target_named(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(std::string(name));
    if (it == r.targets.end()) {
        auto t = std::make_unique<Target>(std::string(name));
        t->set_threshold(r.filter.threshold(name));
        it = r.targets.emplace(std::string(name), std::move(t)).first;
    }
    return *it->second;
}

bool enabled(Level level, std::string_view target) noexcept { return target_named(target).enabled(level); }

void emit(Level level, std::string_view target, const char* file, int line, std::string_view message) {
    target_named(target).emit(level, file, line, message);
}

// Replacing in place keeps one directive per target: the later of "a=info,a=debug" wins, and
// threshold has no two entries of equal length to choose between.
void Filter::set(Directive directive) {
    for (Directive& d : directives) {
        if (d.target == directive.target) {
            d.level = directive.level;
            return;
        }
    }
    directives.push_back(std::move(directive));
}

// With a=debug and a::b=off, target a::b::c is covered by both and the longer one gives Off, while
// a::d gets Debug.
Level Filter::threshold(std::string_view target) const {
    const Directive* best = nullptr;
    for (const Directive& d : directives)
        if (covers(d.target, target) && (best == nullptr || d.target.size() > best->target.size())) best = &d;
    return best ? best->level : default_level;
}

std::optional<Level> parse_level(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "off") return Level::Off;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

ParsedFilter parse_filter(std::string_view text) {
    ParsedFilter out;
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view item = trim(text.substr(0, comma));
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                if (auto level = parse_level(item))
                    out.filter.default_level = *level;
                else
                    out.problems.push_back(
                        fmt::format("\"{}\" is neither a level ({}) nor target=level", item, level_list));
            } else {
                // The first "=" splits the item, so "a=b=c" gives target "a" and level text "b=c",
                // which is reported as not a level.
                std::string_view target = trim(item.substr(0, eq));
                std::string_view level_text = trim(item.substr(eq + 1));
                auto level = parse_level(level_text);
                if (target.empty())
                    out.problems.push_back(fmt::format("\"{}\" names no target before \"=\"", item));
                else if (target.find_first_of(" \t=") != std::string_view::npos)
                    out.problems.push_back(fmt::format("\"{}\" is not a target name", target));
                else if (!level)
                    out.problems.push_back(
                        fmt::format("\"{}\" in \"{}\" is not a level ({})", level_text, item, level_list));
                else
                    out.filter.set(Directive{std::string(target), *level});
            }
        }
        // The last item has no comma after it. Leaving here matters because npos + 1 wraps to 0,
        // and the text would never shrink.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// Filter and thresholds change under the lock that target_named also takes, so a target created at
// the same time cannot keep a threshold from the old filter. Call sites with a cached pointer see
// the new level through the atomic, without a fresh look-up.
void install(const Filter& filter) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.filter = filter;
    for (auto& [name, t] : r.targets) t->set_threshold(filter.threshold(name));
}

Filter installed_filter() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.filter;
}

}  // namespace vantel_core::log
