// pbx list: one line (or one JSON object) per entry, of one archive or
// several.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/names/json.h"
#include "archive/names/names.h"
#include "archive/format/pbx_reader.h"
#include "archive/names/utf8.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/messages.h"
#include "cli/entry_choice.h"
#include "cli/stdin_archive.h"

namespace pbx::cli {

// The markers and exit statuses listed here are the ones Markers and List produce: 1
// (kExitFailure) for an archive that fails to load or an -i pattern that matched nothing, 2
// (kExitUsage) from parsing.
const char kListHelp[] =
    "Usage: pbx list [--json] [-i PATTERN]... [-x PATTERN]... ARCHIVE...\n"
    "Shows every entry of each ARCHIVE (\"-\" is standard input, once; a\n"
    "named pipe is read as it is): its number (from 1), start offset, size\n"
    "and name (decoded from CP932, or as --encoding says, to UTF-8), with\n"
    "markers:\n"
    "  empty           the size is 0\n"
    "  negative        the size is below 0 (extracts as an empty file)\n"
    "  negative-start  the entry starts before the file (extracts as 0xFF)\n"
    "  past-end        the entry reaches past the end of the file (the\n"
    "                  missing bytes extract as 0xFF)\n"
    "\n"
    "With several archives, each one's list follows a heading\n"
    "\"==> ARCHIVE <==\".\n"
    "\n"
    "      --json             print a JSON array of {number, start, size, name,\n"
    "                         name_hex, markers} objects instead; in name, what\n"
    "                         is no CP932 text becomes U+FFFD, name_hex holds\n"
    "                         the name's bytes; with several archives, one\n"
    "                         array of {archive, entries} objects, entries\n"
    "                         being such an array\n"
    "  -i, --include=PATTERN  only the entries whose names match PATTERN\n"
    "  -x, --exclude=PATTERN  not the entries whose names match PATTERN\n"
    "                         (as for extract; entries keep their numbers)\n" PBX_ENCODING_HELP
    "\n"
    "Exit status:\n"
    "  0    listed\n"
    "  1    an archive cannot be read (the reason goes to stderr; the others\n"
    "       are listed), or an -i PATTERN matched nothing\n"
    "  2    usage error\n";

namespace {

// "empty" and "negative" exclude each other. The third marker depends only on ExtentOf reporting
// missing bytes, and then Start picks its name: a start below 0 gives negative-start, any other
// start gives past-end. So an entry with size -5 and missing bytes would get two markers.
std::vector<std::string> Markers(const ArchiveEntry& entry, int64_t file_size) {
  std::vector<std::string> markers;
  if (entry.Size == 0) markers.push_back("empty");
  if (entry.Size < 0) markers.push_back("negative");
  if (ExtentOf(entry, file_size).missing > 0)
    markers.push_back(entry.Start < 0 ? "negative-start" : "past-end");
  return markers;
}

// Produces two lowercase hex digits per byte, so a 3-byte name gives 6 characters. The loop
// variable is unsigned char so that a byte above 0x7f prints as two digits rather than as a
// sign-extended int.
std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char two[3];
    // Three chars: two digits and the terminator.
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// chosen holds one flag per entry, as Chosen builds it. Entries left out still advance i, so the
// printed numbers stay the archive's own.
void PrintText(const Directory& dir, const std::vector<bool>& chosen) {
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const ArchiveEntry& e = dir.entries[i];
    std::string line = PrintableName(NameToUtf8(e.Name, NamesCodePage()));
    for (const std::string& marker : Markers(e, dir.file_size)) {
      line += "  [" + marker + "]";
    }
    // %5zu prints the 1-based number. 11 columns fit any 32-bit value with its minus sign, so
    // Start and Size line up.
    Printf(Stream::kOut, "%5zu %11d %11d  %s\n", i + 1, e.Start, e.Size, line.c_str());
  }
}

// The chosen entries as a JSON array, its objects one per line, each
// line indented by indent.
std::string JsonEntries(const Directory& dir, const std::vector<bool>& chosen,
                        const std::string& indent) {
  // first stays true until an object is written. It picks the separator before each object and the
  // closing, so with no chosen entry the result is just "[]".
  std::string json = "[";
  bool first = true;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    if (!chosen[i]) continue;
    const ArchiveEntry& e = dir.entries[i];
    std::string markers;
    for (const std::string& marker : Markers(e, dir.file_size)) {
      // Joins the markers as "a", "b" for the array below.
      markers += (markers.empty() ? "\"" : ", \"") + marker + "\"";
    }
    json += (first ? "\n" : ",\n") + indent + "{\"number\": " + std::to_string(i + 1) +
            ", \"start\": " + std::to_string(e.Start) + ", \"size\": " + std::to_string(e.Size) +
            ", \"name\": " + JsonString(NameToUtf8Text(e.Name, NamesCodePage())) +
            ", \"name_hex\": \"" + Hex(e.Name) + "\", \"markers\": [" + markers + "]}";
    first = false;
  }
  // The closing bracket sits two spaces left of the objects. Callers pass "  " (top-level array)
  // or "    " (array nested in an archive object), giving "" or "  ".
  const std::string outer = indent.substr(0, indent.size() - 2);
  return json + (first ? "]" : "\n" + outer + "]");
}

