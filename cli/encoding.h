// --encoding=CP: the code page of entry names, for every command.
#pragma once

#include "archive/names/names.h"
#include "cli/args.h"

namespace pbx::cli {

inline constexpr int kEncodingOption = 300;
inline constexpr OptionSpec kEncodingSpec = {"encoding", kEncodingOption, true};

// The lines that every command's help gives the option.
#define PBX_ENCODING_HELP                                                        \
  "      --encoding=CP      the code page of entry names: 932 (Shift-JIS, the\n" \
  "                         default), 936 (GBK), 949 (UHC), 950 (Big5), 1252\n"  \
  "                         or 65001 (UTF-8), by number or by name\n"

// Takes the code page that --encoding names (932 without it) for this run
// of pbx, the names and the messages alike; false after printing a usage
// error.
bool ChooseNamesCodePage(const ParsedArgs& args, const char* help);

// The code page chosen for this run of pbx.
CodePage NamesCodePage();

}  // namespace pbx::cli
