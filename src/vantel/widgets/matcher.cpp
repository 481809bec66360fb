/*
 * Scores texts against a typed query and ranks candidates by how well they answer it. Query::read
 * splits the query into words in three forms; Searcher::rank puts each candidate through tier_of,
 * which tries the strictest kind of match first, then sorts the answers. Matcher does the scoring:
 * prepare loads one text into chars_ and the bonus state, and substring and fuzzy read that state,
 * so prepare must run for a text before its words are matched. The matcher and the scratch vectors
 * are reused between calls, so one Searcher cannot serve two threads at once. emphasis repeats the
 * match to find the bytes to highlight.
 */
#include "vantel/widgets/matcher.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <limits>

#include "vantel_core/fatal.hpp"

namespace vantel::widgets::matcher {

namespace {

// The scoring, in the units of docs/widgets.md.
constexpr std::int32_t kScoreMatch = 16;
// The first skipped character costs 3 and each further one 1, so a gap of three costs 3 + 1 + 1 =
// 5.
constexpr std::int32_t kGapStart = -3;
constexpr std::int32_t kGapExtension = -1;
constexpr std::uint8_t kBoundaryWhite = 10;
constexpr std::uint8_t kBoundaryDelimiter = 9;
constexpr std::uint8_t kBoundary = 8;
constexpr std::uint8_t kNonWord = 8;
constexpr std::uint8_t kCamel = 7;
constexpr std::uint8_t kConsecutive = 4;  // what a gap of one costs in all: -(kGapStart + kGapExtension)
constexpr std::int32_t kFirstCharMultiplier = 2;
// Marks a cell or search without a match. It lies far below real scores, and half the minimum
// leaves room for subtraction without overflow. Code compares with it exactly, so penalties must
// not be added to it.
constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min() / 2;

// The order matters: is_word takes every class from Lower onward as part of a word.
enum class CharClass : std::uint8_t { White, NonWord, Delimiter, Lower, Upper, Letter, Number };

bool is_delimiter(char32_t c) { return c == '/' || c == ',' || c == ':' || c == ';' || c == '|'; }

bool is_white(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so one range test covers both
    // cases.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

bool is_lower(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_upper(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

CharClass class_of(char32_t c) {
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') return CharClass::Lower;
        if (c >= 'A' && c <= 'Z') return CharClass::Upper;
        if (c >= '0' && c <= '9') return CharClass::Number;
        if (is_white(c)) return CharClass::White;
        if (is_delimiter(c)) return CharClass::Delimiter;
        return CharClass::NonWord;
    }
    const auto u = static_cast<UChar32>(c);
    if (u_isUWhiteSpace(u)) return CharClass::White;
    if (is_lower(c)) return CharClass::Lower;
    if (is_upper(c)) return CharClass::Upper;
    if ((U_GET_GC_MASK(u) & U_GC_N_MASK) != 0) return CharClass::Number;
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return CharClass::Letter;
    return CharClass::NonWord;
}

bool is_word(CharClass c) { return c >= CharClass::Lower; }

// Rates a character by what stands before it. In "a/b" the b earns 9, in "fooBar" the B earns 7,
// and in "v2" the 2 earns 7. The boundary tests come first, so a digit after a space earns 10 and
// not the 7 of a letter-to-digit change.
std::uint8_t bonus_for(CharClass prev, CharClass cur) {
    if (is_word(cur)) {
        if (prev == CharClass::White) return kBoundaryWhite;
        if (prev == CharClass::Delimiter) return kBoundaryDelimiter;
        if (prev == CharClass::NonWord) return kBoundary;
    }
    if ((prev == CharClass::Lower && cur == CharClass::Upper) ||
        (prev != CharClass::Number && cur == CharClass::Number))
        return kCamel;
    if (cur == CharClass::NonWord || cur == CharClass::Delimiter) return kNonWord;
    if (cur == CharClass::White) return kBoundaryWhite;
    return 0;
}

// The length of the UTF-8 sequence starting at `i`, or 0 when none starts there.
std::size_t sequence_at(std::string_view s, std::size_t i, char32_t& out) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        out = b;
        return 1;
    }
    std::size_t n = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, c = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and this check keeps the loop
    // below within the text.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the last code point. The bytes C0 80
    // decode to 0, below the 0x80 a two-byte sequence must reach.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return n;
}

// Walks the characters of `text`: step(character, byte offset, byte length).
template <class Step>
void each_char(std::string_view text, Step&& step) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t n = sequence_at(text, i, c);
        // A bad byte becomes one replacement character of length 1. The walk thus moves on for any
        // input, and the byte ranges cover the text without holes, which emphasis needs.
        if (n == 0) c = 0xFFFD, n = 1;
        step(c, i, n);
        i += n;
    }
}

