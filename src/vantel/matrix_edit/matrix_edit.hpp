#pragma once
// The keyboard editing state of the arrangement matrices: which matrix has the cursor, where it
// stands, the selection and the write flag; the cohort of grid modules the keys serve; and what a
// matrix reads of that state to draw and to press into. The handler holds one optional
// `MatrixEdit`; the song itself lives in the trackers and the Arranger's settings.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vantel/keymap/action.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::matrix_edit {

using vantel_core::ids::ModuleId;
using widgets::panel_context::MatrixCursor;
using widgets::panel_context::MatrixRect;

// The editing grid a module offers: a tracker's pattern, an Arranger's matrix.
enum class GridKind : std::uint8_t { Pattern, Matrix };

// The selected modules edited together, ascending, all of the kind of the lowest id among them.
struct Cohort {
    GridKind kind = GridKind::Pattern;
    std::vector<ModuleId> modules;
    static std::optional<Cohort> of(std::vector<std::pair<ModuleId, GridKind>> grids);
    bool holds(ModuleId m) const;
    bool operator==(const Cohort&) const = default;
};

struct MatrixCorner {
    std::uint16_t position = 0;
    std::uint16_t track = 0;
    bool operator==(const MatrixCorner&) const = default;
};

// The selection: where it was begun and the corner that moves.
struct MatrixBlock {
    MatrixCorner anchor;
    MatrixCorner head;
    MatrixRect rect() const;
    bool operator==(const MatrixBlock&) const = default;
};

// A matrix's extent as the cursor moves over it; none for a matrix without a track or a position.
struct MatrixBounds {
    std::uint16_t last_position = 0;
    std::uint16_t last_track = 0;
    std::uint16_t page = 1;
    static std::optional<MatrixBounds> make(std::uint16_t positions, std::uint16_t tracks, std::uint16_t page);
    bool operator==(const MatrixBounds&) const = default;
};

struct MatrixEdit {
    ModuleId module{};
    // Off the tracks the cursor marks a position only (the header row); `track` is then stale.
    bool on_track = true;
    std::uint16_t track = 0;
    std::uint16_t position = 0;
    std::optional<MatrixBlock> selection{};
    bool write = false;

    // The cells an edit acts on: the selection, else the cursor's cell on a track, else none.
    std::optional<MatrixRect> target() const;
    MatrixCursor cursor() const { return {on_track, track, position}; }
    // One of the eight cursor moves; any other action leaves the cursor. Answers whether it moved
    // by that rule (the position is re-clamped even where it stays).
    bool navigate(keymap::action::Tag action, const MatrixBounds& bounds);
    // A select action (`SelectUp` .. `SelectPageDown`): the cursor moves as its cursor action and
    // the selection runs from the anchor to it, kept only while the cursor stands on a track.
    bool extend(keymap::action::Tag action, const MatrixBounds& bounds);
    // Keeps the cursor and the selection on their tracks when a track of `m` moves from `from` to `to`.
    void follow_track_move(ModuleId m, std::uint16_t from, std::uint16_t to);
};

// `SelectAll`: the cursor's track, and from the whole of that track the whole matrix.
MatrixBlock select_all(const std::optional<MatrixBlock>& current, const MatrixCursor& cursor, std::uint16_t last_track,
                       std::uint16_t last_position);

// The cursor action a select action moves by; none for any other action.
std::optional<keymap::action::Tag> cursor_move_of(keymap::action::Tag select);

// What one module's matrix shows of the editing state; all empty shows no cursor at all.
struct Served {
    std::optional<MatrixRect> selection{};
    std::optional<MatrixCursor> cursor{};
    bool write = false;
    bool operator==(const Served&) const = default;
};
// `focus`: the editor focus, else the cohort's kind, else none.
Served serve(const std::optional<MatrixEdit>& edit, ModuleId module, std::optional<GridKind> focus,
             const std::optional<Cohort>& cohort);

}  // namespace vantel::matrix_edit
