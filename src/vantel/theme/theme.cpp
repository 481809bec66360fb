/*
 * Turns the theme list into a sorted registry and cross-fades the colours on screen when the
 * selection changes. Filling the registry selects the default theme outright. A later selection
 * goes through start_fade(), which moves the index at once and leaves process() to bring `current`
 * over to the target frame by frame. An unread theme is filled by the first call that needs the
 * registry, so read() comes before the entries are touched.
 */
#include "vantel/theme/theme.hpp"

#include <algorithm>
#include <random>

#include "vantel/assets/assets.hpp"
#include "vantel/theme/theme_list.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::theme {

namespace {

std::string_view embedded_list() {
    auto text = assets::find("themes.json");
    VANTEL_ASSERT(text.has_value(), "the theme list is embedded");
    return *text;
}

}  // namespace

std::vector<Entry> registry_order(std::vector<Entry> entries) {
    // Stable, so entries of the same cast and name keep their list order and select() finds the
    // one listed first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const Cast ca = cast_of(a.colors), cb = cast_of(b.colors);
        if (ca != cb) return ca == Cast::Dark;
        // Byte order of the UTF-8 text: compare as unsigned characters.
        return std::lexicographical_compare(
            a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    return entries;
}

Theme::Theme() : Theme(embedded_list()) {}

Theme::Theme(std::string_view json) { fill(json); }

Theme Theme::unread() { return Theme(Unread{}); }

void Theme::read_embedded() const {
    unread_ = false;
    fill(embedded_list());
}

void Theme::fill(std::string_view json) const {
    auto records = read_theme_list(json);
    if (!records) vantel_core::fatal(records.error().message);
    std::vector<Entry> entries;
    entries.reserve(records->size());
    for (const GoghTheme& r : *records) entries.push_back(Entry{r.name, Colors::from(r)});
    entries_ = registry_order(std::move(entries));
    auto aura = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.name == kDefaultTheme; });
    // Past this check the registry holds at least one entry, which the modulo in next() and the
    // size() - 1 in prev() and random() rely on.
    if (aura == entries_.end()) vantel_core::fatal(std::string("the registry ships ") + std::string(kDefaultTheme));
    index_ = std::size_t(aura - entries_.begin());
    current = from = to = aura->colors;
}

void Theme::start_fade(std::size_t index) {
    index_ = index;
    // Starts from the colours on screen, not from the old target, so a switch in the middle of a
    // fade does not jump.
    from = current;
    to = entries_[index].colors;
    fading_ = true;
    elapsed_ = 0.0f;
}

void Theme::next() {
    read();
    start_fade((index_ + 1) % entries_.size());
}

void Theme::prev() {
    read();
    start_fade(index_ == 0 ? entries_.size() - 1 : index_ - 1);
}

void Theme::show(std::size_t index) {
    read();
    VANTEL_ASSERT(index < entries_.size(), "a theme index lies inside the registry");
    start_fade(index);
}

void Theme::random(std::uint64_t seed) {
    read();
    std::mt19937_64 rng(seed);
    start_fade(std::uniform_int_distribution<std::size_t>(0, entries_.size() - 1)(rng));
}

void Theme::random() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    random(rng());
}

bool Theme::select(std::string_view name) {
    read();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) {
            start_fade(i);
            return true;
        }
    return false;
}

void Theme::process(float dt) {
    if (!fading_) return;
    elapsed_ += dt;
    const float t = elapsed_ / kFadeSeconds;
    if (t >= 1.0f) {
        // Lands on the target itself, with no rounding left over from the blend.
        current = to;
        fading_ = false;
        return;
    }
    // Eases in and out, the two halves meeting at 0.5. A quarter of the time gives 2 × 0.25² =
    // 0.125 of the blend, three quarters gives 1 − 0.5² / 2 = 0.875.
    const float e = t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
    for (std::size_t i = 0; i < Colors::kCount; ++i) current.at(i) = mix(from.at(i), to.at(i), e);
}

std::vector<std::string_view> Theme::names() const {
    read();
    std::vector<std::string_view> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.emplace_back(e.name);
    return out;
}

}  // namespace vantel::theme
