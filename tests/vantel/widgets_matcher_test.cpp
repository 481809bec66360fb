// The matcher: which tier a candidate falls into, the order of the results, and the characters
// emphasised. Exact scores are the matcher's own; only their order is checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/widgets/matcher.hpp"

using namespace vantel::widgets::matcher;

namespace {

// `what` names the row in a failure. The whole result is compared with `order`, so a candidate
// left out of `order` is expected to be dropped, not ranked last: "Clock" is missing from the
// "clock out" results.
struct Case {
    const char* what;
    const char* query;
    std::vector<Candidate> candidates;
    // The expected results: candidate index and tier, best first.
    std::vector<std::pair<std::uint32_t, Tier>> order;
};

// Builds a new Searcher per call, so no buffer carries over from one case to the next. Just index
// and tier are copied out; which answer matched has a test of its own below.
std::vector<std::pair<std::uint32_t, Tier>> ranked(const char* text, const std::vector<Candidate>& candidates) {
    Searcher searcher;
    std::vector<std::pair<std::uint32_t, Tier>> out;
    for (const Ranked& r : searcher.rank(Query::read(text), candidates)) out.emplace_back(r.index, r.tier);
    return out;
}

std::vector<Candidate> named(std::initializer_list<const char*> names) {
    std::vector<Candidate> out;
    for (const char* n : names) out.push_back(Candidate::named(n));
    return out;
}

}  // namespace

TEST(Matcher, TiersAndOrder) {
    using T = Tier;
    // Traces for the less obvious rows: "Filtre" and "Filtra" take 6 bytes, "Filtré" and "Filtres"
    // 7, so 2 and 3 come before 0 and 1. For "tg", the haystack "Beat gate" has its t in the name
    // and its g in the answer, while "Other" has no g and drops out. "Filtér" falls to NameFuzzy
    // because folding the accent does not make it a word start.
    const std::vector<Case> cases{
        {"blanks: every name at word starts, shorter first, then input order",
         "   ",
         named({"Sequencer", "Clock", "Mixer", "Envelope"}),
         {{1, T::WordStarts}, {2, T::WordStarts}, {3, T::WordStarts}, {0, T::WordStarts}}},
        {"a capital after a lower-case letter starts a word",
         "seq",
         named({"TrackerSequencer", "Sequencer"}),
         {{1, T::WordStarts}, {0, T::WordStarts}}},
        {"inside a word: neither word starts nor a compact fuzzy start", "ple", named({"Sampler"}), {{0, T::Loose}}},
        {"three letters over four characters pass, over five fail",
         "abc",
         named({"Abxyc", "Abxc"}),
         {{1, T::NameFuzzy}, {0, T::Loose}}},
        {"ties by byte length (an accent counts two), then input order",
         "fil",
         named({"Filtré", "Filtres", "Filtre", "Filtra"}),
         {{2, T::WordStarts}, {3, T::WordStarts}, {0, T::WordStarts}, {1, T::WordStarts}}},
        {"an answer word, after every name match",
         "noise",
         {Candidate::answering_to("Hiss", {"noise"}), Candidate::named("Noise")},
         {{1, T::WordStarts}, {0, T::AnswerWord}}},
        {"loose by the haystack across name and answer, and by the description",
         "tg",
         {Candidate::described(Candidate::named("Plain"), "makes a tg"), Candidate::answering_to("Beat", {"gate"}),
          Candidate::named("Other")},
         {{0, T::Loose}, {1, T::Loose}}},
        {"letter case and accents fold",
         "filter",
         named({"FILTER", "Filtér", "Fltr"}),
         {{0, T::WordStarts}, {1, T::NameFuzzy}}},
        {"every word must match",
         "clock out",
         named({"Clock", "Clock out", "Out clock"}),
         {{1, T::WordStarts}, {2, T::WordStarts}}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails.
    for (const Case& c : cases) EXPECT_EQ(ranked(c.query, c.candidates), c.order) << c.what;
}

TEST(Matcher, TheEarlierOfEqualAnswersWins) {
    Searcher searcher;
    // The first candidate holds the same answer at 0 and 2, so 0 must be reported. In the second,
    // "zz" at 0 does not match, so the earliest match is 1.
    const std::vector<Candidate> candidates{Candidate::answering_to("x", {"gate", "zz", "gate"}),
                                            Candidate::answering_to("y", {"zz", "gates", "gate"})};
    const auto results = searcher.rank(Query::read("gate"), candidates);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (Ranked{Tier::AnswerWord, 0, 0}));
    // "gates" and "gate" score alike for a literal "gate": the earlier is kept.
    EXPECT_EQ(results[1], (Ranked{Tier::AnswerWord, 1, 1}));
}

TEST(Matcher, HigherScoresForBoundariesAndRuns) {
    Matcher m;
    const auto fuzzy = Pattern::parse("flt", WordKind::Fuzzy);
    const auto at_start = m.score(fuzzy, "Filter");
    // Here each letter follows an x, so none starts a word and no two are adjacent. In "Filter"
    // the f starts the word and "lt" is a run.
    const auto inside = m.score(fuzzy, "xfxlxt");
    // Tests that both scores are present, not that they are above zero; the dereferences below
    // need it.
    ASSERT_TRUE(at_start && inside);
    EXPECT_GT(*at_start, *inside);
    const auto literal = Pattern::parse("ab", WordKind::Substring);
    // The matched run is the same on both sides, so the difference comes from the character before
    // it: a blank or a slash is a boundary, an x is not.
    EXPECT_GT(*m.score(literal, "x ab"), *m.score(literal, "xab"));
    EXPECT_GT(*m.score(literal, "x/ab"), *m.score(literal, "xab"));
    // Words add up; a pattern without words scores 0 everywhere, a missing word fails.
    EXPECT_EQ(*m.score(Pattern::parse("ab ab", WordKind::Substring), "ab"), 2 * *m.score(literal, "ab"));
    // An empty optional does not equal 0u, so this tells a match that scores 0 from a failed
    // match.
    EXPECT_EQ(m.score(Pattern::parse("  ", WordKind::Fuzzy), "anything"), 0u);
    EXPECT_FALSE(m.score(Pattern::parse("ab zz", WordKind::Substring), "ab"));
    // A literal word must be contiguous, so the blank breaks it. The fuzzy word in the next check
    // may skip over it.
    EXPECT_FALSE(m.score(literal, "a b"));
    EXPECT_TRUE(m.score(Pattern::parse("ab", WordKind::Fuzzy), "a b"));
}

TEST(Matcher, Emphasis) {
    Searcher s;
    using R = ByteRange;
    // Turns the ranges into pairs of first byte and one past the last. One Searcher serves the
    // queries below, so ranges left over from an earlier one would show up here.
    auto ranges = [&](const char* query, std::uint8_t tier, const char* text) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const R& r : s.emphasis(Query::read(query), tier, text)) out.emplace_back(r.start, r.end);
        return out;
    };
    using V = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // F is byte 0, and l and t are bytes 2 and 3. The skipped i splits the emphasis in two, while
    // the neighbours l and t share one range.
    EXPECT_EQ(ranges("flt", 1, "Filter"), (V{{0, 1}, {2, 4}}));
    EXPECT_EQ(ranges("seq", 0, "TrackerSequencer"), (V{{7, 10}}));
    // Byte ranges: the accented letter is two bytes wide.
    EXPECT_EQ(ranges("é", 0, "Café"), (V{{3, 5}}));
    // Two words over one another merge.
    EXPECT_EQ(ranges("fil lte", 0, "Filter"), (V{{0, 5}}));
    // In these tiers the name gets no emphasis, even though this text contains the query.
    for (std::uint8_t tier : {std::uint8_t(2), std::uint8_t(3), kNoTier})
        EXPECT_TRUE(ranges("filter", tier, "Filter").empty()) << int(tier);
}