// The base letter of a precomposed character: its canonical decomposition's first character,
// when everything after it is a combining mark.
char32_t base_of(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    static const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (nfd == nullptr) return c;
    UChar buffer[32];
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_getDecomposition(nfd, static_cast<UChar32>(c), buffer, 32, &status);
    // Characters without a decomposition give a negative length, and one too long for the buffer
    // gives a failure; both keep the character as it is.
    if (U_FAILURE(status) || length <= 0) return c;
    int32_t i = 0;
    UChar32 first = 0;
    U16_NEXT(buffer, i, length, first);
    while (i < length) {
        UChar32 next = 0;
        U16_NEXT(buffer, i, length, next);
        // A part that is not a mark means the character is more than a letter with accents, so it
        // stays whole. é splits into e and an acute mark and gives e; a Hangul syllable splits
        // into letters and is kept.
        if ((U_GET_GC_MASK(next) & U_GC_M_MASK) == 0) return c;
    }
    return static_cast<char32_t>(first);
}

void split_words(std::string_view text, std::vector<std::vector<char32_t>>& words, char32_t (*map)(char32_t)) {
    bool in_word = false;
    each_char(text, [&](char32_t c, std::size_t, std::size_t) {
        if (is_white(c)) {
            in_word = false;
            return;
        }
        // A word is begun at its first character, so leading or repeated spaces give no empty
        // words. substring and fuzzy assert that a word is not empty.
        if (!in_word) words.emplace_back();
        in_word = true;
        words.back().push_back(map(c));
    });
}

// Whether an ASCII text could hold the word at all, read straight from its bytes: most texts
// fail here without being prepared. Answers true for any other text.
bool may_match(const PatternWord& word, std::string_view text) {
    const std::size_t m = word.chars.size(), n = text.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto folded = [&](std::size_t i) -> char32_t {
        const unsigned char b = at(i);
        return (b >= 'A' && b <= 'Z') ? char32_t(b + 32) : char32_t(b);
    };
    if (word.kind == WordKind::Fuzzy) {
        // Takes the word's characters in order wherever they come next: "oc" passes in "Osc", "co"
        // does not.
        std::size_t k = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // A character beyond ASCII can fold to a plain letter, as é does to e, so the bytes
            // cannot rule this text out.
            if (at(j) >= 0x80) return true;
            if (k < m && folded(j) == word.chars[k]) ++k;
        }
        return k == m;
    }
    bool found = false;
    for (std::size_t j = 0; j < n; ++j) {
        if (at(j) >= 0x80) return true;
        if (found || j + m > n) continue;
        std::size_t k = 0;
        while (k < m && j + k < n && at(j + k) < 0x80 && folded(j + k) == word.chars[k]) ++k;
        found = k == m;
    }
    return found;
}

}  // namespace

// Changes case and keeps accents, where fold drops them too: É gives é here and e there.
char32_t lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(base_of(c)), U_FOLD_CASE_DEFAULT));
}

void decode(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    each_char(text, [&](char32_t c, std::size_t, std::size_t) { out.push_back(c); });
}

// Takes the text in its original case, since a small letter followed by a capital starts a word:
// index 3 of "fooBar". A digit after a letter does not, although bonus_for rewards it.
bool word_start(std::span<const char32_t> chars, std::size_t i) {
    if (i == 0) return true;
    const char32_t prev = chars[i - 1];
    if (!is_alphanumeric(prev)) return true;
    return is_lower(prev) && is_upper(chars[i]);
}

Candidate Candidate::named(std::string name) {
    Candidate c;
    // Copied before the name is moved from on the next line.
    c.haystack = name;
    c.name = std::move(name);
    return c;
}

Candidate Candidate::answering_to(std::string name, std::span<const std::string_view> answers) {
    Candidate c = named(std::move(name));
    c.answers.reserve(answers.size());
    for (const std::string_view a : answers) {
        c.answers.emplace_back(a);
        // The space keeps the answers apart as words in the haystack, so the first letter of each
        // earns a boundary bonus.
        c.haystack += ' ';
        c.haystack += a;
    }
    return c;
}