// Prints each archive's list as its turn comes: a heading before each of
// several, a JSON document of them all.
class Listing {
 public:
  // json and several fix the form for the whole run. printed_ records whether any archive was
  // printed yet, which picks the leading separator.
  Listing(bool json, bool several) : json_(json), several_(several) {}

  void Print(const std::string& archive, const Directory& dir, const std::vector<bool>& chosen) {
    // A single archive with --json gives the bare entries array as the whole document.
    if (json_ && !several_) {
      Write(Stream::kOut, JsonEntries(dir, chosen, "  ") + "\n");
    } else if (json_) {
      // The first archive opens the outer array with "[\n" and later ones follow ",\n". The
      // closing bracket is left to Finish. An archive that failed to load is never passed here, so
      // it has no object.
      Write(Stream::kOut, std::string(printed_ ? ",\n" : "[\n") +
                              "  {\"archive\": " + JsonString(archive) +
                              ", \"entries\": " + JsonEntries(dir, chosen, "    ") + "}");
    } else {
      // From the second heading on, a blank line separates it from the previous list.
      if (several_)
        Write(Stream::kOut, (printed_ ? "\n==> " : "==> ") + PrintableName(archive) + " <==\n");
      PrintText(dir, chosen);
    }
    printed_ = true;
  }

  // Ends the JSON document of several archives.
  void Finish() {
    // If no archive could be read, printed_ is false, and "[]" is still written so the output
    // stays a JSON document.
    if (json_ && several_) Write(Stream::kOut, printed_ ? "\n]\n" : "[]\n");
  }

 private:
  const bool json_;
  const bool several_;
  bool printed_ = false;
};

}  // namespace

// Lists the operands in order. An archive that fails to load is reported on stderr and skipped,
// and the status becomes kExitFailure while the rest are still listed.
int List(Disk& disk, int argc, char** argv) {
  // 256 lies outside the single-byte letters, such as 'i' and 'x', that short options use as ids.
  constexpr int kJson = 256;
  std::vector<OptionSpec> options = kChooseOptions;
  options.push_back({"json", kJson, false});
  options.push_back(kEncodingSpec);
  ParsedArgs args;
  // A non-negative result is the status to exit with at once.
  if (int done = ParseCommandLine(argc, argv, options, kListHelp, &args); done >= 0) return done;
  if (!ChooseNamesCodePage(args, kListHelp)) return kExitUsage;
  if (args.operands.empty())
    return UsageError(kListHelp, Text(Msg::kNeedsArchive, {{"command", "list"}}));
  if (int usage = RefuseStdinTwice(kListHelp, args.operands); usage >= 0) return usage;
  // One chooser serves every archive, so a pattern counts as matched if it matched in any of them.
  EntryChooser chooser(args.Values('i'), args.Values('x'));
  // Several archives means several operands, however many of them then load.
  Listing listing(args.Has(kJson), args.operands.size() > 1);
  int status = kExitOk;
  for (const std::string& archive : args.operands) {
    Directory dir;
    Error error;
    if (!LoadOperandDirectory(disk, archive, &dir, &error)) {
      Say(FailureLine(error));
      status = kExitFailure;
      continue;
    }
    listing.Print(archive, dir, Chosen(dir, chooser));
  }
  listing.Finish();
  // A pattern may match in an archive that could not be read.
  if (status == kExitOk && SayUnmatched(chooser)) status = kExitFailure;
  return status;
}

}  // namespace pbx::cli