TEST(Matcher, ReadingAndCharacters) {
    // Outer blanks must not give empty words, and the tab separates like a blank. The literal
    // words keep the accent in lower case, while the fuzzy ones lose it.
    const Query q = Query::read("  Ab\tÉCHO  ");
    ASSERT_EQ(q.words.size(), 2u);
    EXPECT_EQ(q.words[0], (std::vector<char32_t>{'a', 'b'}));
    EXPECT_EQ(q.words[1], (std::vector<char32_t>{U'é', 'c', 'h', 'o'}));
    EXPECT_EQ(q.fuzzy.words[1].chars, (std::vector<char32_t>{'e', 'c', 'h', 'o'}));
    EXPECT_TRUE(Query::read(" \t ").empty());
    EXPECT_EQ(lower(U'Σ'), U'σ');
    EXPECT_EQ(lower(U'1'), U'1');
    const Candidate c = Candidate::answering_to("arrow", {"pointer", "Arrows"});
    EXPECT_EQ(c.haystack, "arrow pointer Arrows");
    const std::u32string word = U"TrackerSEQ2x";
    std::vector<bool> starts;
    // Index 7 is a start because S follows the lower-case r. E and Q follow capitals, and neither
    // the digit nor the x after it starts a word.
    for (std::size_t i = 0; i < word.size(); ++i) starts.push_back(word_start({word.data(), word.size()}, i));
    EXPECT_EQ(starts,
              (std::vector<bool>{true, false, false, false, false, false, false, true, false, false, false, false}));
}

TEST(Matcher, ASteadySearchReusesItsBuffers) {
    std::vector<Candidate> candidates;
    for (int i = 0; i < 200; ++i) candidates.push_back(Candidate::named("Candidate " + std::to_string(i)));
    Searcher s;
    const Query q = Query::read("cand 1");
    // The pointer can only be equal below if rank returns a view of the Searcher's own storage. A
    // later rank on the same Searcher therefore overwrites what an earlier result shows.
    const auto first = s.rank(q, candidates);
    const auto* data = first.data();
    const auto again = s.rank(q, candidates);
    EXPECT_EQ(again.data(), data);
    EXPECT_EQ(again.size(), first.size());
}

TEST(Matcher, AnEmptyWordIsABrokenInvariant) {
    Matcher m;
    Pattern p;
    // Put together by hand, because parsing blanks gives a pattern without words rather than one
    // holding an empty word.
    p.words.push_back({{}, WordKind::Substring});
    EXPECT_FATAL((void)m.score(p, "text"), "window size must be non-zero");
}
