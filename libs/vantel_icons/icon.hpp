#pragma once
// The icon catalogue: 1518 two-tone icons, numbered in the byte order of their names. Numbers
// exist only at run time; files store names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel_icons {

inline constexpr std::size_t kCount = 1518;
inline constexpr std::size_t kCategoryCount = 18;

enum class Category : std::uint8_t {
    Arrows,
    Brand,
    Commerce,
    Communication,
    Design,
    Development,
    Education,
    Finance,
    Games,
    Health,
    Map,
    Media,
    Office,
    People,
    Security,
    System,
    Time,
    Weather,
};

std::string_view display_name(Category c);

// One fillable shape: path text in the 256-unit box; secondary shapes are drawn at 20 % opacity.
struct Fill {
    std::string_view path;
    bool primary = true;
    bool operator==(const Fill&) const = default;
};

class Icon {
public:
    // A number outside the catalogue is a broken invariant.
    explicit Icon(std::uint16_t number);

    std::uint16_t number() const { return number_; }
    std::string_view name() const;
    std::vector<std::string_view> tags() const;
    // The secondary shape first (when there is one), then each primary line.
    std::vector<Fill> fills() const;
    Category category() const;

    // The icon of exactly that name.
    static std::optional<Icon> from_name(std::string_view name);

    // "Icon(name)".
    std::string debug() const;
    bool operator==(const Icon&) const = default;
    auto operator<=>(const Icon&) const = default;

private:
    std::uint16_t number_;
};

// Walks the categories in number order from either end.
class CategoryIter {
public:
    std::optional<Category> next();
    std::optional<Category> next_back();
    // Skips `n` categories and answers the one after them.
    std::optional<Category> nth(std::size_t n);
    std::size_t len() const { return back_ - front_; }
    // "CategoryIter { len: N }".
    std::string debug() const;

private:
    std::size_t front_ = 0;
    std::size_t back_ = kCategoryCount;
};

// An optional icon as saved files hold it, read so that a name the catalogue does not know is
// no icon rather than an error.
struct ForgetUnknown {
    std::optional<Icon> icon;
    bool operator==(const ForgetUnknown&) const = default;
};

}  // namespace vantel_icons
