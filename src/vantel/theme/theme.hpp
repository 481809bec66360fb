#pragma once
// The theme registry and the cross-fade between themes. Drawing code reads `current` only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/theme/colors.hpp"

namespace vantel::theme {

struct Entry {
    std::string name;
    Colors colors;
};

// How long a switch blends from the colours on screen to the new theme's.
inline constexpr float kFadeSeconds = 0.2f;
inline constexpr std::string_view kDefaultTheme = "Aura";

class Theme {
public:
    // The embedded list in registry order, "Aura" selected, no fade running.
    Theme();
    // The same over a list of our own (tests); a list that does not read, or that lacks "Aura",
    // is a broken invariant.
    explicit Theme(std::string_view json);
    // For a run that draws nothing (a headless render): the embedded list is read, and "Aura"
    // selected, at the first call that needs the registry, so such a run never parses it. Its
    // colours are unset until then.
    static Theme unread();

    void next();
    void prev();
    // An index outside the registry is a broken invariant.
    void show(std::size_t index);
    // A uniformly drawn entry, possibly the one shown; `seed` makes the draw repeatable.
    void random();
    void random(std::uint64_t seed);
    // The first entry of that name, byte for byte; false and no change when there is none.
    bool select(std::string_view name);
    // Advances a running fade by the frame time.
    void process(float dt);

    std::vector<std::string_view> names() const;
    const std::vector<Entry>& entries() const {
        read();
        return entries_;
    }
    std::size_t index() const {
        read();
        return index_;
    }
    const std::string& name() const {
        read();
        return entries_[index_].name;
    }
    bool fading() const { return fading_; }
    Cast cast() const {
        read();
        return cast_of(current);
    }

    // Mutable so that the first look at an unread theme, const as it is, can fill them in.
    mutable Colors current{};
    mutable Colors from{};
    mutable Colors to{};

private:
    struct Unread {};
    explicit Theme(Unread) : unread_(true) {}
    // Reads a list of records into the registry and selects "Aura".
    void fill(std::string_view json) const;
    void read() const {
        if (unread_) read_embedded();
    }
    void read_embedded() const;
    void start_fade(std::size_t index);

    mutable std::vector<Entry> entries_;
    mutable std::size_t index_ = 0;
    mutable bool unread_ = false;
    bool fading_ = false;
    float elapsed_ = 0.0f;
};

// Entries from records in registry order: dark before light, each by name in byte order.
std::vector<Entry> registry_order(std::vector<Entry> entries);

}  // namespace vantel::theme
