/*
 * Matches text against shell-style wildcards: '*' matches any run, '?' matches one character,
 * brackets match a class with ranges and '!' or '^' negation, and a backslash escapes the next
 * character. compile checks once that every escape has a following character and every class
 * closes. matchFrom relies on that check whenever it calls classEnd. Matching is anchored at both
 * ends and backtracks only to the most recent '*'.
 */
#include "kivo/glob.hpp"

namespace kivo {
namespace {

// Matches a class body starting after "["; returns the index after "]" or npos when unclosed.
std::size_t classEnd(std::string_view p, std::size_t i) {
  // The negation marker is skipped first, so in "[!]a]" the ']' after it is also literal.
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading "]" is literal
  while (i < p.size() && p[i] != ']') ++i;
  // For example, in "[a-c]x" a call with i=1 stops at the ']' at index 4 and returns 5.
  return i < p.size() ? i + 1 : std::string_view::npos;
}

bool classMatches(std::string_view body, char c) {
  bool negate = false;
  std::size_t i = 0;
  if (!body.empty() && (body[0] == '!' || body[0] == '^')) {
    negate = true;
    i = 1;
  }
  bool hit = false;
  for (; i < body.size(); ++i) {
    // A range needs a character on both sides of the '-', so a trailing '-' as in "a-" is literal.
    // For body "!a-c" and 'b', hit becomes true and negation makes the result false.
    if (i + 2 < body.size() && body[i + 1] == '-') {
      hit = hit || (c >= body[i] && c <= body[i + 2]);
      i += 2;
    } else {
      hit = hit || c == body[i];
    }
  }
  return hit != negate;
}

bool matchFrom(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0, starP = std::string_view::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      const char pc = p[pi];
      if (pc == '*') {
        // Records where the pattern resumes after the star and which text position it began at.
        // The star first matches nothing.
        starP = ++pi;
        starT = ti;
        continue;
      }
      if (pc == '?') {
        ++pi, ++ti;
        continue;
      }
      if (pc == '[') {
        const std::size_t end = classEnd(p, pi + 1);
        // The body lies between the brackets. With pi=0 and end=5, substr(1,3) yields "a-c". A
        // failed class falls through to backtracking.
        if (classMatches(p.substr(pi + 1, end - pi - 2), t[ti])) {
          pi = end, ++ti;
          continue;
        }
      } else {
        const bool escaped = pc == '\\' && pi + 1 < p.size();
        const char literal = escaped ? p[pi + 1] : pc;
        if (literal == t[ti]) {
          pi += escaped ? 2 : 1, ++ti;
          continue;
        }
      }
    }
    // Backtracking makes the last star absorb one more text character and retries the rest of the
    // pattern.
    if (starP == std::string_view::npos) return false;
    pi = starP;
    ti = ++starT;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return HostError{ErrorKind::InvalidInput, 0, "glob ends with an escape: " + std::string(pattern)};
      // Skipping the escaped character keeps "\[" from being read as the start of a class.
      ++i;
    } else if (pattern[i] == '[') {
      const std::size_t end = classEnd(pattern, i + 1);
      if (end == std::string_view::npos)
        return HostError{ErrorKind::InvalidInput, 0, "unclosed character class in glob: " + std::string(pattern)};
      // The loop's ++i then lands just past the ']'.
      i = end - 1;
    }
  }
  return Glob(std::string(pattern));
}

bool Glob::matches(std::string_view text) const { return matchFrom(pattern_, text); }

}  // namespace kivo
