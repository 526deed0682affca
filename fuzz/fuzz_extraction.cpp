// libFuzzer target: the input is an archive. Each input is extracted by the
// engine twice, once on one thread and once with a pool of writing threads,
// through the real POSIX disk layer, each time into a fresh sandbox:
//
//   <tmp>/pbxtest.XXXXXX/a/b/c/d/game.pbx   the input
//   <tmp>/pbxtest.XXXXXX/a/b/c/d/game/      the output directory
//
// The output directory sits four levels down, so an entry name of at most
// 12 bytes that climbed out with ".." would still land inside the sandbox,
// where the walk below finds it.
//
// After each run:
//  - the sandbox holds the chain a/b/c/d, the input and the output
//    directory, and nothing else; the output directory holds only regular
//    files, one per distinct entry written;
//  - every file written holds exactly its entry's bytes (the archive's bytes
//    from Start, 0xFF past the end or for a negative Start);
//  - the run ended the way the directory says it must: a directory that
//    ReadArchiveHead refuses gives the not-an-archive (or cannot-read)
//    outcome and no output, a readable one is written completely unless an
//    entry's name cannot become a file;
//  - no file descriptor is left open, and the run told its end;
//  - the pool's run ended as the one thread's did and told the same events
//    in the same order; after a failure that ends the run, the entries it
//    was writing are completed and told, and only they may add files, each
//    holding a later entry's bytes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/extract/extraction.h"
#include "archive/names/names.h"
#include "archive/extract/paths.h"
#include "archive/format/pbx_format.h"
#include "archive/format/pbx_reader.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"

namespace {

using pbx::ArchiveEntry;
using pbx::ExtractionOutcome;

// A negative Start, or data past the end, is written as 0xFF: a 30-byte
// archive can ask for about 2 GiB of output. Such inputs say nothing the
// small ones do not, and would only make the fuzzer slow and the disk full,
// so inputs whose entries add up to more than this are skipped before the
// run, by reading their directory first.
constexpr int64_t kMaxTotalOutput = 1 << 20;
// Likewise every entry costs a file created, checked and removed: a
// directory of thousands of entries takes seconds per input and the fuzzer
// would spend its time on them. The directory of such an input is still
// read (by ReadArchiveHead below, from memory); only the run is skipped.
// The 8191-entry limit itself is checked by the ordinary tests.
constexpr int32_t kMaxEntriesRun = 512;
// Writing threads for the second run of each input.
constexpr int kPoolJobs = 3;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

size_t OpenFdCount() {
  size_t n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n - 1;  // the descriptor of the listing itself
}

// The name the run gives an entry's file on this platform.
std::string FileName(const std::string& cp932_name) {
  return pbx::kNativePathStyle == pbx::PathStyle::kPosix ? pbx::Cp932ToUtf8(cp932_name)
                                                         : cp932_name;
}

// What entry e must hold once written: the reader's bytes for it, read
// from memory, where the run copies through the real disk layer.
std::string ExpectedBytes(const std::string& archive, const ArchiveEntry& e) {
  pbx::test::MemoryArchive mem(archive);
  pbx::test::MemoryOutput out;
  Check(pbx::CopyEntry(mem, e, out).status == pbx::CopyResult::kOk,
        "the entry cannot be read from memory");
  return out.bytes;
}

std::string Quoted(const std::string& s) {
  std::string q;
  for (unsigned char c : s) {
    char buf[8];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      q += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      q += buf;
    }
  }
  return "\"" + q + "\"";
}

// How a run ended and what it told.
struct RunRecord {
  ExtractionOutcome outcome;
  std::vector<std::string> events;
};

// True when an entry from index `from` on is called name and holds bytes:
// one that a thread was writing when the entry before `from` failed.
bool HeldByEntryAfter(const std::string& archive, const pbx::Directory& dir, size_t from,
                      const std::string& name, const std::string& bytes) {
  for (size_t i = from; i < dir.entries.size(); ++i) {
    const ArchiveEntry& e = dir.entries[i];
    if (FileName(e.Name) == name && ExpectedBytes(archive, e) == bytes) return true;
  }
  return false;
}

// The events of a run with threads, less those of the entries completed
// after the failure that ended it: what a run on one thread tells.
std::vector<std::string> UpToFailure(const std::vector<std::string>& events) {
  std::vector<std::string> kept;
  bool failed = false;
  for (const std::string& event : events) {
    const bool entry_event = event.starts_with("started ") || event.starts_with("written ");
    if (!(failed && entry_event)) kept.push_back(event);
    failed = failed || event.starts_with("failed ");
  }
  return kept;
}

