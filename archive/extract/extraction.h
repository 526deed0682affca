// Unpacks one archive into one folder and tells an observer what happens,
// as ninja's build tells its Status: the engine decides nothing about what
// anyone sees. Each front end (the window programs, pbx, a web page) shows
// the events its own way, and asks the run to stop through a callback it
// checks between entries.
//
// The run can be driven in one call (Extract) or stepped one entry at a time
// (Extraction::Begin, then Step until it gives false), for a front end that
// must do work of its own between entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/format/fill_bound.h"
#include "archive/names/names.h"
#include "archive/format/pbx_reader.h"
#include "archive/io/read_ahead.h"

namespace pbx {

// What becomes of a file that is already where an entry goes.
enum class ExistingFiles {
  kReplace,  // replaced by a new file
  kKeep,     // left alone; its entry fails for it, and the run goes on
  kSkip,     // left alone quietly; its entry counts as skipped
};

struct ExtractionSettings {
  CodePage code_page = CodePage::k932;
  // The output folder, asked for at each use (the window's field can change
  // while a run is going on): once to test it, again to create it (and to
  // hold it, with hold_output_folder), then once per entry after the entry
  // has started (with jobs above 1: when the entry is handed to a thread,
  // before it is told as started).
  std::function<std::string()> output_dir;
  // Whether entry `number` (from 1), of decoded name `name`, has a turn;
  // every entry when unset.
  std::function<bool(int32_t number, const std::string& name)> chooses;
  ExistingFiles existing = ExistingFiles::kReplace;
  // After an entry that cannot be written: go on with the next, or end.
  bool keep_going = false;
  // The most 0xFF bytes written in all for what the archive lacks; an
  // entry that would pass it fails instead. kUnlimitedFill for no bound.
  int64_t max_fill = kUnlimitedFill;
  // Checked after each entry's turn, and before the next one's (a front
  // end that steps may ask between two steps): true ends the run there,
  // with no new entry. With jobs
  // above 1 it is asked before each entry is started, from the writing
  // threads too, so it must be safe to call from any thread; the entries
  // being written are completed and told, and no later one is started.
  std::function<bool()> stop_requested;
  // How many threads create and write the entries' files at once. With 1
  // the caller's thread does everything, between its Steps. With more the
  // caller's thread still decides everything in directory order and tells
  // every event in that order (an entry's events after all of an earlier
  // one's, EntryStarted right before the entry's outcome), so the observer
  // needs no locks; only the files' creation, copy and closing move to a
  // pool of threads. The pool is smaller where the system has too few
  // handles or threads to spare, and absent for an archive that cannot be
  // read from several threads (ArchiveFile::Duplicate). The disk must take
  // creations, copies and removals from several threads at once.
  int jobs = 1;
  // Whether the output folder is held open from the start of the run, as
  // tar -C holds its folder: the entries' files are then made in it by
  // their names, without the system walking the folder's path for each,
  // and a folder moved away during the run still receives them. An entry
  // whose path is elsewhere (output_dir changed) goes by its path.
  bool hold_output_folder = false;
};

// How a run ended.
enum class ExtractionOutcome {
  kCompleted,        // every chosen entry had its turn
  kStopped,          // stopped on request, with entries left
  kCannotRead,       // the archive could not be opened or read
  kNotArchive,       // no magic, or no directory that can be read
  kCannotCreateDir,  // the missing output folder could not be made
  kCannotWrite,      // an entry's file could not be made or written
};

// What a run did, for summaries and exit statuses.
struct ExtractionTally {
  int32_t written = 0;
  int32_t skipped = 0;  // existing files left alone quietly
  int32_t failed = 0;   // entries that could not be written
  int32_t filled = 0;   // entries written with bytes the archive lacks
  int64_t bytes = 0;    // written into files, 0xFF included
  int64_t fill_bytes = 0;
  int32_t last_written = 0;  // the number of the last entry written, 0 for none
  std::string last_written_name;
};

// The entry whose turn it is.
struct EntryTurn {
  int32_t number = 0;  // from 1
  int32_t count = 0;   // entries in the directory
  const ArchiveEntry* entry = nullptr;
  std::string name;  // decoded from the code page to UTF-8
};

// A failure that ends the run before any entry, or an entry's failure.
struct ExtractionFailure {
  ExtractionOutcome outcome = ExtractionOutcome::kCompleted;
  Error error;                 // what failed, on which path, and why
  Error cleanup;               // set when an incomplete file stayed behind, and why
  int64_t missing = 0;         // with Cause::kFillLimit: the entry's missing bytes
  bool kept_existing = false;  // the file was there and was left alone
};

class ExtractionObserver {
 public:
  virtual ~ExtractionObserver() = default;
  // The file begins with the magic.
  virtual void ArchiveOpened() {}
  virtual void DirectoryRead(const Directory& directory) { (void)directory; }
  // The output folder is missing and about to be created; called before
  // the folder's name is asked for again.
  virtual void CreatingOutputDir(const std::string& path) { (void)path; }
  virtual void OutputDirCreated(const std::string& path) { (void)path; }
  // An entry's turn begins, before its path is formed.
  virtual void EntryStarted(const EntryTurn& turn) { (void)turn; }
  // Its file is complete and closed; `bytes` were written, of which
  // `missing` are 0xFF for what the archive lacks.
  virtual void EntryWritten(const EntryTurn& turn, int64_t bytes, int64_t missing) {
    (void)turn, (void)bytes, (void)missing;
  }
  // The file just written is the one that an earlier entry of this run, of
  // another spelling of the name (`earlier`, number `earlier_number`),
  // wrote: the folder does not tell case apart, and the earlier entry's
  // file is gone. Told right after the entry's EntryWritten.
  virtual void EntryReplacedOtherSpelling(const EntryTurn& turn, int32_t earlier_number,
                                          const std::string& earlier) {
    (void)turn, (void)earlier_number, (void)earlier;
  }
  // A file was already there and was left alone quietly.
  virtual void EntrySkipped(const EntryTurn& turn) { (void)turn; }
  // The entry's file could not be made or written, or the archive could
  // not be read for it. The run ends after this unless it keeps going.
  virtual void EntryFailed(const EntryTurn& turn, const ExtractionFailure& failure) {
    (void)turn, (void)failure;
  }
  // The archive, its directory or the output folder failed: the run ends.
  virtual void RunFailed(const ExtractionFailure& failure) { (void)failure; }
  // The last event of every run, after the archive is closed.
  virtual void Finished(ExtractionOutcome outcome, const ExtractionTally& tally) {
    (void)outcome, (void)tally;
  }
};

struct EntryResult;

class Extraction {
 public:
  Extraction(Disk& disk, ExtractionSettings settings, ExtractionObserver& observer);
  ~Extraction();
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  // Opens the archive (through the disk, or one already open), checks it,
  // reads its directory and prepares the output folder. False when the run
  // ended there; Finished has been told.
  bool Begin(const std::string& archive_path);
  bool Begin(std::unique_ptr<ArchiveFile> archive);
  // Gives the next chosen entry its turn. False once the run has ended;
  // Finished has then been told.
  bool Step();
  // Begin, then Step until the end; the outcome.
  ExtractionOutcome RunToEnd(const std::string& archive_path);
  ExtractionOutcome RunToEnd(std::unique_ptr<ArchiveFile> archive);

