/*
 * Reads the theme list in one pass over JSON parser events, with no document tree in between. The
 * depth counter tells the handlers where they are: 0 is outside, 1 inside the top array, 2 inside
 * a record, and more than 2 inside something being skipped. A record in object form is filled by
 * key and checked off in a bit set, one in array form by a running count. A handler stops the
 * parse by returning false, and the first message stored is the one reported.
 */
#include "vantel/theme/theme_list.hpp"

#include <bitset>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantel::theme {

namespace {

using json = nlohmann::json;
constexpr std::size_t kMaxDepth = 128;

// Walks the token stream once; nothing but the records is ever built.
class ListReader : public nlohmann::json_sax<json> {
public:
    std::vector<GoghTheme> records;
    std::string error;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool) override { return scalar(nullptr); }
    bool number_integer(number_integer_t) override { return scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
    bool string(string_t& s) override { return scalar(&s); }
    bool binary(binary_t&) override { return scalar(nullptr); }

    bool start_object(std::size_t) override {
        if (!enter()) return false;
        // enter() has already counted this object, so depth 1 means the top-level value itself is
        // an object.
        if (depth_ == 1) return fail("the theme list is a JSON array");
        if (depth_ == 2) {
            records.emplace_back();
            seen_.reset();
            in_object_ = true;
            return true;
        }
        return skip_container();
    }
    bool key(string_t& k) override {
        // Keys inside a skipped container are ignored, even when they are spelled like a field.
        if (depth_ != 2) return true;
        // An unknown key leaves `field_` empty, which is how scalar() and skip_container() know to
        // pass over its value.
        field_.reset();
        for (std::size_t i = 0; i < GoghTheme::kFieldCount; ++i)
            if (GoghTheme::key(i) == k) field_ = i;
        // The record was appended when it opened, so records.size() is its number counted from 1.
        if (field_ && seen_.test(*field_))
            return fail(fmt::format("theme {}: the field `{}` is given twice", records.size(), k));
        return true;
    }
    bool end_object() override {
        if (depth_ == 2) {
            for (std::size_t i = 0; i < GoghTheme::kFieldCount; ++i)
                if (!seen_.test(i))
                    return fail(fmt::format("theme {}: the field `{}` is missing", records.size(), GoghTheme::key(i)));
            in_object_ = false;
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (!enter()) return false;
        if (depth_ == 2) {
            records.emplace_back();
            count_ = 0;
            in_object_ = false;
            return true;
        }
        if (depth_ > 2) return skip_container();
        top_seen_ = true;
        return true;
    }
    bool end_array() override {
        // Only a shortfall is left to catch here: scalar() refuses a 21st value as it arrives.
        if (depth_ == 2 && !in_object_ && count_ != GoghTheme::kFieldCount)
            return fail(fmt::format("theme {}: a theme given as a list has {} texts, not {}", records.size(), count_,
                                    GoghTheme::kFieldCount));
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // An earlier message names the cause more closely, so it is kept.
        if (error.empty()) error = fmt::format("the theme list is not JSON: {}", e.what());
        return false;
    }

    bool top_seen() const { return top_seen_; }

private:
    bool enter() {
        // Counts before testing, so level 128 is accepted and level 129 refused. The end handlers
        // take the level off again.
        if (++depth_ > kMaxDepth) return fail("the theme list nests deeper than 128 levels");
        return true;
    }
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }
    // A container inside a record: only as the value of a key we skip.
    bool skip_container() {
        // At depth 3 the container is the direct value of a key or a list slot. Deeper ones lie
        // inside a value already being skipped.
        if (depth_ == 3 && in_object_ && field_) return wrong_type();
        if (depth_ == 3 && !in_object_) return wrong_type();
        return true;
    }
    bool wrong_type() {
        // A container can follow the 20th text of a list record, when `count_` is 20. The clamp to
        // 19 keeps the key lookup in range.
        const std::string_view name =
            in_object_ ? GoghTheme::key(*field_) : GoghTheme::key(std::min(count_, GoghTheme::kFieldCount - 1));
        return fail(fmt::format("theme {}: the field `{}` is not a text", records.size(), name));
    }
    bool scalar(string_t* s) {
        if (depth_ == 0) return fail("the theme list is a JSON array");
        // No record was opened for this value, hence the + 1: after two records the message speaks
        // of theme 3.
        if (depth_ == 1) return fail(fmt::format("theme {} is neither a record nor a list", records.size() + 1));
        if (depth_ > 2) return true;
        if (in_object_) {
            if (!field_) return true;
            if (!s) return wrong_type();
            // The parser hands over its string by mutable reference, so the text is moved out
            // instead of copied.
            records.back().field(*field_) = std::move(*s);
            seen_.set(*field_);
            field_.reset();
            return true;
        }
        // Tested before the type, so a surplus value is reported as a wrong count whatever it is,
        // and field() is not asked for index 20.
        if (count_ >= GoghTheme::kFieldCount)
            return fail(fmt::format("theme {}: a theme given as a list has {} texts, not more", records.size(),
                                    GoghTheme::kFieldCount));
        if (!s) return wrong_type();
        records.back().field(count_++) = std::move(*s);
        return true;
    }

    std::size_t depth_ = 0;
    bool in_object_ = false;
    bool top_seen_ = false;
    std::optional<std::size_t> field_;
    std::bitset<GoghTheme::kFieldCount> seen_;
    std::size_t count_ = 0;
};

}  // namespace

vantel_core::Result<std::vector<GoghTheme>> read_theme_list(std::string_view text) {
    ListReader reader;
    // The last argument makes the parse strict: text after the closing bracket is an error.
    const bool ok = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
    if (!ok) return vantel_core::err(reader.error.empty() ? std::string("the theme list does not read") : reader.error);
    if (!reader.top_seen()) return vantel_core::err("the theme list is a JSON array");
    return std::move(reader.records);
}

}  // namespace vantel::theme