// Extracts archive with `jobs` writing threads into a sandbox of its own
// and checks what the run left against the directory (dir, when
// readable); gives how it ended and what it told.
RunRecord RunAndCheck(const std::string& archive, const pbx::Directory& dir, bool readable,
                      int jobs) {
  pbx::test::TempDir sandbox;
  const std::string chain = sandbox / "a/b/c/d";
  for (const char* p : {"a", "a/b", "a/b/c", "a/b/c/d"})
    Check(::mkdir((sandbox / p).c_str(), 0777) == 0, "cannot make the sandbox");
  const std::string input = chain + "/game.pbx";
  const std::string outdir = chain + "/game";
  pbx::test::WriteFile(input, archive);

  pbx::ExtractionSettings settings;
  settings.output_dir = [&] { return outdir; };
  settings.jobs = jobs;
  pbx::test::RecordingObserver observer;
  const size_t fds_before = OpenFdCount();
  const ExtractionOutcome outcome = pbx::Extract(pbx::NativeDisk(), input, settings, observer);
  const RunRecord record{outcome, observer.events};

  Check(OpenFdCount() == fds_before, "a file descriptor is left open");
  Check(!observer.events.empty() && observer.events.back() == "finished",
        "the run did not end with its end");

  // Nothing beside the chain, the input and the output directory.
  for (const char* p : {"", "/a", "/a/b", "/a/b/c"}) {
    const auto names = pbx::test::ListDir(sandbox.path() + p);
    Check(names.size() == 1,
          std::string("something was written in ") + (*p ? p + 1 : "the sandbox"));
  }
  std::vector<std::string> beside = pbx::test::ListDir(chain);
  std::erase(beside, "game");
  Check(beside == std::vector<std::string>{"game.pbx"},
        "something was written beside the output directory");
  Check(pbx::test::ReadFile(input) == archive, "the archive was changed");

  // A run that failed was told of exactly one failure, with a reason; a
  // complete one of none.
  const bool failed = outcome != ExtractionOutcome::kCompleted;
  std::vector<pbx::ExtractionFailure> failures = observer.run_failures;
  for (const auto& seen : observer.entry_failures) failures.push_back(seen.failure);
  Check(failures.size() == (failed ? 1u : 0u), "a failure without its detail");
  if (failed) {
    Check(failures[0].outcome == outcome, "the detail is of another failure");
    const pbx::Error& error = failures[0].error;
    Check(error.cause != pbx::Cause::kSystem || error.code != 0, "a failure without a reason");
  }

  if (!readable) {
    Check(outcome == ExtractionOutcome::kNotArchive || outcome == ExtractionOutcome::kCannotRead,
          "a refused archive did not end with a refusal");
    Check(!pbx::test::Exists(outdir), "a refused archive created the output directory");
    return record;
  }

  // The entries that were to be written, in order: all of them, or those
  // before the one whose file could not be created.
  size_t written = dir.entries.size();
  if (outcome == ExtractionOutcome::kCannotWrite) {
    Check(!observer.entry_failures.empty(), "a write failure of no entry");
    written = static_cast<size_t>(observer.entry_failures[0].number - 1);
    const std::string& name = dir.entries[written].Name;
    // On POSIX any name without "/" and NUL can be a file, so only a name
    // the run refuses, or one that still holds a "/", may fail here.
    Check(!pbx::IsSafeEntryName(name) || FileName(name).find('/') != std::string::npos,
          "the file of entry " + Quoted(name) + " could not be written");
  } else {
    Check(outcome == ExtractionOutcome::kCompleted,
          "a readable archive ended with outcome " + std::to_string(static_cast<int>(outcome)));
  }

  // The last entry of each name decides that file's bytes. Each entry that
  // the archive holds only in part was told of, with the bytes it lacks.
  std::map<std::string, std::string> expected;
  std::vector<std::string> missing;
  for (size_t i = 0; i < written; ++i) {
    const ArchiveEntry& e = dir.entries[i];
    expected[FileName(e.Name)] = ExpectedBytes(archive, e);
    if (const int64_t n = pbx::ExtentOf(e, static_cast<int64_t>(archive.size())).missing)
      missing.push_back(std::to_string(i + 1) + " " + pbx::Cp932ToUtf8(e.Name) + " " +
                        std::to_string(n));
  }
  // With threads, the entries after a failure that were already being
  // written are completed and told: they may add to what one thread does.
  const bool in_flight_allowed = jobs > 1 && written < dir.entries.size();
  if (in_flight_allowed) {
    Check(observer.missing_data.size() >= missing.size() &&
              std::equal(missing.begin(), missing.end(), observer.missing_data.begin()),
          "the entries that lack bytes were not told right");
  } else {
    Check(observer.missing_data == missing, "the entries that lack bytes were not told right");
  }

  std::set<std::string> present;
  for (const std::string& name : pbx::test::ListDir(outdir)) {
    const std::string path = outdir + "/" + name;
    struct stat st;
    Check(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode),
          Quoted(name) + " in the output directory is not a regular file");
    const std::string bytes = pbx::test::ReadFile(path);
    auto it = expected.find(name);
    if (it != expected.end() && bytes == it->second) {
      present.insert(name);
      continue;
    }
    Check(in_flight_allowed && HeldByEntryAfter(archive, dir, written + 1, name, bytes),
          it == expected.end() ? "unexpected file " + Quoted(name)
                               : "file " + Quoted(name) + " does not hold its entry's bytes");
    if (it != expected.end()) present.insert(name);
  }
  Check(present.size() == expected.size(), "an entry's file is missing");
  return record;
}

}  // namespace

// Sandboxes go to the memory file system when there is one and TMPDIR does
// not say otherwise: thousands of small files a second are cheap there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  if ((!tmp || !*tmp) && ::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive(reinterpret_cast<const char*>(data), size);

  // The directory as the run will see it, read from memory.
  pbx::test::MemoryArchive mem(archive);
  pbx::Directory dir;
  pbx::ArchiveOpenFailure failure;
  const bool readable = pbx::ReadArchiveHead(mem, &dir, &failure);
  if (readable) {
    int64_t total = 0;
    for (const ArchiveEntry& e : dir.entries) total += std::max<int32_t>(e.Size, 0);
    if (total > kMaxTotalOutput || dir.count() > kMaxEntriesRun)
      return -1;  // see kMaxTotalOutput and kMaxEntriesRun
  }

  // Once on one thread, once on a pool of more threads than this machine
  // likely has processors, so that they interleave. Each run's files are
  // checked against the directory; the pool's must also end as the one
  // thread's did and tell the same events in the same order.
  const RunRecord one = RunAndCheck(archive, dir, readable, 1);
  const RunRecord pool = RunAndCheck(archive, dir, readable, kPoolJobs);
  Check(pool.outcome == one.outcome, "threads changed the run's end");
  Check(UpToFailure(pool.events) == one.events, "threads changed what the run told");
  return 0;
}
