#include "archive/extract/patterns.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "archive/names/utf8.h"

#include "archive/names/name_key.h"

namespace pbx {

namespace {

// One character of s at i, as a number: a code point, or for a byte that
// starts no UTF-8 character a value no code point has.
char32_t CharAt(std::string_view s, size_t* i) {
  const auto lead = static_cast<unsigned char>(s[*i]);
  const size_t len = Utf8SequenceLength(s, *i);
  if (len == 0) {
    ++*i;
    return 0x110000 + lead;
  }
  const char32_t c = Utf8CodePointAt(s, *i, len);
  *i += len;
  return c;
}

// As Windows compares names: without regard to case (SameNameKey's).
char32_t Folded(char32_t c) {
#ifdef _WIN32
  if (c < 0x10000) return WindowsCaseOf(static_cast<wchar_t>(c));
#endif
  return c;
}

std::u32string Chars(std::string_view s) {
  std::u32string chars;
  for (size_t i = 0; i < s.size();) chars += Folded(CharAt(s, &i));
  return chars;
}

// A pattern's characters, each marked when a "\" before it makes it stand
// for itself, as tar's patterns have it: "\?" is a question mark, "\*" a
// star, "\]" a bracket inside a set; a "\" at the end is itself.
struct Pattern {
  std::u32string chars;
  std::vector<bool> literal;

  explicit Pattern(std::string_view text) {
    const std::u32string all = Chars(text);
    for (size_t k = 0; k < all.size(); ++k) {
      const bool escape = all[k] == U'\\' && k + 1 < all.size();
      if (escape) ++k;
      chars += all[k];
      literal.push_back(escape);
    }
  }
  size_t size() const { return chars.size(); }
  // The character at k with a meaning of its own in a pattern.
  bool Is(size_t k, char32_t special) const { return chars[k] == special && !literal[k]; }
};

// A set "[...]" at p[k] (just after the "["): whether c is in it, and where
// the set ends (just after its "]"); end 0 when there is no "]" and the
// "[" is an ordinary character.
bool InSet(const Pattern& p, size_t k, char32_t c, size_t* end) {
  const bool negated = k < p.size() && (p.Is(k, U'!') || p.Is(k, U'^'));
  if (negated) ++k;
  bool found = false;
  for (size_t first = k; k < p.size(); ++k) {
    if (p.Is(k, U']') && k > first) {
      *end = k + 1;
      return found != negated;
    }
    if (k + 2 < p.size() && p.Is(k + 1, U'-') && !p.Is(k + 2, U']')) {
      found = found || (p.chars[k] <= c && c <= p.chars[k + 2]);
      k += 2;
    } else {
      found = found || p.chars[k] == c;
    }
  }
  *end = 0;
  return false;
}

// Whether the pattern's element at p[pi] ("?", a set, or a character;
// not "*") matches c; *next is where the next element begins.
bool ElementMatches(const Pattern& p, size_t pi, char32_t c, size_t* next) {
  if (p.Is(pi, U'[')) {
    size_t end = 0;
    const bool in = InSet(p, pi + 1, c, &end);
    if (end) {
      *next = end;
      return in;
    }
  }
  *next = pi + 1;
  return p.Is(pi, U'?') || p.chars[pi] == c;
}

// Matching with the last "*" as the only point to come back to: no
// recursion, and quick even for hostile patterns.
bool Match(const Pattern& p, const std::u32string& s) {
  size_t pi = 0, si = 0, star = std::u32string::npos, star_si = 0;
  while (si < s.size()) {
    size_t next = 0;
    if (pi < p.size() && p.Is(pi, U'*')) {
      star = pi++;
      star_si = si;
    } else if (pi < p.size() && ElementMatches(p, pi, s[si], &next)) {
      pi = next;
      ++si;
    } else if (star != std::u32string::npos) {
      pi = star + 1;
      si = ++star_si;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p.Is(pi, U'*')) ++pi;
  return pi == p.size();
}

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  return Match(Pattern(pattern), Chars(name));
}

EntryChooser::EntryChooser(std::vector<std::string> includes, std::vector<std::string> excludes)
    : includes_(std::move(includes)),
      excludes_(std::move(excludes)),
      matched_(includes_.size(), false) {}

bool EntryChooser::Chooses(const std::string& name) {
  bool included = includes_.empty();
  for (size_t k = 0; k < includes_.size(); ++k) {
    if (!MatchesPattern(includes_[k], name)) continue;
    included = true;
    matched_[k] = true;
  }
  if (!included) return false;
  for (const std::string& pattern : excludes_)
    if (MatchesPattern(pattern, name)) return false;
  return true;
}

std::vector<std::string> EntryChooser::Unmatched() const {
  std::vector<std::string> unmatched;
  for (size_t k = 0; k < includes_.size(); ++k)
    if (!matched_[k]) unmatched.push_back(includes_[k]);
  return unmatched;
}

std::vector<bool> ChosenEntries(const Directory& dir, CodePage code_page, EntryChooser& chooser) {
  std::vector<bool> chosen;
  chosen.reserve(dir.entries.size());
  for (const ArchiveEntry& e : dir.entries)
    chosen.push_back(chooser.Chooses(NameToUtf8(e.Name, code_page)));
  return chosen;
}

}  // namespace pbx
