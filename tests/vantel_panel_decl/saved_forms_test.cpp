// The saved forms of edges, flows, section placements, grid records and signal roles, read and
// written through the record notation.
#include <gtest/gtest.h>

#include <string>

#include "vantel_core/notation/notation.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/orient.hpp"
#include "vantel_panel_decl/role.hpp"
#include "vantel_panel_decl/section.hpp"

namespace {
namespace n = vantel_core::notation;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::grid::GridSize;
using vantel_panel_decl::orient::Edge;
using vantel_panel_decl::orient::PortFlow;
using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::SignalKind;
using vantel_panel_decl::role::SignalRole;
using vantel_panel_decl::section::SectionPlacement;

// Reads back from the expected text, not from what was written, so each direction is checked on
// its own. The ASSERTs guard the dereferences below them but leave only this helper: the calling
// test goes on with its next value, and the trace names the text that failed.
template <class T>
void round_trips(const T& value, const std::string& text) {
    SCOPED_TRACE(text);
    const auto written = n::to_text(value);
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, text);
    const auto back = n::from_text<T>(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, value);
}

// Gives the error message, or the word "read" when the text was accepted. Comparing against "read"
// therefore checks only that a text is refused; searching the result also checks the reason.
template <class T>
std::string refusal(const std::string& text) {
    const auto back = n::from_text<T>(text);
    return back.ok() ? std::string("read") : back.error().message;
}

TEST(PanelSavedForms, EnumerationsAreSavedByVariantName) {
    for (Edge e : vantel_panel_decl::orient::kAllEdges)
        round_trips(e, std::string(vantel_panel_decl::orient::edge_name(e)));
    round_trips(PortFlow::Forward, "Forward");
    round_trips(PortFlow::Reversed, "Reversed");
    // Counting up and casting relies on the kinds being numbered from 0 without gaps.
    for (std::size_t i = 0; i < vantel_panel_decl::role::kSignalKindCount; ++i) {
        const auto kind = static_cast<SignalKind>(i);
        round_trips(kind, std::string(vantel_panel_decl::role::signal_kind_name(kind)));
    }
    round_trips(Band::Event, "Event");
    round_trips(Band::Modulation, "Modulation");
    round_trips(Band::Audio, "Audio");

    // Exact names only, and an unknown one lists what it could have been.
    EXPECT_NE(refusal<Edge>("head"), "read");
    EXPECT_NE(refusal<PortFlow>("Backward").find("expected `Forward` or `Reversed`"), std::string::npos);
    EXPECT_NE(refusal<Band>("Fast").find("expected one of `Event`, `Modulation`, `Audio`"), std::string::npos);
    // A number is refused even where a kind has that value.
    EXPECT_NE(refusal<SignalKind>("2"), "read");
}

TEST(PanelSavedForms, RecordsAndPlacementsRoundTrip) {
    round_trips(SectionPlacement{SectionPlacement::Closed{}}, "Closed");
    for (Edge e : vantel_panel_decl::orient::kAllEdges)
        round_trips(SectionPlacement{SectionPlacement::Open{e}},
                    "Open(" + std::string(vantel_panel_decl::orient::edge_name(e)) + ")");
    // Written records use CRLF line ends, four spaces of indent and a comma after the last field
    // as well; the comparison is exact, so any of these changing fails here.
    round_trips(GridPos{12, -3}, "(\r\n    x: 12,\r\n    y: -3,\r\n)");
    round_trips(GridSize{3, 2}, "(\r\n    w: 3,\r\n    h: 2,\r\n)");
    round_trips(SignalRole{SignalKind::Gate, Band::Event}, "(\r\n    kind: Gate,\r\n    band: Some(Event),\r\n)");
    round_trips(SignalRole{SignalKind::Pan, std::nullopt}, "(\r\n    kind: Pan,\r\n    band: None,\r\n)");

    // The record name may stand before the parenthesis.
    EXPECT_EQ(n::from_text<GridPos>("GridPos(y: 4, x: -1)").value(), (GridPos{-1, 4}));
    EXPECT_EQ(n::from_text<SignalRole>("SignalRole(kind: Note, band: None)").value(),
              (SignalRole{SignalKind::Note, std::nullopt}));
}

TEST(PanelSavedForms, IncompleteOrMistakenRecordsAreRefused) {
    // A missing field is an error that names it, not a silent default.
    EXPECT_NE(refusal<GridPos>("(x: 1)").find("missing field `y`"), std::string::npos);
    EXPECT_NE(refusal<GridSize>("(h: 1)").find("missing field `w`"), std::string::npos);
    EXPECT_NE(refusal<SignalRole>("(band: None)").find("missing field `kind`"), std::string::npos);
    EXPECT_NE(refusal<SignalRole>("(kind: Gate, band: Event)"), "read");  // an optional is Some(..) or None
    // Sizes can't be negative, unlike positions, where -3 is read above.
    EXPECT_NE(refusal<GridSize>("(w: -1, h: 1)"), "read");
    // Open must carry an edge and Closed must not; an unknown name is answered with the two
    // possible ones.
    EXPECT_NE(refusal<SectionPlacement>("Open"), "read");
    EXPECT_NE(refusal<SectionPlacement>("Closed(Head)"), "read");
    EXPECT_NE(refusal<SectionPlacement>("Ajar(Head)").find("expected `Closed` or `Open`"), std::string::npos);
}

}  // namespace
