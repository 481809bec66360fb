/*
 * Moves the matrix cursor and its selection on key actions and works out what one module's matrix
 * shows of them. `navigate` holds the movement rules; `extend` turns a select action into a cursor
 * action, runs it through `navigate` and rebuilds the selection from its anchor. The bounds come
 * in with each call, so a stored position or track may lie past the end of a matrix that has
 * shrunk until the next move clamps it.
 */
#include "vantel/matrix_edit/matrix_edit.hpp"

#include <algorithm>

namespace vantel::matrix_edit {

using keymap::action::Tag;

std::optional<Cohort> Cohort::of(std::vector<std::pair<ModuleId, GridKind>> grids) {
    if (grids.empty()) return std::nullopt;
    // After the sort the front entry has the lowest id, and its kind decides: (7, Matrix), (3,
    // Pattern), (9, Pattern) gives a Pattern cohort of 3 and 9.
    std::sort(grids.begin(), grids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Cohort cohort{grids.front().second, {}};
    for (const auto& [m, kind] : grids)
        if (kind == cohort.kind) cohort.modules.push_back(m);
    return cohort;
}

bool Cohort::holds(ModuleId m) const { return std::find(modules.begin(), modules.end(), m) != modules.end(); }

MatrixRect MatrixBlock::rect() const {
    // The head may lie before the anchor: positions 5 and 2 give 2 to 5, both ends included.
    return {std::min(anchor.position, head.position), std::max(anchor.position, head.position),
            std::min(anchor.track, head.track), std::max(anchor.track, head.track)};
}

std::optional<MatrixBounds> MatrixBounds::make(std::uint16_t positions, std::uint16_t tracks, std::uint16_t page) {
    // A zero count is refused because 0 - 1 would wrap to 65535 as the last index.
    if (positions == 0 || tracks == 0) return std::nullopt;
    return MatrixBounds{std::uint16_t(positions - 1), std::uint16_t(tracks - 1), std::max<std::uint16_t>(page, 1)};
}

std::optional<MatrixRect> MatrixEdit::target() const {
    if (selection) return selection->rect();
    if (on_track) return MatrixRect{position, position, track, track};
    return std::nullopt;
}

bool MatrixEdit::navigate(Tag action, const MatrixBounds& b) {
    const std::uint16_t k = b.last_position;
    const std::uint16_t e = position;
    // `p` is clamped to the bounds while `e` keeps the stored position, which `CursorEnd` still
    // needs.
    const std::uint16_t p = std::min(k, e);
    const std::uint16_t t = std::min(b.last_track, track);
    const auto onto = [&](std::uint16_t to) {
        on_track = true;
        track = to;
    };
    std::uint16_t to = p;
    switch (action) {
        case Tag::CursorUp:
            if (on_track && t == 0)
                on_track = false;
            else if (on_track)
                track = std::uint16_t(t - 1);
            break;
        case Tag::CursorDown:
            if (on_track)
                track = std::min<std::uint16_t>(b.last_track, std::uint16_t(t + 1));
            else
                onto(0);
            break;
        case Tag::CursorLeft: to = p == 0 ? 0 : std::uint16_t(p - 1); break;
        case Tag::CursorRight: to = std::min<std::uint16_t>(k, std::uint16_t(p + 1)); break;
        case Tag::CursorPageUp: to = p > b.page ? std::uint16_t(p - b.page) : 0; break;
        // The sum is compared as unsigned before it is narrowed: 65000 + 1000 must count as 66000,
        // not wrap to 464.
        case Tag::CursorPageDown: to = std::uint16_t(std::min<unsigned>(k, unsigned(p) + b.page)); break;
        case Tag::CursorHome:
            to = 0;
            // The first press goes to position 0; a press made there goes on to track 0, also from
            // the header row.
            if (p == 0) onto(0);
            break;
        case Tag::CursorEnd:
            to = k;
            if (e >= k) onto(b.last_track);
            break;
        default: return false;
    }
    // A track the matrix no longer has is the last one it has.
    if (on_track) track = std::min(b.last_track, track);
    position = to;
    return true;
}

std::optional<Tag> cursor_move_of(Tag select) {
    switch (select) {
        case Tag::SelectUp: return Tag::CursorUp;
        case Tag::SelectDown: return Tag::CursorDown;
        case Tag::SelectLeft: return Tag::CursorLeft;
        case Tag::SelectRight: return Tag::CursorRight;
        case Tag::SelectPageUp: return Tag::CursorPageUp;
        case Tag::SelectPageDown: return Tag::CursorPageDown;
        default: return std::nullopt;
    }
}

bool MatrixEdit::extend(Tag action, const MatrixBounds& bounds) {
    const auto move = cursor_move_of(action);
    if (!move) return false;
    // The anchor has to be read before `navigate` moves the cursor; a running selection keeps its
    // own.
    const MatrixCorner anchor = selection ? selection->anchor : MatrixCorner{position, track};
    // From the header row nothing is held yet, so `SelectDown` there enters track 0 without
    // starting a block.
    const bool held = selection.has_value() || on_track;
    navigate(*move, bounds);
    if (held && on_track)
        selection = MatrixBlock{anchor, {position, track}};
    else
        selection.reset();
    return true;
}

namespace {

// Where track `t` ends up once track `a` has moved to `b`: the tracks between shift by one to fill
// the gap. Moving 4 to 1 turns 1, 2, 3 into 2, 3, 4; moving 1 to 4 turns 2, 3, 4 into 1, 2, 3.
std::uint16_t follow(std::uint16_t t, std::uint16_t a, std::uint16_t b) {
    if (t == a) return b;
    if (a >= b && t >= b && t < a) return std::uint16_t(t + 1);
    if (a < b && t > a && t <= b) return std::uint16_t(t - 1);
    return t;
}

}  // namespace

void MatrixEdit::follow_track_move(ModuleId m, std::uint16_t from, std::uint16_t to) {
    if (m != module) return;
    if (on_track) track = follow(track, from, to);
    if (selection) {
        selection->anchor.track = follow(selection->anchor.track, from, to);
        selection->head.track = follow(selection->head.track, from, to);
    }
}

MatrixBlock select_all(const std::optional<MatrixBlock>& current, const MatrixCursor& cursor, std::uint16_t last_track,
                       std::uint16_t last_position) {
    const std::uint16_t r = cursor.on_track ? std::min(cursor.track, last_track) : 0;
    const MatrixBlock whole_track{{0, r}, {last_position, r}};
    // Rectangles are compared, not corners, so a track selected from its end back to its start
    // counts as whole too.
    if (current && current->rect() == whole_track.rect()) return MatrixBlock{{0, 0}, {last_position, last_track}};
    return whole_track;
}

Served serve(const std::optional<MatrixEdit>& edit, ModuleId module, std::optional<GridKind> focus,
             const std::optional<Cohort>& cohort) {
    const bool mine = edit && edit->module == module;
    Served out;
    if (!focus && !cohort) {
        if (mine) out.cursor = edit->cursor();
        return out;
    }
    const bool member = cohort && cohort->kind == GridKind::Matrix && cohort->holds(module);
    if (!member && !mine) return out;
    if (mine) out.cursor = edit->cursor();
    if (focus == GridKind::Matrix && edit) {
        // `edit` may belong to another module here: each Matrix cohort member gets the selection
        // and write flag, but only the owner gets the cursor.
        if (edit->selection) out.selection = edit->selection->rect();
        out.write = edit->write;
    }
    return out;
}

}  // namespace vantel::matrix_edit
