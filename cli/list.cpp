// pbx list: one line (or one JSON object) per entry.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/names.h"
#include "archive/pbx_reader.h"
#include "archive/utf8.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/messages.h"
#include "cli/patterns.h"

namespace pbx::cli {

const char kListHelp[] =
    "Usage: pbx list [--json] [-i PATTERN]... [-x PATTERN]... ARCHIVE\n"
    "Shows every entry of ARCHIVE: its number (from 1), start offset, size\n"
    "and name (decoded from CP932, or as --encoding says, to UTF-8), with\n"
    "markers:\n"
    "  empty           the size is 0\n"
    "  negative        the size is below 0 (extracts as an empty file)\n"
    "  negative-start  the entry starts before the file (extracts as 0xFF)\n"
    "  past-end        the entry reaches past the end of the file (the\n"
    "                  missing bytes extract as 0xFF)\n"
    "\n"
    "  --json   print a JSON array of {number, start, size, name, name_hex,\n"
    "           markers} objects instead; in name, what is no CP932 text\n"
    "           becomes U+FFFD, name_hex holds the name's bytes\n"
    "  -i, --include=PATTERN  only the entries whose names match PATTERN\n"
    "  -x, --exclude=PATTERN  not the entries whose names match PATTERN\n"
    "           (as for extract; entries keep their numbers)\n"
    PBX_ENCODING_HELP
    "\n"
    "Exit status: 0 listed, 1 the archive cannot be read (the reason goes\n"
    "to stderr) or an -i PATTERN matched nothing, 2 usage error.\n";

namespace {

std::vector<std::string> Markers(const ArchiveEntry& entry, int64_t file_size) {
  std::vector<std::string> markers;
  if (entry.Size == 0) markers.push_back("empty");
  if (entry.Size < 0) markers.push_back("negative");
  if (ExtentOf(entry, file_size).missing > 0)
    markers.push_back(entry.Start < 0 ? "negative-start" : "past-end");
  return markers;
}

// A JSON string of UTF-8 text; anything else would be a fault here.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t len = Utf8SequenceLength(s, i);
    if (len == 0) {
      out += "\\ufffd";  // never from Cp932ToUtf8Text
      ++i;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else {
      out.append(s, i, len);
      i += len;
    }
  }
  return out + "\"";
}

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

void PrintText(const Directory& dir, const std::vector<bool>& chosen) {
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const ArchiveEntry& e = dir.entries[i];
    std::string line = PrintableName(NameToUtf8(e.Name, NamesCodePage()));
    for (const std::string& marker : Markers(e, dir.file_size)) {
      line += "  [" + marker + "]";
    }
    Printf(Stream::kOut, "%5zu %11d %11d  %s\n", i + 1, e.Start, e.Size, line.c_str());
  }
}

void PrintJson(const Directory& dir, const std::vector<bool>& chosen) {
  Write(Stream::kOut, "[");
  bool first = true;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const ArchiveEntry& e = dir.entries[i];
    std::string markers;
    for (const std::string& marker : Markers(e, dir.file_size)) {
      markers += (markers.empty() ? "\"" : ", \"") + marker + "\"";
    }
    Printf(Stream::kOut,
        "%s\n  {\"number\": %zu, \"start\": %d, \"size\": %d, \"name\": %s, "
        "\"name_hex\": \"%s\", \"markers\": [%s]}",
        first ? "" : ",", i + 1, e.Start, e.Size,
        JsonString(NameToUtf8Text(e.Name, NamesCodePage())).c_str(), Hex(e.Name).c_str(),
        markers.c_str());
    first = false;
  }
  Write(Stream::kOut, first ? "]\n" : "\n]\n");
}

}  // namespace

int List(Disk& disk, int argc, char** argv) {
  constexpr int kJson = 256;
  std::vector<OptionSpec> options = kChooseOptions;
  options.push_back({"json", kJson, false});
  options.push_back(kEncodingSpec);
  ParsedArgs args;
  if (int done = ParseCommandLine(argc, argv, options, kListHelp, &args); done >= 0) return done;
  if (!ChooseNamesCodePage(args, kListHelp)) return kExitUsage;
  if (args.operands.size() != 1) return UsageError(kListHelp, "list takes one ARCHIVE");
  Directory dir;
  Error error;
  if (!LoadDirectory(disk, args.operands[0], &dir, &error)) {
    Say(FailureLine(error));
    return kExitFailure;
  }
  EntryChooser chooser(args.Values('i'), args.Values('x'));
  const std::vector<bool> chosen = Chosen(dir, chooser);
  if (args.Has(kJson)) {
    PrintJson(dir, chosen);
  } else {
    PrintText(dir, chosen);
  }
  return SayUnmatched(chooser) ? kExitFailure : kExitOk;
}

}  // namespace pbx::cli
