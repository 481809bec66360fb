/*
 * Turns SVG path data into calls on a graphics path in one left-to-right pass. The parser loop
 * asks a scanner whether a number or a command letter comes next, then pulls the arguments that
 * command takes. The current point, the subpath's start and the last control point carry over
 * between commands, and relative coordinates and smooth curves are worked out from them. A
 * malformed argument drops the whole result, not only the tail.
 */
#include "vantel/icons/svg_path.hpp"

#include <cmath>
#include <numbers>

namespace vantel::icons {

namespace {

using graphics::Path;
using graphics::Vec2;

// A forward-only cursor over a view of the text. A failed number does not rewind, since the parser
// gives up at the first failure.
class Scanner {
public:
    explicit Scanner(std::string_view t) : t_(t) {}

    void skip_separators() {
        while (i_ < t_.size() && (is_space(t_[i_]) || t_[i_] == ',')) ++i_;
    }
    bool at_end() {
        skip_space();
        return i_ >= t_.size();
    }
    // The next character when it starts a number.
    bool number_ahead() {
        skip_separators();
        if (i_ >= t_.size()) return false;
        const char c = t_[i_];
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    }
    std::optional<char> command() {
        skip_space();
        if (i_ >= t_.size()) return std::nullopt;
        return t_[i_++];
    }
    // A number in the path grammar: "6.87.6" is 6.87 then .6, "1e-3" has an exponent.
    std::optional<double> number() {
        skip_separators();
        const std::size_t start = i_;
        if (i_ < t_.size() && (t_[i_] == '-' || t_[i_] == '+')) ++i_;
        bool digits = false;
        while (i_ < t_.size() && is_digit(t_[i_])) ++i_, digits = true;
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            while (i_ < t_.size() && is_digit(t_[i_])) ++i_, digits = true;
        }
        if (!digits) return std::nullopt;
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            // Looks ahead with j, so that an 'e' without digits after it stays unread.
            std::size_t j = i_ + 1;
            if (j < t_.size() && (t_[j] == '-' || t_[j] == '+')) ++j;
            if (j < t_.size() && is_digit(t_[j])) {
                i_ = j;
                while (i_ < t_.size() && is_digit(t_[i_])) ++i_;
            }
        }
        // The grammar's own numbers: strtod would also take "inf", hex and locales.
        double v = 0.0;
        std::size_t k = start;
        double sign = 1.0;
        if (t_[k] == '-' || t_[k] == '+') sign = t_[k++] == '-' ? -1.0 : 1.0;
        while (k < i_ && is_digit(t_[k])) v = v * 10.0 + (t_[k++] - '0');
        if (k < i_ && t_[k] == '.') {
            ++k;
            double scale = 0.1;
            while (k < i_ && is_digit(t_[k])) v += (t_[k++] - '0') * scale, scale *= 0.1;
        }
        if (k < i_) {  // exponent
            ++k;
            int es = 1, e = 0;
            if (t_[k] == '-' || t_[k] == '+') es = t_[k++] == '-' ? -1 : 1;
            while (k < i_) e = std::min(e * 10 + (t_[k++] - '0'), 400);
            v *= std::pow(10.0, es * e);
        }
        return sign * v;
    }
    // An arc flag: one digit, 0 or 1, which may be packed against what follows ("0110,10").
    std::optional<bool> flag() {
        skip_separators();
        if (i_ >= t_.size() || (t_[i_] != '0' && t_[i_] != '1')) return std::nullopt;
        return t_[i_++] == '1';
    }

private:
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    void skip_space() {
        while (i_ < t_.size() && is_space(t_[i_])) ++i_;
    }
    std::string_view t_;
    std::size_t i_ = 0;
};

// The endpoint arc of the path grammar as cubic pieces of at most 90 degrees (the SVG
// implementation notes' conversion to the centre form).
void arc_to(Path& path, Vec2 p0, double rx, double ry, double angle_deg, bool large, bool sweep, Vec2 p1) {
    if (p0 == p1) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // The radii are divisors from here on, so a zero one leaves early as a straight line.
    if (rx == 0.0 || ry == 0.0) {
        path.line_to(p1);
        return;
    }
    const double phi = angle_deg * std::numbers::pi / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    // Half the chord, turned back by phi so that the ellipse's axes line up with x and y.
    const double dx = (p0.x - p1.x) / 2.0, dy = (p0.y - p1.y) / 2.0;
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    // Above 1 the ellipse is too small to reach both points, and both radii grow by the same
    // factor. Radii of 5 across a chord of 20 give 4, so they double to 10.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1.0) {
        const double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push num slightly below zero after the radii were scaled, and sqrt would then
    // give NaN.
    double coef = den == 0.0 ? 0.0 : std::sqrt(std::max(0.0, num / den));
    // Two centres fit the same ends and radii. From (10,0) to (0,10) with radius 10, large 0 and
    // sweep 1 give the centre (0,0), while large 0 and sweep 0 give (10,10).
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const double cx = cs * cxp - sn * cyp + (p0.x + p1.x) / 2.0;
    const double cy = sn * cxp + cs * cyp + (p0.y + p1.y) / 2.0;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta = angle(1.0, 0.0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // atan2 stays within half a turn, so a full turn is added or taken until the sign follows
    // sweep: +90 degrees with sweep 0 becomes -270.
    if (!sweep && delta > 0) delta -= 2.0 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2.0 * std::numbers::pi;

    // The small subtraction keeps rounding from cutting an exact quarter turn in two; 270 degrees
    // make three pieces.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2.0) - 1e-9)));
    const double step = delta / pieces;
    // The handle length as a share of the derivative, about 0.552 for a quarter turn. It takes the
    // sign of step, so the handles also point the right way on a backward arc.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    auto point = [&](double a) {
        const double ex = rx * std::cos(a), ey = ry * std::sin(a);
        return Vec2{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy};
    };
    auto deriv = [&](double a) {
        const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
        return Vec2{cs * ex - sn * ey, sn * ex + cs * ey};
    };
    double a = theta;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const Vec2 from = point(a);
        // The last piece ends on p1 itself, because the parser carries on from there and rounding
        // would leave a gap.
        const Vec2 to = i + 1 == pieces ? p1 : point(b);
        path.curve_to(from + deriv(a) * k, to - deriv(b) * k, to);
        a = b;
    }
}

}  // namespace