Candidate Candidate::answering_to(std::string name, std::initializer_list<std::string_view> answers) {
    return answering_to(std::move(name), std::span<const std::string_view>(answers.begin(), answers.size()));
}

Candidate Candidate::described(Candidate candidate, std::string description) {
    candidate.description = std::move(description);
    return candidate;
}

Pattern Pattern::parse(std::string_view text, WordKind kind) {
    std::vector<std::vector<char32_t>> words;
    split_words(text, words, fold);
    Pattern p;
    p.words.reserve(words.size());
    for (auto& w : words) p.words.push_back({std::move(w), kind});
    return p;
}

Query Query::read(std::string_view text) {
    Query q;
    // The two patterns hold folded words and differ in how they are matched. `words` keeps accents
    // for the stricter test in words_at_starts.
    q.literal = Pattern::parse(text, WordKind::Substring);
    q.fuzzy = Pattern::parse(text, WordKind::Fuzzy);
    split_words(text, q.words, lower);
    return q;
}

// The smaller tier value wins, then the higher score; in the two tiers judged by name, the shorter
// name comes next. The index settles what is left, so candidates of one list have no ties and the
// unstable sort gives the same order every time.
bool Answer::ranks_before(const Answer& o) const {
    if (tier != o.tier) return tier < o.tier;
    if (score != o.score) return score > o.score;
    const bool by_name = tier == Tier::WordStarts || tier == Tier::NameFuzzy;
    if (by_name && name_bytes != o.name_bytes) return name_bytes < o.name_bytes;
    return index < o.index;
}

// ---- The string matcher ----

void Matcher::prepare(std::string_view text) {
    chars_.clear();
    bonus_.clear();
    CharClass prev = CharClass::White;
    // Most texts are ASCII: their bytes are their characters, and the few bonuses a match needs
    // are read from the bytes when it needs them.
    ascii_ = std::all_of(text.begin(), text.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    // In ASCII text bonus_ stays empty and bonus_at works from text_ instead, so bonuses must be
    // read through bonus_at and not from bonus_ directly.
    if (ascii_) {
        text_ = text;
        chars_.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<char32_t>(static_cast<unsigned char>(text[i]));
            chars_[i] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        }
        return;
    }
    each_char(text, [&](char32_t c, std::size_t, std::size_t) {
        // The class is taken from the character before folding, which would erase the capitals
        // that earn the camel bonus.
        const CharClass cls = class_of(c);
        chars_.push_back(fold(c));
        bonus_.push_back(bonus_for(prev, cls));
        prev = cls;
    });
}

std::uint8_t Matcher::bonus_at(std::size_t i) const {
    if (!ascii_) return bonus_[i];
    auto cls = [&](std::size_t k) { return class_of(static_cast<unsigned char>(text_[k])); };
    // The start of the text counts as following a space, so a letter there earns 10.
    return bonus_for(i == 0 ? CharClass::White : cls(i - 1), cls(i));
}

std::optional<std::uint32_t> Matcher::substring(const PatternWord& word, std::vector<std::uint32_t>* positions) {
    const std::size_t m = word.chars.size(), n = chars_.size();
    VANTEL_ASSERT(m > 0, "window size must be non-zero");
    if (m > n) return std::nullopt;
    std::int32_t best = kNone;
    std::size_t best_at = 0;
    for (std::size_t p = 0; p + m <= n; ++p) {
        if (!std::equal(word.chars.begin(), word.chars.end(), chars_.begin() + static_cast<std::ptrdiff_t>(p)))
            continue;
        // The first character's bonus counts double, which favours matches that begin at a
        // boundary. "ab" at the start of a text scores 16 + 2 * 10 = 36 for a.
        std::int32_t score = kScoreMatch + bonus_at(p) * kFirstCharMultiplier;
        std::uint8_t first = bonus_at(p);
        for (std::size_t t = 1; t < m; ++t) {
            const std::uint8_t b = bonus_at(p + t);
            // The bonus of the run's first character carries over to the rest, and a stronger
            // boundary inside the run replaces it. The b of "ab" has no bonus of its own but takes
            // the 10 of a: 36 + 16 + 10 = 62.
            if (b >= kBoundary && b > first) first = b;
            score += kScoreMatch + std::max({b, first, kConsecutive});
        }
        // A strict comparison, so of equal places the earliest is kept.
        if (score > best) best = score, best_at = p;
    }
    if (best == kNone) return std::nullopt;
    if (positions)
        for (std::size_t t = 0; t < m; ++t) positions->push_back(static_cast<std::uint32_t>(best_at + t));
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(best, 0, kMaxWordScore));
}

