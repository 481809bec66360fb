/*
 * Explains the character of an effect cell that is pointed at, as a title, a phrase and the range
 * of characters the phrase covers. read finds the command in the catalog, chooses which part of
 * the parameter is meant, and takes the state from the highlighter's run under that character.
 * title_of then words the command, and value_phrase words the parameter, falling back on
 * general_phrase and the catalog's own lines when the value has no special wording. Characters are
 * counted with the command at 0 and the two digits at 1 and 2.
 */
#include "vantel/effect_help/reading.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <span>

#include "vantel/widgets/matcher.hpp"
#include "vantel_core/utf8.hpp"
#include "vantel_dsp/formats/display.hpp"
#include "vantel_dsp/formats/highlight.hpp"

namespace vantel::effect_help::reading {

namespace {

namespace hl = vantel_dsp::formats::highlight;
using catalog::Command;
using catalog::EffectCode;
using catalog::Key;
using catalog::Operand;
using tracker_edit::SubCol;

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// In these two formats a digit of 15 can mark a fine move, and on a portamento a high digit of 14
// marks an extra fine one.
bool s3m_or_it(TrackerFormat f) { return f == TrackerFormat::S3M || f == TrackerFormat::IT; }

// Empty for extended and volume column keys. title_of then keeps the bare name, and value_phrase
// goes straight to the general lines.
std::optional<EffectCode> effect_code(const Command& c) {
    if (const auto* e = std::get_if<Key::Effect>(&c.key.v)) return e->code;
    return std::nullopt;
}

bool is_volume_slide(EffectCode code) {
    return code == EffectCode::VolumeSlide || code == EffectCode::GlobalVolumeSlide ||
           code == EffectCode::ChannelVolumeSlide;
}

Mark first_mark(const Command& c, TrackerFormat format) {
    const Command::Lines lines = c.lines(format);
    if (lines.empty()) vantel_core::fatal("a command explains its parameter");
    return lines.front().mark;
}

// A command whose parameter is one byte has no separate digits, so either digit stands for the
// whole. On the command character, the mark of the command's first line decides.
Mark choose_focus(const Command& c, TrackerFormat format, SubCol sub) {
    switch (sub) {
        case SubCol::FxCmd: return first_mark(c, format);
        case SubCol::FxHi:
            if (c.operand == Operand::Nibbles) return Mark::X;
            if (c.operand == Operand::Byte) return Mark::Whole;
            return first_mark(c, format);
        case SubCol::FxLo: return c.operand == Operand::Byte ? Mark::Whole : Mark::Y;
        default: break;
    }
    vantel_core::fatal(std::string(tracker_edit::name(sub)) + " is not a character of the effect column");
}

// How a volume slide's parameter reads: a plain amount a tick, a fine one-off move, or neither
// (the general help line explains it).
struct Slide {
    enum class Form : std::uint8_t { Plain, Fine, General } form = Form::General;
    int amount = 0;
};

// Positive amounts go up and negative ones down. Callers leave out a zero parameter, which has no
// amount to report.
Slide volume_slide(unsigned x, unsigned y, TrackerFormat format) {
    using F = Slide::Form;
    if (s3m_or_it(format)) {
        // These two come before the fine tests, because a 15 beside a zero is an ordinary amount:
        // 0x0F is 15 down a tick and 0xF0 is 15 up.
        if (x == 0 && y == 15) return {F::Plain, -15};
        if (x == 15 && y == 0) return {F::Plain, 15};
        // With both digits at 15 the move is fine and upward. Otherwise the 15 is the marker and
        // the other digit the amount: 0xF3 is fine, 3 down, and 0x3F is fine, 3 up.
        if (x == 15 && y == 15) return {F::Fine, 15};
        if (x == 15) return {F::Fine, -static_cast<int>(y)};
        if (y == 15 && x >= 1) return {F::Fine, static_cast<int>(x)};
        // Two ordinary digits, as in 0x35, read as 5 down in S3M, while IT leaves them to the
        // general line.
        if (x != 0 && y != 0)
            return format == TrackerFormat::S3M ? Slide{F::Plain, -static_cast<int>(y)} : Slide{F::General, 0};
    }
    // The high digit wins when it is set, so 0x35 outside S3M and IT reads as 3 up.
    return {F::Plain, x != 0 ? static_cast<int>(x) : -static_cast<int>(y)};
}

// The tests on a slide's digits follow the same order as volume_slide, so the title and the phrase
// agree on direction and on what is fine. A change to one needs the same change in the other.
std::string title_of(const Command& c, std::uint8_t p, TrackerFormat format) {
    const unsigned x = p >> 4, y = p & 15u;
    const std::string name(c.name);
    const std::optional<EffectCode> code = effect_code(c);
    if (!code) return name;
    if (is_volume_slide(*code)) {
        if (p == 0) return name;
        if (!s3m_or_it(format)) return name + (x != 0 ? " up" : " down");
        if (x == 0) return name + " down";
        if (y == 0) return name + " up";
        auto fine = [&](std::string_view direction, unsigned by) {
            return fmt::format("Fine {} {} by {}", lower_first(name), direction, by);
        };
        if (x == 15 && y == 15) return fine("up", 15);
        if (x == 15) return fine("down", y);
        if (y == 15) return fine("up", x);
        return format == TrackerFormat::S3M ? name + " down" : name;
    }
    switch (*code) {
        case EffectCode::PortaUp:
        case EffectCode::PortaDown:
            if (s3m_or_it(format) && x == 14) return fmt::format("Extra fine {} by {}", lower_first(name), y);
            if (s3m_or_it(format) && x == 15) return fmt::format("Fine {} by {}", lower_first(name), y);
            return name;
        case EffectCode::TempoSlide:
            if (x == 0) return "Tempo slide down";
            if (x == 1) return "Tempo slide up";
            return name;
        // 31 is the last speed: 0x1F keeps the command's name, while 0x20 gives "Set tempo 32
        // BPM".
        case EffectCode::SetSpeed: return p > 31 ? fmt::format("Set tempo {} BPM", p) : name;
        default: return name;
    }
}

// Looks for a line of the focused mark in order of preference: one whose selector equals the digit
// in the cell, then the first without a selector. Failing both, it lists the selectors that exist.
std::string general_phrase(const Command& c, TrackerFormat format, Mark focus, std::string_view cell) {
    // A focus on the whole parameter looks at the high digit. A cell text too short to hold both
    // digits gives a null character instead of reading past its end.
    const char at = cell.size() > 2 ? cell[focus == Mark::Y ? 2 : 1] : '\0';
    const catalog::Line* chosen = nullptr;
    const catalog::Line* fallback = nullptr;
    for (const catalog::Line* line : c.lines(format)) {
        if (line->mark != focus) continue;
        if (line->selector) {
            if (!chosen && upper_ascii(*line->selector) == upper_ascii(at)) chosen = line;
        } else if (!fallback) {
            fallback = line;
        }
    }
    if (!chosen) chosen = fallback;
    if (chosen) return chosen->text_for(c.operand, format);
    // Reached when the digit matches no selector and the mark has no plain line. With selectors 1
    // and 2 and a digit of 7, the phrase becomes "one of 1, 2".
    const std::vector<std::string> digits = selectors(c, format, focus);
    if (digits.empty()) {
        // Pattern break and the slides that add a volume slide explain their two digits together:
        // a digit under the pointer reads that line rather than an empty list of choices.
        for (const catalog::Line* line : c.lines(format))
            if (line->mark == Mark::Whole && !line->selector) return line->text_for(c.operand, format);
    }
    std::string out = "one of ";
    for (std::size_t i = 0; i < digits.size(); ++i) out += (i ? ", " : "") + digits[i];
    return out;
}

std::string value_phrase(const Command& c, std::uint8_t p, TrackerFormat format, Mark focus, std::string_view cell) {
    const unsigned x = p >> 4, y = p & 15u;
    const std::optional<EffectCode> code = effect_code(c);
    auto general = [&] { return general_phrase(c, format, focus, cell); };
    if (!code) return general();
    if (is_volume_slide(*code) && p != 0) {
        const Slide slide = volume_slide(x, y, format);
        if (slide.form == Slide::Form::Fine) return fine_slide_legend(p, focus, slide.amount);
        if (slide.form == Slide::Form::Plain) {
            const bool up = slide.amount >= 0;
            // The amount belongs to the digit that holds it. For 0x40 the x digit and the whole
            // read "4 a tick, upward", while the y digit, which adds nothing, gets the general
            // line.
            if (focus == Mark::Whole || (focus == Mark::X && up) || (focus == Mark::Y && !up))
                return fmt::format("{} a tick, {}ward", std::abs(slide.amount), up ? "up" : "down");
        }
        return general();
    }
    switch (*code) {
        case EffectCode::PortaUp:
        case EffectCode::PortaDown:
            // A zero parameter has no distance to state, so the general line explains it.
            if (p == 0) break;
            if (s3m_or_it(format) && (x == 14 || x == 15)) {
                if (focus == Mark::X) return "F fine, E extra fine";
                return fmt::format("{} {}", y,
                                   x == 14 ? "a quarter step, on the first tick" : "once, on the first tick");
            }
            return fmt::format("{} a tick, after the first", p);
        case EffectCode::PanningSlide:
            if (format == TrackerFormat::IT && x != 0) {
                if (y == 15) return fine_slide_legend(p, focus, -1);
                if (x == 15) return fine_slide_legend(p, focus, 1);
            }
            break;
        case EffectCode::TempoSlide:
            if (x == 0) return beats(y) + " slower, every tick";
            if (x == 1) return beats(y) + " faster, every tick";
            break;
        case EffectCode::SoundControl:
            if (y == 0) return "surround off";
            if (y == 1) return "surround on";
            return fmt::format("sub-command {}", vantel_dsp::formats::hex_digit(y));
        case EffectCode::SetSpeed:
            if (p > 31) return fmt::format("{} beats a minute", p);
            return fmt::format("{} tick{} a row", p, p == 1 ? "" : "s");
        default: break;
    }
    return general();
}

}  // namespace

// Gives nothing for a command the catalog does not know or the format does not spell. The checks
// inside choose_focus and first_mark rely on that test having passed.
std::optional<Reading> read(std::uint8_t command, std::uint8_t param, TrackerFormat format, SubCol sub) {
    const Command* c = catalog::of_cell(command, param);
    if (!c || !c->spellable(format)) return std::nullopt;
    Mark focus = choose_focus(*c, format, sub);
    const std::size_t examined = focus == Mark::Y ? 2 : 1;

    const auto code = static_cast<EffectCode>(command);
    const hl::Spans spans = hl::effect_spans(code, param, format);
    const hl::Span* run = nullptr;
    std::size_t run_start = 0;
    // Walks the runs, adding up their lengths, until one covers the examined character. With runs
    // of 1 and 2 characters and examined at 2, the first ends too early and the second matches
    // with run_start at 1.
    for (const hl::Span& s : spans.view()) {
        if (examined < run_start + s.text.len) {
            run = &s;
            break;
        }
        run_start += s.text.len;
    }
    if (!run) vantel_core::fatal(fmt::format("a cell's runs do not reach character {}", examined));

    ReadingState state = ReadingState::Plain;
    // The note is tested first, so a command that carries one reads as NotPlayed whatever its run
    // says.
    if (c->note)
        state = ReadingState::NotPlayed;
    else if (run->kind == hl::SpanKind::Inert)
        state = ReadingState::Inert;
    else if (run->kind == hl::SpanKind::Recall)
        state = ReadingState::Recall;
    // A single run that starts at 1 and is 2 long covers both digits, so the explanation holds for
    // the pair and not for the one pointed at. This has to precede the labels below, which take
    // their range from focus.
    if ((state == ReadingState::Recall || state == ReadingState::Inert) && run_start == 1 && run->text.len == 2)
        focus = Mark::Whole;

    const vantel_dsp::formats::CellText cell = vantel_dsp::formats::display::format_effect(code, param, format);
    Reading out;
    out.title = title_of(*c, param, format);
    switch (state) {
        case ReadingState::Recall: out.phrase = "empty -- reuses the channel's last"; break;
        case ReadingState::Inert:
            out.phrase = param == 0 ? "empty, and this format remembers no last" : "both digits set -- no effect";
            break;
        // Plain and NotPlayed both come here, so a command that is not played still has its value
        // explained.
        default: out.phrase = value_phrase(*c, param, format, focus, cell.view()); break;
    }
    switch (focus) {
        case Mark::X: out.focus_label = "x digit", out.focus_start = 1, out.focus_end = 2; break;
        case Mark::Y: out.focus_label = "y digit", out.focus_start = 2, out.focus_end = 3; break;
        case Mark::Whole: out.focus_label = "parameter", out.focus_start = 1, out.focus_end = 3; break;
    }
    out.state = state;
    return out;
}

// Lets a command name stand in the middle of a title. Only the first character changes, and empty
// text stays empty.
std::string lower_first(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells how many bytes the first UTF-8 character takes. A stray continuation
    // byte, 0x80 to 0xBF, counts as one.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string_view first = text.substr(0, length);
    const std::vector<char32_t> decoded =
        vantel_core::decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    std::string out;
    for (char32_t c : decoded) {
        // The one letter whose full lower case is two characters: I with a dot above.
        if (c == U'\u0130') {
            out += "i\u0307";
            continue;
        }
        vantel_core::append_utf8(out, widgets::matcher::lower(c));
    }
    // Uses the size actually taken, not length: in text cut off inside a character, length can
    // exceed the size, and substr would throw.
    out.append(text.substr(first.size()));
    return out;
}

// The sign of amount gives the direction and its absolute value the depth. For 0xF3 with amount
// -3, the whole reads "depth 3, downward, on the first tick only".
std::string fine_slide_legend(std::uint8_t param, Mark focus, int amount) {
    const std::string depth = fmt::format("depth {}, {}ward", std::abs(amount), amount >= 0 ? "up" : "down");
    if (focus == Mark::Whole) return depth + ", on the first tick only";
    // From 0xF0 on, the marker is the high digit and the depth sits in the low one. Otherwise the
    // low digit is the marker, as in 0x3F, and the depth is in the high one.
    const Mark holder = param >= 0xF0 ? Mark::Y : Mark::X;
    if (focus == holder) return depth;
    return "F marks the fine form: one move, on the first tick";
}

std::string beats(unsigned n) { return fmt::format("{} beat{} a minute", n, n == 1 ? "" : "s"); }

// Keeps the catalog's line order, which is the order general_phrase prints. The result is empty
// when no line of that mark has a selector.
std::vector<std::string> selectors(const Command& command, TrackerFormat format, Mark focus) {
    std::vector<std::string> out;
    for (const catalog::Line* line : command.lines(format))
        if (line->mark == focus && line->selector) out.emplace_back(1, *line->selector);
    return out;
}

}  // namespace vantel::effect_help::reading