std::optional<Path> parse_svg_path(std::string_view text) {
    Scanner s(text);
    Path path;
    Vec2 cur{}, start{};
    // Read only when `last` names a curve of the same family.
    Vec2 last_ctrl{};
    char last = 0;  // the previous command, upper case
    // Stays set between rounds, so that further numbers without a letter repeat the command.
    char cmd = 0;
    bool have_point = false;

    while (!s.at_end()) {
        if (!s.number_ahead()) {
            auto c = s.command();
            // Reached when only separators were left: at_end() stops at a comma, and
            // number_ahead() then skipped it.
            if (!c) break;
            cmd = *c;
        } else if (cmd == 0) {
            return std::nullopt;  // numbers before any command
        } else if (cmd == 'Z' || cmd == 'z') {
            return std::nullopt;
        }
        const bool rel = cmd >= 'a' && cmd <= 'z';
        const char up = static_cast<char>(rel ? cmd - 32 : cmd);
        // Fixed before the arguments are read, so all pairs of a relative curve count from the
        // point where it begins.
        const Vec2 base = rel ? cur : Vec2{};
        auto pt = [&]() -> std::optional<Vec2> {
            auto x = s.number();
            if (!x) return std::nullopt;
            auto y = s.number();
            if (!y) return std::nullopt;
            return Vec2{*x, *y} + base;
        };
        // Drawing needs an earlier move. A close leaves have_point set, so drawing can go on from
        // the subpath's start.
        if (up != 'M' && up != 'Z' && !have_point) return std::nullopt;
        switch (up) {
            case 'M': {
                auto p = pt();
                if (!p) return std::nullopt;
                path.move_to(*p);
                cur = start = *p;
                have_point = true;
                // "m5 5 3 0" moves to (5,5) and draws a line to (8,5).
                cmd = rel ? 'l' : 'L';  // further pairs are lines
                last = 'M';
                continue;
            }
            case 'L': {
                auto p = pt();
                if (!p) return std::nullopt;
                path.line_to(*p);
                cur = *p;
                break;
            }
            case 'H': {
                auto x = s.number();
                if (!x) return std::nullopt;
                cur = {*x + (rel ? cur.x : 0.0), cur.y};
                path.line_to(cur);
                break;
            }
            case 'V': {
                auto y = s.number();
                if (!y) return std::nullopt;
                cur = {cur.x, *y + (rel ? cur.y : 0.0)};
                path.line_to(cur);
                break;
            }
            case 'C':
            case 'S': {
                Vec2 c1;
                if (up == 'C') {
                    auto p = pt();
                    if (!p) return std::nullopt;
                    c1 = *p;
                } else {
                    // The last control point mirrored through the current point: cur (10,0) and
                    // last_ctrl (8,3) give (12,-3).
                    c1 = (last == 'C' || last == 'S') ? cur * 2.0 - last_ctrl : cur;
                }
                auto c2 = pt();
                if (!c2) return std::nullopt;
                auto p = pt();
                if (!p) return std::nullopt;
                path.curve_to(c1, *c2, *p);
                last_ctrl = *c2;
                cur = *p;
                break;
            }
            case 'Q':
            case 'T': {
                Vec2 c;
                if (up == 'Q') {
                    auto p = pt();
                    if (!p) return std::nullopt;
                    c = *p;
                } else {
                    c = (last == 'Q' || last == 'T') ? cur * 2.0 - last_ctrl : cur;
                }
                auto p = pt();
                if (!p) return std::nullopt;
                path.quad_to(c, *p);
                // A T stores its mirrored point too, so the next T in a run mirrors that one.
                last_ctrl = c;
                cur = *p;
                break;
            }
            case 'A': {
                auto rx = s.number();
                if (!rx) return std::nullopt;
                auto ry = s.number();
                if (!ry) return std::nullopt;
                auto rot = s.number();
                if (!rot) return std::nullopt;
                // In "0110,10" the flags are 0 and 1 and the point is (10,10); number() would
                // swallow 0110 whole.
                auto large = s.flag();
                if (!large) return std::nullopt;
                auto sweep = s.flag();
                if (!sweep) return std::nullopt;
                auto p = pt();
                if (!p) return std::nullopt;
                arc_to(path, cur, *rx, *ry, *rot, *large, *sweep, *p);
                cur = *p;
                break;
            }
            case 'Z':
                path.close();
                cur = start;
                last = 'Z';
                cmd = 0;  // numbers right after a close are an error
                continue;
            default: return std::nullopt;
        }
        last = up;
    }
    // Text of nothing but spaces also gets here and gives an empty path, not none.
    return path;
}

}  // namespace vantel::icons