std::optional<std::uint32_t> Matcher::fuzzy(const PatternWord& word, std::vector<std::uint32_t>* positions) {
    const std::size_t m = word.chars.size();
    VANTEL_ASSERT(m > 0, "window size must be non-zero");
    if (m > chars_.size()) return std::nullopt;
    // The alignment can only lie between the first place the word's first character occurs and
    // the last place its last one closes a match read backwards: one pass each way finds both,
    // and most texts fail the first.
    std::size_t lo = chars_.size(), hi = 0;
    {
        std::size_t k = 0;
        for (std::size_t j = 0; j < chars_.size() && k < m; ++j)
            if (chars_[j] == word.chars[k]) {
                if (k == 0) lo = j;
                ++k;
            }
        if (k < m) return std::nullopt;
        k = m;
        for (std::size_t j = chars_.size(); j-- > lo && k > 0;)
            if (chars_[j] == word.chars[k - 1]) {
                if (k == m) hi = j;
                --k;
            }
    }
    // Only this window is scored. For "ab" in "xxaybbz" the first a is at 2 and the last b at 5,
    // which leaves 4 columns. The forward pass has shown that the word fits, so the window has at
    // least m columns.
    const std::size_t n = hi - lo + 1;
    const char32_t* text = chars_.data() + lo;
    auto bonus = [&](std::size_t j) { return bonus_at(lo + j); };
    // One row for each character of the word, one column for each of the window. A cell holds the
    // best score of an alignment that puts its row's character exactly there, the column of the
    // character before it, and the bonus its run carries.
    cells_.assign(m * n, Cell{kNone, -1, 0});
    for (std::size_t j = 0; j < n; ++j)
        if (text[j] == word.chars[0]) cells_[j] = {kScoreMatch + bonus(j) * kFirstCharMultiplier, -1, bonus(j)};
    for (std::size_t i = 1; i < m; ++i) {
        const Cell* up = &cells_[(i - 1) * n];
        Cell* row = &cells_[i * n];
        // The best earlier end at least one character back, with its gap's cost so far.
        std::int32_t gapped = kNone;
        std::int32_t gapped_from = -1;
        // Starts at column i because i characters of the word must already lie before it. This
        // also keeps up[j - 1] inside the row above.
        for (std::size_t j = i; j < n; ++j) {
            if (j >= 2) {
                // The running gap is lengthened before a new one is opened from two columns back,
                // so each candidate has paid for exactly the characters it skips at this j. It
                // must run for every column, including those that do not match, hence its place
                // before the `continue`.
                if (gapped != kNone) gapped += kGapExtension;
                const std::int32_t opened = up[j - 2].score == kNone ? kNone : up[j - 2].score + kGapStart;
                if (opened > gapped) gapped = opened, gapped_from = static_cast<std::int32_t>(j - 2);
            }
            if (text[j] != word.chars[i]) continue;
            const std::uint8_t b = bonus(j);
            Cell best{kNone, -1, b};
            // After a gap a new run begins, so it carries this character's own bonus and not that
            // of the run before.
            if (gapped != kNone) best = {gapped + kScoreMatch + b, gapped_from, b};
            if (up[j - 1].score != kNone) {
                std::uint8_t first = up[j - 1].first_bonus;
                if (b >= kBoundary && b > first) first = b;
                const std::int32_t run = up[j - 1].score + kScoreMatch + std::max({b, first, kConsecutive});
                // On equal scores the unbroken run wins over the gap, which keeps the highlighted
                // characters together.
                if (run >= best.score) best = {run, static_cast<std::int32_t>(j - 1), first};
            }
            row[j] = best;
        }
    }
    const Cell* last = &cells_[(m - 1) * n];
    std::int32_t best = kNone;
    std::size_t end = 0;
    for (std::size_t j = m - 1; j < n; ++j)
        if (last[j].score > best) best = last[j].score, end = j;
    if (best == kNone) return std::nullopt;
    if (positions) {
        // Appends after positions of earlier words. The path is followed from the last character
        // back, but each place is written by its index, so this word's part comes out ascending.
        const std::size_t base = positions->size();
        positions->resize(base + m);
        std::int32_t j = static_cast<std::int32_t>(end);
        for (std::size_t i = m; i-- > 0;) {
            (*positions)[base + i] = static_cast<std::uint32_t>(std::size_t(j) + lo);
            j = cells_[i * n + static_cast<std::size_t>(j)].from;
        }
    }
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(best, 0, kMaxWordScore));
}

