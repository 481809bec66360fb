#pragma once
// Typed filter text against a list of entries: how an entry is described, how the text is read,
// the four tiers a match falls into, the order of the results and the characters to emphasise.
// The string matcher underneath (scores and matched positions) is our own; its scoring is laid
// out in docs/widgets.md. Everything here runs on the UI thread, once per change of a filter.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/fonts/layout.hpp"

namespace vantel::widgets::matcher {

using fonts::ByteRange;

// One searchable entry, built once by its owner and kept.
struct Candidate {
    std::string name;                  // what is shown, matched first
    std::vector<std::string> answers;  // tags, a category, aliases
    std::string haystack;              // the name, then " answer" for every answer
    std::string description;           // matched last; empty unless set

    static Candidate named(std::string name);
    static Candidate answering_to(std::string name, std::span<const std::string_view> answers);
    static Candidate answering_to(std::string name, std::initializer_list<std::string_view> answers);
    static Candidate described(Candidate candidate, std::string description);
};

// Whether a word must occur as one contiguous piece or only its characters in order.
enum class WordKind : std::uint8_t { Substring, Fuzzy };

// A word in the matcher's character form: every character reduced to its base letter (marks
// dropped) and case-folded.
struct PatternWord {
    std::vector<char32_t> chars;
    WordKind kind = WordKind::Fuzzy;
};

// A text split at white space into words of one kind; blanks give no words.
struct Pattern {
    std::vector<PatternWord> words;
    static Pattern parse(std::string_view text, WordKind kind);
};

// A filter text, read once per change.
struct Query {
    Pattern literal;                           // each word a contiguous piece
    Pattern fuzzy;                             // each word's characters in order, gaps allowed
    std::vector<std::vector<char32_t>> words;  // split at white space, each character `lower`ed

    static Query read(std::string_view text);
    bool empty() const { return words.empty(); }
};

// The first character of `c`'s lower-case mapping; `c` itself when it has none.
char32_t lower(char32_t c);
// The matcher's form of one character: its base letter (combining marks dropped), case-folded.
char32_t fold(char32_t c);
// The code points of UTF-8 text; a byte that does not begin a valid sequence is one U+FFFD.
void decode(std::string_view text, std::vector<char32_t>& out);

// Position `i` starts a word: the text's start, after a character that is neither a letter nor a
// digit, or an upper-case letter right after a lower-case one.
bool word_start(std::span<const char32_t> chars, std::size_t i);

// How a candidate matched; lower is better.
enum class Tier : std::uint8_t { WordStarts = 0, NameFuzzy = 1, AnswerWord = 2, Loose = 3 };
// The tier value of an entry shown without a filter.
inline constexpr std::uint8_t kNoTier = 255;

// One matched candidate while ranking.
struct Answer {
    Tier tier = Tier::Loose;
    std::uint32_t answer = 0;      // the winning answer word (AnswerWord only)
    std::uint32_t index = 0;       // in the candidates given
    std::uint32_t name_bytes = 0;  // the name's UTF-8 length
    std::uint32_t score = 0;

    // Tier ascending, score descending, for the name tiers the shorter name, then input order:
    // a total order, so any sort of it is stable.
    bool ranks_before(const Answer& other) const;
};

// One result: how it matched and which candidate it is.
struct Ranked {
    Tier tier = Tier::Loose;
    std::uint32_t answer = 0;
    std::uint32_t index = 0;
    bool operator==(const Ranked&) const = default;
};

// The string matcher: case-insensitive, marks dropped, "/", ",", ":", ";" and "|" as
// delimiters, the text's start counted as following white space, no extra weight for a match at
// the very start. Word scores are at most 65535 and add up over a pattern.
class Matcher {
public:
    static constexpr std::uint32_t kMaxWordScore = 65535;

    std::optional<std::uint32_t> score(const Pattern& pattern, std::string_view text);
    // False only when the text cannot hold the pattern, told cheaply (ASCII texts); true
    // otherwise, without a score.
    bool may_match(const Pattern& pattern, std::string_view text);
    // The matched character positions of one word, appended; false when it does not match.
    bool word_indices(const PatternWord& word, std::string_view text, std::vector<std::uint32_t>& out);
    // Every word's positions appended (unsorted, possibly repeated); false when a word fails.
    bool pattern_indices(const Pattern& pattern, std::string_view text, std::vector<std::uint32_t>& out);

private:
    void prepare(std::string_view text);
    std::uint8_t bonus_at(std::size_t i) const;
    std::optional<std::uint32_t> match_word(const PatternWord& word, std::vector<std::uint32_t>* positions);
    std::optional<std::uint32_t> substring(const PatternWord& word, std::vector<std::uint32_t>* positions);
    std::optional<std::uint32_t> fuzzy(const PatternWord& word, std::vector<std::uint32_t>* positions);

    struct Cell {
        std::int32_t score;
        std::int32_t from;         // the previous character's position, -1 for the first
        std::uint8_t first_bonus;  // the bonus of the consecutive run's first character
    };
    std::vector<char32_t> chars_;      // the prepared text, folded
    std::vector<std::uint8_t> bonus_;  // per character, unless the text is ASCII
    std::string_view text_{};          // an ASCII text as prepared
    bool ascii_ = false;
    std::vector<Cell> cells_;  // the fuzzy alignment, word length x text length
};

class Searcher {
public:
    // Best first, never a candidate twice; valid until the next call. The buffers are reused,
    // so a steady search allocates nothing.
    std::span<const Ranked> rank(const Query& query, std::span<const Candidate> candidates);
    // The byte ranges of `text` to emphasise for a result of tier value `tier` (kNoTier for an
    // unfiltered entry): the literal pattern's positions for WordStarts, the fuzzy one's for
    // NameFuzzy, nothing otherwise. Written into `out`, which is cleared first.
    void emphasis(const Query& query, std::uint8_t tier, std::string_view text, std::vector<ByteRange>& out);
    std::vector<ByteRange> emphasis(const Query& query, std::uint8_t tier, std::string_view text);

private:
    std::optional<Answer> tier_of(const Query& query, const Candidate& c, std::uint32_t index);
    bool words_at_starts(const Query& query, std::string_view name);
    bool compact_fuzzy(const Query& query, std::string_view name);

    std::vector<char32_t> chars_;
    std::vector<char32_t> lowered_;
    std::vector<std::uint32_t> positions_;
    Matcher matcher_;
    std::vector<Answer> answers_;
    std::vector<Ranked> ranked_;
};

}  // namespace vantel::widgets::matcher
