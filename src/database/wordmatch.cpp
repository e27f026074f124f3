/*
 * Implements LIKE-style and whole-word matching of UTF-8 keys in plain C++, and exposes the
 * whole-word test to SQLite as gsv_wholeword. WholeWordMatch takes one of two paths. A word
 * holding a wildcard is tried against fifteen LIKE patterns through LikeMatch. A plain word is
 * found by scanning the key's word starts. Both paths fold ASCII letters in single-byte characters
 * and compare longer UTF-8 characters byte for byte.
 */
#include "database/wordmatch.h"

#include <array>
#include <string>

namespace {

// Folds only ASCII a to z, so accented letters and other bytes must match exactly.
inline unsigned char fold(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// Length of the UTF-8 character starting at s[i].
size_t charLen(std::string_view s, size_t i) {
    const unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c >= 0x80 && c < 0xC0) n = 1;  // a stray continuation byte counts alone
    // Clipped to the bytes left, so a cut-off character at the end never steps past the text.
    return std::min(n, s.size() - i);
}

constexpr std::string_view kAfter = " .?!;:,";

void wholeWordFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL key or word never matches, and the result is 0 rather than NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* k = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int kn = sqlite3_value_bytes(argv[0]);
    const auto* w = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int wn = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, WholeWordMatch(std::string_view(k, size_t(kn)), std::string_view(w, size_t(wn))) ? 1 : 0);
}

}  // namespace

// Walks pattern and text once, remembering where the last '%' ends and where in the text it
// started. On a mismatch it retries from there, with that '%' taking one more character. For
// example, 'a%c' against 'abc': '%' first takes nothing, 'c' fails on 'b', then '%' takes 'b' and
// 'c' matches.
bool LikeMatch(std::string_view p, std::string_view t) {
    size_t pi = 0, ti = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '%') {
            starP = ++pi;
            starT = ti;
            continue;
        }
        if (pi < p.size()) {
            if (p[pi] == '_') {
                ++pi;
                ti += charLen(t, ti);
                continue;
            }
            const size_t pl = charLen(p, pi);
            const size_t tl = charLen(t, ti);
            // Single-byte characters compare case-folded; multi-byte ones need the same length and
            // the same bytes.
            bool same = pl == tl;
            for (size_t j = 0; same && j < pl; ++j)
                same = pl == 1 ? fold(p[pi]) == fold(t[ti]) : p[pi + j] == t[ti + j];
            if (same) {
                pi += pl;
                ti += tl;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        // Let the last "%" take one more character.
        starT += charLen(t, starT);
        ti = starT;
        pi = starP;
    }
    while (pi < p.size() && p[pi] == '%') ++pi;
    // Trailing '%'s match an empty rest, so 'ab%' matches 'ab'.
    return pi == p.size();
}

bool WholeWordMatch(std::string_view key, std::string_view word) {
    if (key == word) return true;
    if (word.find_first_of("%_") != std::string_view::npos) {
        const std::string w(word);
        // Three blank-delimited patterns, plus two for each of the six punctuation marks, fill all
        // fifteen slots.
        std::array<std::string, 15> patterns = {w + " %", "% " + w, "% " + w + " %"};
        size_t n = 3;
        for (char c : std::string_view(".?!;:,")) {
            patterns[n++] = w + c + "%";
            patterns[n++] = "% " + w + c + "%";
        }
        for (const std::string& p : patterns)
            if (LikeMatch(p, key)) return true;
        return false;
    }
    const size_t wn = word.size();
    if (wn > key.size()) return false;
    for (size_t p = 0; p + wn <= key.size(); ++p) {
        // A match may start only at the key's start or right after a blank.
        if (p > 0 && key[p - 1] != ' ') continue;
        const size_t q = p + wn;
        // At the key's end the word counts only after a blank (p > 0), because a whole key equal
        // to the word is left to the case-sensitive test above. Elsewhere a blank or one of . ? !
        // ; : , must follow.
        if (q == key.size() ? p == 0 : kAfter.find(key[q]) == std::string_view::npos) continue;
        bool same = true;
        for (size_t j = 0; same && j < wn; ++j) same = fold(key[p + j]) == fold(word[j]);
        if (same) return true;
    }
    return false;
}

void RegisterWordMatch(sql::Connection& conn) {
    // markOnce turns a second call on the same connection into a no-op.
    if (!conn.markOnce(QStringLiteral("gsv_wholeword"))) return;
    sqlite3_create_function_v2(conn.handle(), "gsv_wholeword", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &wholeWordFunc, nullptr, nullptr, nullptr);
}