std::optional<std::uint32_t> Matcher::match_word(const PatternWord& word, std::vector<std::uint32_t>* positions) {
    return word.kind == WordKind::Substring ? substring(word, positions) : fuzzy(word, positions);
}

bool Matcher::may_match(const Pattern& pattern, std::string_view text) {
    // Empty words are passed over, as they demand nothing of the text.
    for (const PatternWord& w : pattern.words)
        if (!w.chars.empty() && !matcher::may_match(w, text)) return false;
    return true;
}

std::optional<std::uint32_t> Matcher::score(const Pattern& pattern, std::string_view text) {
    // An empty pattern matches any text with score 0, so an empty query keeps every candidate.
    if (pattern.words.empty()) return 0u;
    if (!may_match(pattern, text)) return std::nullopt;
    prepare(text);
    std::uint32_t sum = 0;
    // Every word must match, but each is searched on its own: words may come in any order and
    // share characters.
    for (const PatternWord& w : pattern.words) {
        const auto s = match_word(w, nullptr);
        if (!s) return std::nullopt;
        sum += *s;
    }
    return sum;
}

bool Matcher::word_indices(const PatternWord& word, std::string_view text, std::vector<std::uint32_t>& out) {
    prepare(text);
    return match_word(word, &out).has_value();
}

bool Matcher::pattern_indices(const Pattern& pattern, std::string_view text, std::vector<std::uint32_t>& out) {
    prepare(text);
    // A missing word does not stop the loop, so the words that do occur still get their positions.
    // A word that fails adds none.
    bool all = true;
    for (const PatternWord& w : pattern.words)
        if (!match_word(w, &out)) all = false;
    return all;
}

// ---- Ranking ----

bool Searcher::words_at_starts(const Query& query, std::string_view name) {
    // lower maps one character to one, so an index means the same place in both vectors: lowered_
    // is compared, and chars_ keeps the capitals that word_start looks for.
    decode(name, chars_);
    lowered_.resize(chars_.size());
    std::transform(chars_.begin(), chars_.end(), lowered_.begin(), lower);
    for (const auto& word : query.words) {
        if (word.size() > lowered_.size()) return false;
        bool found = false;
        for (std::size_t i = 0; i + word.size() <= lowered_.size() && !found; ++i)
            found = std::equal(word.begin(), word.end(), lowered_.begin() + static_cast<std::ptrdiff_t>(i)) &&
                    word_start(chars_, i);
        if (!found) return false;
    }
    return true;
}

bool Searcher::compact_fuzzy(const Query& query, std::string_view name) {
    decode(name, chars_);
    for (const PatternWord& word : query.fuzzy.words) {
        // The matcher appends, so without this the span below would mix in the previous word's
        // places.
        positions_.clear();
        if (!matcher_.word_indices(word, name, positions_)) return false;
        if (positions_.empty()) continue;
        const auto [lo, hi] = std::minmax_element(positions_.begin(), positions_.end());
        if (!word_start(chars_, *lo)) return false;
        const std::int64_t length = static_cast<std::int64_t>(word.chars.size());
        const std::int64_t unmatched = std::max<std::int64_t>(0, (std::int64_t(*hi) - *lo + 1) - length);
        // The span may hold extra characters up to a third of the word's length, rounded up. For a
        // word of 3 that is 5 / 3 = 1: a match spread over 4 characters passes, one over 5 does
        // not.
        if (unmatched > (length + 2) / 3) return false;
    }
    return true;
}

