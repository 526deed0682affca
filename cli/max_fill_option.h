// --max-fill, which extract and update share: the most 0xFF bytes written
// for what an archive lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/args.h"

namespace pbx::cli {

// The option's id in both commands' tables.
inline constexpr int kMaxFillId = 301;  // after --encoding's
inline constexpr OptionSpec kMaxFillSpec = {"max-fill", kMaxFillId, true};

#define PBX_MAX_FILL_HELP                                                       \
  "      --max-fill=SIZE    write at most SIZE bytes of 0xFF per archive for\n" \
  "                         what it lacks (K, M, G: KiB, MiB, GiB; default\n"   \
  "                         64M; 0 for none; unlimited, as the window\n"        \
  "                         program); an entry beyond it fails unwritten\n"

// The bound the command line gives (the last --max-fill, ParseFillBound),
// or the default; false after a usage error.
bool ChooseFillBound(const ParsedArgs& args, const char* help, int64_t* bound);

}  // namespace pbx::cli
