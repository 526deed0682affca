// The bound on 0xFF: the most bytes an extraction or an update writes in
// place of those an archive lacks. Its values and how a front end's text
// gives one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pbx {

// A fill bound that never stops an entry.
inline constexpr int64_t kUnlimitedFill = -1;
// What pbx and the web page write at most, by default, for the bytes an
// archive lacks: a file cut short still unpacks, while a few bytes of
// hostile directory cannot make gigabytes of 0xFF.
inline constexpr int64_t kDefaultMaxFill = int64_t{64} << 20;

// A bound as written: bytes, or with K, M or G (KiB, MiB, GiB) after the
// number; "unlimited" for kUnlimitedFill. nullopt for anything else, and
// for a size that does not fit 63 bits.
std::optional<int64_t> ParseFillBound(const std::string& text);

}  // namespace pbx
