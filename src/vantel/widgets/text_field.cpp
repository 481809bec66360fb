/*
 * Turns key presses and caret placements into edits of one UTF-8 string, the selection being the
 * span between an anchor and a caret. Typing and deleting leave the two equal, while Shift with a
 * movement key moves the caret alone and so stretches the selection. Indices from callers are
 * floored to a character boundary, and the steps to a neighbouring boundary then start from one.
 * Enter and Escape change no text: they only return the outcome for the owner to act on.
 */
#include "vantel/widgets/text_field.hpp"

#include <algorithm>

#include "vantel_core/utf8.hpp"

namespace vantel::widgets::text_field {

namespace {

// UTF-8 writes each byte after a character's first as 10xxxxxx; é, stored as C3 A9, has one such
// byte.
bool continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

}  // namespace

bool typable(char32_t c) {
    if (c < 32 || (c >= 127 && c <= 159)) return false;
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

TextField::TextField(std::string text) : text_(std::move(text)) { anchor_ = caret_ = text_.size(); }

// Clamps to the text's length, then backs out of a character's middle: in é alone, index 1 becomes
// 0, while 2, the end, stays.
std::size_t TextField::floor_boundary(std::size_t index) const {
    index = std::min(index, text_.size());
    while (index > 0 && index < text_.size() && continuation(text_[index])) --index;
    return index;
}

std::size_t TextField::boundary_before(std::size_t index) const {
    if (index == 0) return 0;
    --index;
    while (index > 0 && continuation(text_[index])) --index;
    return index;
}

std::optional<std::size_t> TextField::boundary_after(std::string_view text, std::size_t index) {
    if (index >= text.size()) return std::nullopt;
    ++index;
    while (index < text.size() && continuation(text[index])) ++index;
    return index;
}

void TextField::place_caret(std::size_t index) {
    clock = 0.0f;
    anchor_ = caret_ = floor_boundary(index);
}

// The anchor stays put, so the selection grows, shrinks or flips around it.
void TextField::extend_to(std::size_t index) {
    clock = 0.0f;
    caret_ = floor_boundary(index);
}

std::optional<std::pair<std::size_t, std::size_t>> TextField::selection() const {
    if (anchor_ == caret_) return std::nullopt;
    return std::pair{std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

// Removes the half-open range; both ends must be boundaries, or part of a character would stay
// behind.
void TextField::erase(std::size_t from, std::size_t to) {
    text_.erase(from, to - from);
    anchor_ = caret_ = floor_boundary(from);
}

void TextField::delete_selection() {
    if (const auto sel = selection()) erase(sel->first, sel->second);
}

void TextField::insert(char32_t c) {
    clock = 0.0f;
    // This must come first: it moves the caret to where the selection began, which is where the
    // new bytes go.
    delete_selection();
    std::string bytes;
    vantel_core::append_utf8(bytes, c);
    text_.insert(caret_, bytes);
    anchor_ = caret_ = caret_ + bytes.size();
}

FieldOutcome TextField::key(std::optional<KeyCode> key, std::optional<char32_t> character, Mods mods) {
    clock = 0.0f;
    const bool command = mods.ctrl || mods.super_key;
    const auto sel = selection();
    if (key) switch (*key) {
            case KeyCode::KeyA:
                // Without the command modifier this is an ordinary letter, left to the character
                // insertion below the switch.
                if (!command) break;
                anchor_ = 0;
                caret_ = text_.size();
                return FieldOutcome::Continue;
            case KeyCode::Backspace:
                if (sel)
                    erase(sel->first, sel->second);
                else if (caret_ > 0)
                    erase(boundary_before(caret_), caret_);
                return FieldOutcome::Continue;
            case KeyCode::Delete:
                if (sel)
                    erase(sel->first, sel->second);
                else if (const auto next = boundary_after(text_, caret_))
                    erase(caret_, *next);
                return FieldOutcome::Continue;
            case KeyCode::Enter:
            case KeyCode::NumpadEnter: return FieldOutcome::Commit;
            case KeyCode::Escape: return FieldOutcome::Cancel;
            case KeyCode::Space:
                // Returning here keeps a space that also arrives as the character from being
                // inserted twice.
                if (!command) insert(U' ');
                return FieldOutcome::Continue;
            case KeyCode::Home:
                caret_ = 0;
                if (!mods.shift) anchor_ = caret_;
                return FieldOutcome::Continue;
            case KeyCode::End:
                caret_ = text_.size();
                if (!mods.shift) anchor_ = caret_;
                return FieldOutcome::Continue;
            case KeyCode::ArrowLeft:
                // A plain arrow only collapses the selection to its edge on that side; it does not
                // also step over a character.
                if (sel && !mods.shift) {
                    anchor_ = caret_ = sel->first;
                } else {
                    caret_ = boundary_before(caret_);
                    if (!mods.shift) anchor_ = caret_;
                }
                return FieldOutcome::Continue;
            case KeyCode::ArrowRight:
                if (sel && !mods.shift) {
                    anchor_ = caret_ = sel->second;
                } else {
                    caret_ = boundary_after(text_, caret_).value_or(text_.size());
                    if (!mods.shift) anchor_ = caret_;
                }
                return FieldOutcome::Continue;
            default: break;
        }
    // Reached by keys that returned nothing above and by input without a key; a command chord
    // types nothing.
    if (character && typable(*character) && !command) insert(*character);
    return FieldOutcome::Continue;
}

}  // namespace vantel::widgets::text_field