std::optional<Answer> Searcher::tier_of(const Query& query, const Candidate& c, std::uint32_t index) {
    Answer a;
    a.index = index;
    a.name_bytes = static_cast<std::uint32_t>(c.name.size());
    // Every name and answer match is also a fuzzy match of the haystack, which holds them all:
    // a haystack that cannot hold the query leaves only the description.
    if (!matcher_.may_match(query.fuzzy, c.haystack)) {
        const auto s = matcher_.score(query.literal, c.description);
        if (!s) return std::nullopt;
        a.tier = Tier::Loose;
        a.score = *s;
        return a;
    }
    // The literal score accepts the words anywhere in the name, so the second test demands a word
    // start. The score is still that of the best occurrence, which need not be the one at the
    // start.
    if (const auto s = matcher_.score(query.literal, c.name);
        s && (query.words.empty() || words_at_starts(query, c.name))) {
        a.tier = Tier::WordStarts;
        a.score = *s;
        return a;
    }
    if (const auto s = matcher_.score(query.fuzzy, c.name);
        s && (query.fuzzy.words.empty() || compact_fuzzy(query, c.name))) {
        a.tier = Tier::NameFuzzy;
        a.score = *s;
        return a;
    }
    std::optional<std::uint32_t> best;
    // Keeps the best scoring answer and its index, the first one on equal scores. All words of the
    // query must occur within a single answer.
    for (std::size_t i = 0; i < c.answers.size(); ++i)
        if (const auto s = matcher_.score(query.literal, c.answers[i]); s && (!best || *s > *best)) {
            best = s;
            a.answer = static_cast<std::uint32_t>(i);
        }
    if (best) {
        a.tier = Tier::AnswerWord;
        a.score = *best;
        return a;
    }
    a.answer = 0;
    // The haystack joins the name and its answers, so here one word of the query may match in the
    // name and another in an answer.
    auto loose = matcher_.score(query.fuzzy, c.haystack);
    if (!loose) loose = matcher_.score(query.literal, c.description);
    if (!loose) return std::nullopt;
    a.tier = Tier::Loose;
    a.score = *loose;
    return a;
}

// The result views ranked_, which the next call overwrites. Candidates without an answer are left
// out, and `index` leads back to the place in the list given.
std::span<const Ranked> Searcher::rank(const Query& query, std::span<const Candidate> candidates) {
    answers_.clear();
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (const auto a = tier_of(query, candidates[i], static_cast<std::uint32_t>(i))) answers_.push_back(*a);
    std::sort(answers_.begin(), answers_.end(), [](const Answer& x, const Answer& y) { return x.ranks_before(y); });
    ranked_.clear();
    for (const Answer& a : answers_) ranked_.push_back({a.tier, a.answer, a.index});
    return ranked_;
}

void Searcher::emphasis(const Query& query, std::uint8_t tier, std::string_view text, std::vector<ByteRange>& out) {
    out.clear();
    const Pattern* pattern = tier == std::uint8_t(Tier::WordStarts)  ? &query.literal
                             : tier == std::uint8_t(Tier::NameFuzzy) ? &query.fuzzy
                                                                     : nullptr;
    // The other tiers were not decided by the name alone, so nothing is marked for them and `out`
    // stays empty.
    if (!pattern) return;
    positions_.clear();
    (void)matcher_.pattern_indices(*pattern, text, positions_);
    std::sort(positions_.begin(), positions_.end());
    // Two words can claim the same character, as "os" and "osc" do. A duplicate left in would hold
    // `next` at an index already passed, and nothing after it would be marked.
    positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
    std::size_t next = 0;
    std::uint32_t index = 0;
    each_char(text, [&](char32_t, std::size_t at, std::size_t length) {
        // Positions count characters while ranges count bytes, so the text is walked again to
        // translate. In "éa", characters 0 and 1 are bytes 0 to 2 and 2 to 3, which touch and
        // merge into one range from 0 to 3.
        if (next < positions_.size() && positions_[next] == index) {
            const auto start = static_cast<std::uint32_t>(at), end = static_cast<std::uint32_t>(at + length);
            if (!out.empty() && out.back().end == start)
                out.back().end = end;
            else
                out.push_back({start, end});
            ++next;
        }
        ++index;
    });
}

std::vector<ByteRange> Searcher::emphasis(const Query& query, std::uint8_t tier, std::string_view text) {
    std::vector<ByteRange> out;
    emphasis(query, tier, text, out);
    return out;
}

}  // namespace vantel::widgets::matcher