  bool Done() const { return done_; }
  ExtractionOutcome outcome() const { return outcome_; }
  const ExtractionTally& tally() const { return tally_; }
  const Directory& directory() const { return directory_; }

 private:
  struct Handing;

  void StepToEnd();
  bool PrepareOutputDir();
  void StartWriters();
  // Where the entries' files are made.
  Disk& EntryDisk();
  // Entry index, decoded; nullopt when the chooser passes it by.
  std::optional<EntryTurn> ChosenTurn(int32_t index) const;
  // The entry's whole turn on this thread; false when the run must end.
  bool ExtractEntry(const EntryTurn& turn);
  // The failure of an entry refused before its file is made, or else its
  // path in *path.
  std::optional<ExtractionFailure> RefusalOf(const EntryTurn& turn, std::string* path);
  // Whether an entry lacking `missing` bytes would pass the fill bound.
  bool PassesFillBound(int64_t missing);
  // Counts the entry's outcome and tells the observer of it; other_spelling:
  // the number of the earlier entry whose file it took (OtherSpellingOf).
  void Tell(const EntryTurn& turn, const EntryResult& result, int32_t other_spelling = 0);
  // Before the entry is written at path, and after every earlier entry of
  // its SameNameKey is done: the number of the last of them when its file is
  // the one at path under another spelling, else 0.
  int32_t OtherSpellingOf(const EntryTurn& turn, const std::string& path);
  bool EndsRun(const EntryResult& result) const;
  bool StepWithWriters();
  void HandOver();
  void HandOverEntry(EntryTurn turn);
  bool End(ExtractionOutcome outcome);
  bool FailRun(ExtractionOutcome outcome, const Error& error);
  // The rest of Begin once the archive's head was read, or why it was not.
  bool Opened();
  bool OpenFailed(const ArchiveOpenFailure& failure);
  std::string OutputDir() const;

  Disk& disk_;
  // disk_ holding the output folder open, where it can: the entries' files
  // are made through it.
  std::unique_ptr<Disk> folder_disk_;
  ExtractionSettings settings_;
  ExtractionObserver& observer_;
  std::unique_ptr<ArchiveFile> archive_;
  std::unique_ptr<ReadAheadFile> entries_;  // the entries' bytes, read through archive_
  Directory directory_;
  int32_t next_ = 0;  // index of the next entry
  ExtractionTally tally_;
  ExtractionOutcome outcome_ = ExtractionOutcome::kCompleted;
  bool done_ = false;
  std::unique_ptr<Handing> handing_;  // with writing threads only
  // The entries given a path, by the key that two spellings of one name
  // share (SameNameKey): the last one's number and path.
  struct Written {
    int32_t number = 0;
    std::string path;
  };
  std::unordered_map<std::string, Written> written_;
};

// Runs an extraction from start to end.
ExtractionOutcome Extract(Disk& disk, const std::string& archive_path, ExtractionSettings settings,
                          ExtractionObserver& observer);
ExtractionOutcome Extract(Disk& disk, std::unique_ptr<ArchiveFile> archive,
                          ExtractionSettings settings, ExtractionObserver& observer);

}  // namespace pbx
