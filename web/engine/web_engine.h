// The engine as the web page uses it: an archive opened from a source that
// the page reads for it (a dropped File, read in slices), its directory as
// JSON, the entries chosen with pbx's matcher, extraction one entry per
// step into a sink that the page writes where it likes, and pbx update's
// patch written front to back into a sink. Plain C++ over the engine, the
// writer and the catalog: web_module.cpp gives it to JavaScript, and the
// test programs run it natively and in WebAssembly on the same archives
// to compare the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/extract/extraction.h"
#include "archive/names/names.h"
#include "archive/format/fill_bound.h"
#include "archive/format/pbx_reader.h"
#include "catalog/language.h"

namespace pbx::web {

// Where the bytes come from and go. Sources and sinks are numbers that the
// host gave out; the engine only passes them back.
class Host {
 public:
  virtual ~Host() = default;
  // Reads up to n bytes at offset of a source; the bytes read, 0 at its
  // end, -1 when it cannot be read.
  virtual int64_t Read(int source, int64_t offset, void* data, size_t n) = 0;
  // A new file of the sink at path (relative, '/'-separated UTF-8, its
  // bytes as the engine has them); with exclusive only when the sink has
  // none of that name. Its number, kExists, or kRefused.
  static constexpr int kExists = -2, kRefused = -1;
  virtual int Create(int sink, const std::string& path, bool exclusive) = 0;
  virtual bool Write(int sink, int file, const void* data, size_t n) = 0;
  // The file is complete; false when it may not be.
  virtual bool Close(int sink, int file) = 0;
  // The file is given up: it is incomplete.
  virtual void Abort(int sink, int file) = 0;
  // Whether the sink's user has asked the run to stop. A stop asked while
  // an entry's bytes are being written also makes the sink refuse the
  // rest of them, so that a large entry is given up between two writes.
  virtual bool StopRequested(int /*sink*/) { return false; }
};

// A source as the engine sees it.
struct Source {
  int id = 0;
  int64_t size = 0;
  std::string name;  // for messages
};

// One step's events of an extraction, and whether it has ended: JSON.
class Run;

// One open archive.
class Session {
 public:
  // Checks the magic and reads the directory; nullptr with the reason
  // when the source is no archive, is cut short or cannot be read.
  static std::unique_ptr<Session> Open(Host& host, Source source, CodePage code_page, Error* error);

  const Source& source() const { return source_; }
  CodePage code_page() const { return code_page_; }
  const Directory& directory() const { return directory_; }
  // The most 0xFF a save or a patch writes for the bytes the archive
  // lacks (kDefaultMaxFill unless the user allows more).
  int64_t max_fill() const { return max_fill_; }
  void set_max_fill(int64_t bytes) { max_fill_ = bytes; }

  // [{number, name, size, missing, path, refused}, ...]
  std::string EntriesJson(Language language) const;
  // null, or {key, args, message, findings: [{key, args, message}, ...]}
  std::string DamageJson(Language language) const;
  // 1 for each entry that pbx -i/-x would choose, 0 for the others.
  std::vector<uint8_t> Match(const std::vector<std::string>& includes,
                             const std::vector<std::string>& excludes) const;
  // A run over the chosen entries (one flag per entry) into sink.
  std::unique_ptr<Run> Extract(int sink, std::vector<uint8_t> chosen, bool keep_going,
                               ExistingFiles existing);
  // pbx update (with add: update --add) of the archive by the files,
  // written into sink: {ok, replaced, added, unmatched, refused, error}.
  std::string Patch(const std::vector<Source>& files, bool add, int sink, Language language);
  // The same answer without writing anything: whether Patch would refuse
  // the files, checked before the user is asked where the archive goes.
  std::string CheckPatch(const std::vector<Source>& files, bool add, Language language);

 private:
  Session(Host& host, Source source, CodePage code_page)
      : host_(host), source_(std::move(source)), code_page_(code_page) {}

  Host& host_;
  Source source_;
  CodePage code_page_;
  Directory directory_;
  int64_t max_fill_ = kDefaultMaxFill;
};

class Run {
 public:
  Run(Host& host, const Session& session, int sink, std::vector<uint8_t> chosen, bool keep_going,
      ExistingFiles existing);
  ~Run();
  // One entry's turn (the first call also opens the archive again); the
  // events it gave as {done, events: [...]}.
  std::string StepJson(Language language);
  // No entry is started after the current one.
  void Stop() { stop_ = true; }

 private:
  class Recorder;

  bool StopAsked() const { return stop_ || host_.StopRequested(sink_); }

  std::unique_ptr<Disk> disk_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Extraction> extraction_;
  const Session& session_;
  Host& host_;
  int sink_;
  bool begun_ = false;
  bool stop_ = false;
};

// Every message of the catalog in the language: {"kCannotOpen": "cannot
// open", ...}, placeholders and all.
std::string MessagesJson(Language language);
// A message by its key's name, its placeholders filled; empty for a name
// that is no key.
std::string Format(const std::string& key, Language language,
                   const std::vector<std::pair<std::string, std::string>>& args);
// {key, args, message} for an error, in the language.
std::string ErrorJson(const Error& error, Language language, CodePage code_page);
// {codePages: [932, ...], maxFill}: maxFill is the most 0xFF a run writes
// in all for bytes the archive lacks, as pbx extract's default --max-fill.
std::string InfoJson();
// Null for a code page the engine knows; else {key, args, message}: a
// number that is none (0 from an empty choice) never reads names as
// escapes without a word.
std::optional<std::string> UnknownCodePageJson(int number, Language language);

}  // namespace pbx::web
