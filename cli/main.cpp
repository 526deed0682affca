// pbx: unpack, inspect and make PBX archives from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/messages.h"

#ifndef _WIN32
#include <signal.h>
#endif

#ifdef _WIN32
#include "archive/names/win32_text.h"

// The C library leaves the arguments as they came: pbx expands wildcards
// in file operands itself, and never in an option's value, which may be a
// pattern for entry names (-i "*.txt").
extern "C" {
int _dowildcard = 0;
}
#endif

namespace {

const char kHelp[] =
    "Usage: pbx COMMAND [ARGS...]\n"
    "Unpacks, inspects and makes PBX archives (\"Pandora.box\").\n"
    "\n"
    "Commands:\n"
    "  extract [OPTION...] ARCHIVE...  unpack each archive into a folder\n"
    "  list [--json] ARCHIVE...        show the entries of each archive\n"
    "  check ARCHIVE...                report every problem of each archive\n"
    "  create ARCHIVE FILE...          make an archive of the files\n"
    "  update ARCHIVE FILE...          replace the entries named like the files\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help; 'pbx help COMMAND' explains a command\n"
    "  -V, --version  show the version\n"
    "\n"
    "Messages are English, or Japanese where LANGUAGE, LC_ALL, LC_MESSAGES\n"
    "or LANG (the first one set) starts with \"ja\" (on Windows, without any\n"
    "of them, where the user interface is Japanese); the help is English.\n";

struct Command {
  const char* name;
  int (*run)(pbx::Disk& disk, int argc, char** argv);
};

// What pbx takes before a command.
const std::vector<std::string> kProgramOptions = {"-h", "--help", "-V", "--version"};

const Command kCommands[] = {
    {"extract", pbx::cli::Extract}, {"list", pbx::cli::List},     {"check", pbx::cli::Check},
    {"create", pbx::cli::Create},   {"update", pbx::cli::Update},
};

// An option pbx does not take before a command, or a command it does not
// know, with what was likely meant.
int UnknownCommand(const std::string& first) {
  using pbx::cli::Msg;
  using pbx::cli::Text;
  if (first.size() > 1 && first[0] == '-') {
    const std::vector<std::string> closest = pbx::cli::Closest(first, kProgramOptions);
    return pbx::cli::UsageError(
        kHelp, closest.empty()
                   ? Text(Msg::kUnknownOption, {{"option", first}})
                   : Text(Msg::kUnknownOptionSuggest,
                          {{"option", first}, {"suggestion", pbx::cli::Suggestions(closest)}}));
  }
  std::vector<std::string> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  const std::vector<std::string> closest = pbx::cli::Closest(first, names);
  pbx::cli::Say("pbx: " +
                (closest.empty()
                     ? Text(Msg::kUnknownCommand, {{"command", first}})
                     : Text(Msg::kUnknownCommandSuggest,
                            {{"command", first}, {"suggestion", pbx::cli::Suggestions(closest)}})) +
                "\n");
  return pbx::cli::kExitUsage;
}

int Dispatch(int argc, char** argv) {
  using pbx::cli::Stream;
  if (argc < 2) {
    pbx::cli::Write(Stream::kErr, kHelp);
    return pbx::cli::kExitUsage;
  }
  std::string first = argv[1];
  if (first == "-h" || first == "--help" || (first == "help" && argc == 2)) {
    pbx::cli::Write(Stream::kOut, kHelp);
    return pbx::cli::kExitOk;
  }
  // "pbx help COMMAND" is "pbx COMMAND --help".
  std::string help_option = "--help";
  std::vector<char*> help_argv = {argv[0], argv[2], help_option.data(), nullptr};
  if (first == "help") {
    first = argv[2];
    argc = 3;
    argv = help_argv.data();
  }
  if (first == "--version" || first == "-V") {
    pbx::cli::Printf(Stream::kOut, "pbx %s\n", PBX_VERSION);
    return pbx::cli::kExitOk;
  }
  // Two runs into one folder both finish: one waits for a file the other
  // is writing.
  pbx::WaitForBusyOutputFiles(true);
  for (const Command& command : kCommands) {
    if (first == command.name) return command.run(pbx::NativeDisk(), argc - 1, argv + 1);
  }
  return UnknownCommand(first);
}

int Main(std::vector<std::string> args) {
  pbx::cli::InitConsole();
#ifndef _WIN32
  // A closed pipe is a failed write that pbx handles as a stop, with every
  // file whole, rather than a signal that ends it in the middle of one.
  signal(SIGPIPE, SIG_IGN);
#endif
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int code = Dispatch(static_cast<int>(args.size()), argv.data());
  // Output lost on the way (a full disk, a closed pipe) is a failure too,
  // or a stop when the reader of a pipe went away.
  if (!pbx::cli::FlushOutput()) {
    const int reason = pbx::cli::OutputError();
    pbx::cli::Say("pbx: " + pbx::cli::Text(pbx::cli::Msg::kStdoutFailed) +
                  (reason ? ": " + pbx::SystemErrorText(reason, pbx::cli::MessageLanguage()) : "") +
                  "\n");
    if (!pbx::cli::IsStopStatus(code) && code != pbx::cli::kExitUsage)
      code = pbx::cli::StopStatus();
  }
  return code;
}

}  // namespace

#ifdef _WIN32
// The arguments as the system has them, UTF-16, whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(pbx::Utf16ToUtf8(argv[i]));
  return Main(std::move(args));
}
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv, argv + argc)); }
#endif
