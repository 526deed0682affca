/*
 * The web page's engine: it runs pbx's archive reading, extraction and update against a Host the
 * page supplies, and gives every result to the page as a JSON string. HostFile reads host sources,
 * and HostOutput and HostReplacement write into a host sink. HostDisk hands both to the extraction
 * and update code in place of a file system, with no folders to make. A Session opens one source
 * and keeps its directory. From it come the entries and damage JSON, a patch that plans and then
 * writes a new archive, and a Run that extracts chosen entries one Step at a time, returning each
 * step's events. Every message is a catalog key, its args and its text in the asked language.
 */
#include "web/engine/web_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "archive/format/directory_findings.h"
#include "archive/names/json.h"
#include "archive/extract/paths.h"
#include "archive/extract/patterns.h"
#include "archive/format/pbx_format.h"
#include "archive/format/pbx_writer.h"
#include "archive/names/utf8.h"
#include "catalog/catalog.h"
#include "catalog/findings.h"

namespace pbx::web {

namespace {

using catalog::Msg;

// --- JSON ---------------------------------------------------------------------
// Strings by the program's one JSON rule (archive/names/json.h).
std::string Quote(std::string_view s) { return JsonString(s); }

std::string Number(int64_t n) { return std::to_string(n); }

// {"a": 1, "b": "x"}: the values are JSON already, the names plain words.
std::string Object(const std::vector<std::pair<std::string_view, std::string>>& members) {
  // The reserve counts two braces, plus each member's name and value and four more bytes for two
  // quotes, a colon and a comma. The last comma is never written, so {"a":1} (7 bytes) reserves
  // 2+1+1+4 = 8.
  size_t size = 2;
  for (const auto& [name, value] : members) size += name.size() + value.size() + 4;
  std::string out;
  out.reserve(size);
  out.push_back('{');
  for (const auto& [name, value] : members) {
    // Anything past the opening brace means a member was already written, so every member but the
    // first is preceded by a comma; no members gives "{}".
    if (out.size() > 1) out.push_back(',');
    out.push_back('"');
    out.append(name);
    out.append("\":");
    out.append(value);
  }
  out.push_back('}');
  return out;
}

std::string Array(const std::vector<std::string>& items) {
  size_t size = 2;
  // One extra byte per item for its comma, as in Object; an empty list gives "[]".
  for (const std::string& item : items) size += item.size() + 1;
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += item;
  }
  return out + "]";
}

std::string ArgsObject(const catalog::Args& args) {
  std::vector<std::pair<std::string_view, std::string>> members;
  // Each value is quoted, so every arg reaches the page as a JSON string even when it holds a
  // number, e.g. "number":"3".
  for (const catalog::Arg& arg : args) members.emplace_back(arg.name, Quote(arg.value));
  return Object(members);
}

// {key, args, message} for a message of the catalog.
std::string Described(Msg key, const catalog::Args& args, Language language) {
  // The key goes by its name so the page can find the message again, and the text is filled in
  // with the args in the asked language.
  return Object({{"key", Quote(catalog::KeyName(key))},
                 {"args", ArgsObject(args)},
                 {"message", Quote(catalog::Text(key, language, args))}});
}

// --- Entries --------------------------------------------------------------------

std::string ShownName(const ArchiveEntry& entry, CodePage code_page) {
  // The raw name is decoded by the session's code page first, then made printable for display.
  return PrintableName(NameToUtf8(entry.Name, code_page));
}

// The path pbx extract gives an entry's file inside its folder, or why it
// gives none.
std::optional<std::string> EntryPath(const ArchiveEntry& entry, const std::string& decoded,
                                     CodePage code_page, std::optional<Cause>* refusal) {
  // The refusal is set only when EntryFilePath gives no path. The folder is empty, so a path is
  // relative to wherever the host puts files, as Run's output_dir also gives an empty string.
  Cause cause = Cause::kSystem;
  std::optional<std::string> path = EntryFilePath("", entry.Name, decoded, code_page, &cause);
  if (!path) *refusal = cause;
  return path;
}

std::string CodePageArg(CodePage code_page) { return CodePageName(code_page); }

std::string EntryJson(const Directory& dir, size_t index, CodePage code_page, Language language) {
  const ArchiveEntry& e = dir.entries[index];
  const std::string decoded = NameToUtf8(e.Name, code_page);
  std::optional<Cause> refusal;
  const std::optional<std::string> path = EntryPath(e, decoded, code_page, &refusal);
  // Numbers are 1-based (index 0 is entry 1), and a negative size is shown as 0. Missing is what
  // ExtentOf reckons against the archive's size. A refused entry has a null path and a message
  // naming its cause, with the code page as arg.
  return Object({{"number", Number(static_cast<int64_t>(index) + 1)},
                 {"name", Quote(PrintableName(decoded))},
                 {"start", Number(e.Start)},
                 {"size", Number(std::max<int32_t>(e.Size, 0))},
                 {"missing", Number(ExtentOf(e, dir.file_size).missing)},
                 {"path", path ? Quote(*path) : "null"},
                 {"refused", refusal ? Described(catalog::CauseMsg(*refusal),
                                                 {{"code_page", CodePageArg(code_page)}}, language)
                                     : "null"}});
}

// --- The file layer over the host -----------------------------------------------

class HostFile : public ArchiveFile {
 public:
  HostFile(Host& host, const Source& source)
      : ArchiveFile(source.name), host_(host), source_(source) {}
  int64_t ReadAt(void* data, size_t n, int64_t offset) override {
    // Once the file has failed, every later read gives -1 without asking the host again.
    if (Failed()) return -1;
    const int64_t got = Prefetch(data, n, offset);
    // A negative answer from the host becomes an EIO read error kept on the file; the negative
    // count is still returned to the caller.
    if (got < 0) Fail(SystemError(Operation::kRead, path(), EIO));
    return got;
  }
  // Each read is a call into the page (a FileReaderSync of a slice): small
  // entries are best read a block at a time.
  int64_t Prefetch(void* data, size_t n, int64_t offset) override {
    // Reads go straight to the host with no caching here. MemoryHost-style hosts give the count
    // copied, 0 at or past the end, and negative on error.
    return host_.Read(source_.id, offset, data, n);
  }
  // The size is the one the page gave in the Source; the host is not asked.
  int64_t Size() const override { return source_.size; }
  bool Close() override { return true; }

 private:
  Host& host_;
  Source source_;
};

class HostOutput : public OutputFile {
 public:
  HostOutput(Host& host, int sink, int file, std::string path)
      : host_(host), sink_(sink), file_(file), path_(std::move(path)) {}
  ~HostOutput() override {
    // A file dropped without Close or GiveUp is aborted, so the sink never keeps a partial file.
    // Both those methods set closed_, so no file is aborted or closed twice.
    if (!closed_) host_.Abort(sink_, file_);
  }
  bool Write(const void* data, size_t n) override {
    // A write the host refuses is recorded as an EIO write error on this file's path.
    return host_.Write(sink_, file_, data, n) || Fail(SystemError(Operation::kWrite, path_, EIO));
  }
  bool Sync() override { return true; }
  // A file whose writing failed is given up, not closed: the sink drops
  // what it had of it (the engine's RemoveFile has nothing left to do).
  bool Close() override {
    // A second Close calls the host no more and only tells whether an error was recorded.
    if (closed_) return !error();
    // Set before the host is called, so the destructor will not abort a file already closed or
    // aborted here.
    closed_ = true;
    if (error()) {
      host_.Abort(sink_, file_);
      return false;
    }
    // A close the host refuses becomes an EIO close error.
    return host_.Close(sink_, file_) || Fail(SystemError(Operation::kClose, path_, EIO));
  }
  // A file cut short by a failed read is dropped, never completed.
  bool GiveUp() override {
    // The abort happens only if not closed yet, and the answer is false either way.
    if (!closed_) host_.Abort(sink_, file_);
    closed_ = true;
    return false;
  }

 private:
  Host& host_;
  int sink_, file_;
  std::string path_;
  bool closed_ = false;
};

// The patched archive: the sink's one file, complete only once committed.
class HostReplacement : public Replacement {
 public:
  explicit HostReplacement(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  OutputFile& file() override { return *file_; }
  bool Commit(Error* error) override {
    // Committing is closing: the sink's file is the result, with nothing to rename. On failure the
    // file's recorded error is copied out.
    if (file_->Close()) return true;
    *error = file_->error();
    return false;
  }

 private:
  std::unique_ptr<OutputFile> file_;
};

// The files of one extraction or patch: the sources that may be read, by
// the paths they are known by, and the sink that new files go to. There
// is no folder to make: the host has chosen where the files go.
class HostDisk : public Disk {
 public:
  HostDisk(Host& host, int sink) : host_(host), sink_(sink) {}

  // Sources are found by name. emplace keeps the first of two sources with the same name and
  // ignores the second.
  void AddSource(const Source& source) { sources_.emplace(source.name, source); }

  std::unique_ptr<ArchiveFile> OpenInput(const std::string& path, Error* error) override {
    const auto it = sources_.find(path);
    // A path no source was added under fails as ENOENT through Refuse.
    if (it == sources_.end()) return Refuse(SystemError(Operation::kOpen, path, ENOENT), error);
    return std::make_unique<HostFile>(host_, it->second);
  }
  // Folders are never made or checked: every answer is yes.
  bool OutputDirExists(const std::string&) override { return true; }
  bool CreateOutputDir(const std::string&, Error*) override { return true; }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) override {
    // The two ways of creating differ only in the exclusive flag passed to the host.
    return Create(path, false, error);
  }
  std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, Error* error) override {
    return Create(path, true, error);
  }
  // Replacing files in place is not supported and fails as ENOTSUP on the destination.
  bool ReplaceFile(const std::string&, const std::string& to, Error* error) override {
    *error = SystemError(Operation::kReplace, to, ENOTSUP);
    return false;
  }
  // The incomplete file was given up already, as its output went.
  bool RemoveFile(const std::string&, Error*) override { return true; }
  // Every path is reported absent. A clash shows up instead when an exclusive Create meets
  // Host::kExists.
  bool Exists(const std::string&) override { return false; }
  std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error) override {
    // The replacement is an ordinary non-exclusive file in the sink, finished by its Commit.
    std::unique_ptr<OutputFile> file = Create(path, false, error);
    if (!file) return nullptr;
    return std::make_unique<HostReplacement>(std::move(file));
  }

 private:
  std::unique_ptr<OutputFile> Create(const std::string& path, bool exclusive, Error* error) {
    const int file = host_.Create(sink_, path, exclusive);
    // Host::kExists is told as EEXIST, and any other negative id as EACCES.
    if (file == Host::kExists) return Refuse(SystemError(Operation::kCreate, path, EEXIST), error);
    if (file < 0) return Refuse(SystemError(Operation::kCreate, path, EACCES), error);
    return std::make_unique<HostOutput>(host_, sink_, file, path);
  }

  Host& host_;
  int sink_;
  std::map<std::string, Source> sources_;
};

// The archive open and its directory read, as pbx update opens it.
std::unique_ptr<ArchiveFile> OpenSource(Host& host, const Source& source, Directory* dir,
                                        Error* error) {
  // The directory is read straight into dir. On failure the opened file is dropped and only the
  // failure's error is passed on.
  auto archive = std::make_unique<HostFile>(host, source);
  ArchiveOpenFailure failure;
  if (ReadArchiveHead(*archive, dir, &failure)) return archive;
  *error = failure.error;
  return nullptr;
}

// What a patch did, or why it did nothing, for the page.
struct PatchOutcome {
  std::vector<std::string> replaced, added, unmatched;  // the files' names
  std::vector<std::string> refused;                     // {name, error} of each
  // This holds the JSON literal null until the first problem is recorded; later problems never
  // replace it.
  std::string error = "null";                           // the first problem

  void Written(const std::string& name, bool appended) {
    std::vector<std::string>& list = appended ? added : replaced;
    // The appended flag picks the list, and a name already listed is not added twice.
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  }
  void Refused(const std::string& name, const std::string& why) {
    refused.push_back(Object({{"name", Quote(name)}, {"error", why}}));
    // The first refusal's error also becomes the outcome's error.
    if (error == "null") error = why;
  }
  std::string Failed(std::string why) {
    if (error == "null") error = std::move(why);
    // Always the refused form, with ok false.
    return Json(false);
  }
  std::string Json(bool ok) const {
    return Object({{"ok", ok ? "true" : "false"},
                   {"replaced", Names(replaced)},
                   {"added", Names(added)},
                   {"unmatched", Names(unmatched)},
                   {"refused", Array(refused)},
                   {"error", error}});
  }
  static std::string Names(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    for (const std::string& name : names) quoted.push_back(Quote(name));
    return Array(quoted);
  }
};

// pbx update's refusals of the files, noted.
void NoteRefusals(const std::vector<std::string>& paths, const std::vector<PlanRefusal>& refusals,
                  CodePage code_page, Language language, PatchOutcome* outcome) {
  for (const PlanRefusal& refusal : refusals) {
    // same_name_as and file are indexes into paths. A refusal without an error is a file whose
    // name clashes with the other one named.
    const catalog::Args other = {{"other", PrintableName(paths[refusal.same_name_as])}};
    outcome->Refused(paths[refusal.file], refusal.error
                                              ? ErrorJson(refusal.error, language, code_page)
                                              : Described(Msg::kSameNameAs, other, language));
  }
}

const char* OutcomeName(ExtractionOutcome outcome) {
  switch (outcome) {
    case ExtractionOutcome::kCompleted: return "completed";
    case ExtractionOutcome::kStopped: return "stopped";
    case ExtractionOutcome::kCannotRead: return "cannotRead";
    case ExtractionOutcome::kNotArchive: return "notArchive";
    case ExtractionOutcome::kCannotCreateDir: return "cannotCreateDir";
    case ExtractionOutcome::kCannotWrite: return "cannotWrite";
  }
  // Reached only by a value outside the enum's listed cases.
  return "cannotRead";
}

}  // namespace

// --- Messages -------------------------------------------------------------------

std::string MessagesJson(Language language) {
  std::vector<std::pair<std::string_view, std::string>> members;
  // One member per catalog key, in key order, each under its key name.
  for (int k = 0; k < static_cast<int>(Msg::kCount); ++k) {
    const auto key = static_cast<Msg>(k);
    members.emplace_back(catalog::KeyName(key), Quote(catalog::Written(key, language)));
  }
  return Object(members);
}

std::string Format(const std::string& key, Language language,
                   const std::vector<std::pair<std::string, std::string>>& args) {
  catalog::Args filled;
  for (const auto& [name, value] : args) filled.push_back({name, value});
  // A linear search over every key by name; a name no key has gives an empty string.
  for (int k = 0; k < static_cast<int>(Msg::kCount); ++k)
    if (catalog::KeyName(static_cast<Msg>(k)) == key)
      return catalog::Text(static_cast<Msg>(k), language, filled);
  return "";
}

// The key names the reason: the program's own, or for the system's the
// failure it caused, whose words the message gives with the system's.
std::string ErrorJson(const Error& error, Language language, CodePage code_page) {
  // Path and code page are always in the args. A system error also adds the system's reason text,
  // which goes into the message as well.
  catalog::Args args = {{"code_page", CodePageArg(code_page)}, {"path", error.path}};
  Msg key = Msg::kCannotRead;
  std::string system_reason;
  if (error.cause != Cause::kSystem) {
    key = catalog::CauseMsg(error.cause);
  } else {
    key = catalog::FailureMsg(error.operation);
    system_reason = SystemErrorText(error.code, language);
    args.push_back({"reason", system_reason});
  }
  return Object({{"key", Quote(catalog::KeyName(key))},
                 {"args", ArgsObject(args)},
                 {"message", Quote(catalog::FailureText(error, language, system_reason,
                                                        CodePageArg(code_page)))}});
}

std::optional<std::string> UnknownCodePageJson(int number, Language language) {
  std::string known;
  for (const CodePage page : KnownCodePages()) {
    // The loop returns as soon as a known page matches, so the list of known numbers is used only
    // when none matches; it is joined with ", ".
    if (CodePageNumber(page) == number) return std::nullopt;
    known += (known.empty() ? "" : ", ") + Number(CodePageNumber(page));
  }
  return Described(Msg::kUnknownCodePage, {{"name", Number(number)}, {"known", known}}, language);
}

std::string InfoJson() {
  std::vector<std::string> pages;
  for (const CodePage page : KnownCodePages()) pages.push_back(Number(CodePageNumber(page)));
  return Object({{"codePages", Array(pages)}, {"maxFill", Number(kDefaultMaxFill)}});
}

// --- Session --------------------------------------------------------------------

std::unique_ptr<Session> Session::Open(Host& host, Source source, CodePage code_page,
                                       Error* error) {
  // The session is built first so the directory is read into its own member. If the open fails,
  // the error is set and nullptr is returned.
  std::unique_ptr<Session> session(new Session(host, std::move(source), code_page));
  if (!OpenSource(host, session->source_, &session->directory_, error)) return nullptr;
  return session;
}

std::string Session::EntriesJson(Language language) const {
  std::vector<std::string> entries;
  entries.reserve(directory_.entries.size());
  for (size_t i = 0; i < directory_.entries.size(); ++i)
    entries.push_back(EntryJson(directory_, i, code_page_, language));
  return Array(entries);
}

// The first finding, as pbx extract warns of it, and all of them.
std::string Session::DamageJson(Language language) const {
  // With no findings the answer is the JSON literal null rather than an object.
  const std::vector<DirectoryFinding> damage = FindDirectoryDamage(directory_);
  if (damage.empty()) return "null";
  std::vector<std::string> findings;
  std::string first;
  const auto shown_name = [this](size_t i) { return ShownName(directory_.entries[i], code_page_); };
  for (const DirectoryFinding& finding : damage) {
    const auto [key, args] = catalog::FindingMessage(finding, directory_, language, shown_name);
    // The summary message quotes the first finding's text and gives the count of all of them.
    if (first.empty()) first = catalog::Text(key, language, args);
    findings.push_back(Described(key, args, language));
  }
  const catalog::Args args = {{"finding", first}, {"number", Number(findings.size())}};
  return Object({{"key", Quote(catalog::KeyName(Msg::kDamagedDirectory))},
                 {"args", ArgsObject(args)},
                 {"message", Quote(catalog::Text(Msg::kDamagedDirectory, language, args))},
                 {"findings", Array(findings)}});
}

std::vector<uint8_t> Session::Match(const std::vector<std::string>& includes,
                                    const std::vector<std::string>& excludes) const {
  EntryChooser chooser(includes, excludes);
  const std::vector<bool> chosen = ChosenEntries(directory_, code_page_, chooser);
  // The chooser's bools become one byte per entry, 1 for each chosen.
  return std::vector<uint8_t>(chosen.begin(), chosen.end());
}

std::unique_ptr<Run> Session::Extract(int sink, std::vector<uint8_t> chosen, bool keep_going,
                                      ExistingFiles existing) {
  // The Run keeps references to the host and this session, so the session must outlive it.
  return std::make_unique<Run>(host_, *this, sink, std::move(chosen), keep_going, existing);
}

namespace {

// What pbx update plans for the files, refused as the page words it.
struct PatchPlan {
  std::vector<std::string> paths;
  ArchiveUpdate update;
};

bool PlanPatch(Host& host, HostDisk& disk, const Source& archive, const std::vector<Source>& files,
               bool add, CodePage code_page, Language language, PatchPlan* plan,
               PatchOutcome* outcome) {
  for (const Source& file : files) {
    // Each file is made readable under its name, so the update planner opens it through
    // HostDisk::OpenInput. paths keeps the files' order for the refusals' indexes.
    disk.AddSource(file);
    plan->paths.push_back(file.name);
  }
  UpdateRefusal refusal;
  // The archive is opened afresh for the plan, not reused from the session's open.
  if (!PlanArchiveUpdate(disk, std::make_unique<HostFile>(host, archive), plan->paths, code_page,
                         &plan->update, &refusal)) {
    // No old archive means the archive itself could not be opened: one failure. Otherwise each
    // file's refusal is noted.
    if (!plan->update.old)
      outcome->Failed(ErrorJson(refusal.open.error, language, code_page));
    else
      NoteRefusals(plan->paths, refusal.files, code_page, language, outcome);
    return false;
  }
  const std::vector<size_t>& appended = plan->update.added;
  // added holds indexes of files no entry matched. Without add, any of them refuses the whole
  // patch.
  if (add || appended.empty()) return true;
  // The page has a box where pbx has --add: the refusal names each file
  // and that box.
  const std::string box = catalog::Text(Msg::kPageAddOthers, language);
  for (size_t i : appended) {
    // Each such file is both listed as unmatched and refused, with a message naming the page's add
    // box.
    outcome->unmatched.push_back(plan->paths[i]);
    outcome->Refused(plan->paths[i], Described(Msg::kPageNoEntryNamed,
                                               {{"file", PrintableName(plan->paths[i])},
                                                {"archive", PrintableName(archive.name)},
                                                {"add", box}},
                                               language));
  }
  return false;
}

// As the page writes sizes in its Notes: "64.0".
std::string OneDecimalMiB(int64_t bytes) {
  // Tenths are truncated, not rounded: 64 MiB (67108864 bytes) gives 640 tenths and "64.0", while
  // 1.99 MiB gives "1.9".
  const int64_t tenths = bytes * 10 / (int64_t{1} << 20);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// A kept entry whose 0xFF would pass the bound a save keeps to refuses
// the patch before anything is written, as it refuses that save: a few
// bytes of damaged directory never become gigabytes of fill.
bool RefusedOverFill(const PatchPlan& plan, CodePage code_page, int64_t max_fill, Language language,
                     PatchOutcome* outcome) {
  // When no kept entry passes the bound, the patch may go on.
  const std::optional<FillExcess> past = FirstPastFillBound(plan.update.entries, max_fill);
  if (!past) return false;
  const NewEntry& entry = plan.update.entries[past->entry];
  // The entry's number is 1-based, so index 0 shows as 1.
  const catalog::Args label = {{"number", std::to_string(past->entry + 1)},
                               {"name", PrintableName(NameToUtf8(entry.name, code_page))}};
  const catalog::Args args = {{"number", std::to_string(past->missing)},
                              {"bound", OneDecimalMiB(max_fill)}};
  // The message is prefixed with the entry's label, but key and args are those of the over-fill
  // message alone.
  const std::string message = catalog::Text(Msg::kEntryLabel, language, label) + ": " +
                              catalog::Text(Msg::kPageOverFill, language, args);
  outcome->Failed(Object({{"key", Quote(catalog::KeyName(Msg::kPageOverFill))},
                          {"args", ArgsObject(args)},
                          {"message", Quote(message)}}));
  return true;
}

}  // namespace

std::string Session::CheckPatch(const std::vector<Source>& files, bool add, Language language) {
  // Sink 0 and nothing written: the same plan and fill checks as Patch, without a write.
  HostDisk disk(host_, 0);
  PatchOutcome outcome;
  PatchPlan plan;
  if (!PlanPatch(host_, disk, source_, files, add, code_page_, language, &plan, &outcome) ||
      RefusedOverFill(plan, code_page_, max_fill_, language, &outcome))
    return outcome.Json(false);
  return outcome.Json(true);
}

std::string Session::Patch(const std::vector<Source>& files, bool add, int sink,
                           Language language) {
  // Refusal by plan or by fill bound happens before anything reaches the sink.
  HostDisk disk(host_, sink);
  PatchOutcome outcome;
  PatchPlan plan;
  if (!PlanPatch(host_, disk, source_, files, add, code_page_, language, &plan, &outcome) ||
      RefusedOverFill(plan, code_page_, max_fill_, language, &outcome))
    return outcome.Json(false);
  const std::vector<NewEntry>& entries = plan.update.entries;
  const EntryWritten written = [&](const NewEntry& e) {
    // An entry's index is its place in entries. Any index at or past the old directory's count is
    // a file being added: with 3 old entries, index 3 is added.
    outcome.Written(e.source, &e - entries.data() >= plan.update.dir.count());
  };
  Error failure;
  if (!WriteArchive(
          disk, source_.name, entries, [] { return false; }, &failure, written, max_fill_)) {
    // The archive did not come out whole, so no file is reported as written.
    outcome.replaced.clear();
    outcome.added.clear();
    return outcome.Failed(ErrorJson(failure, language, code_page_));
  }
  return outcome.Json(true);
}

// --- Run ------------------------------------------------------------------------

// The events of the run as JSON, kept until the step that caused them
// hands them over.
class Run::Recorder : public ExtractionObserver {
 public:
  explicit Recorder(const Session& session) : session_(session) {}

  // Reset by each StepJson, so events are worded in that step's language.
  Language language = Language::kEnglish;
  // Cleared at the start of each step, so a step returns only its own events.
  std::vector<std::string> events;

  void EntryStarted(const EntryTurn& turn) override { Add("started", turn, {}); }
  void EntryWritten(const EntryTurn& turn, int64_t bytes, int64_t missing) override {
    Add("written", turn, {{"bytes", Number(bytes)}, {"missing", Number(missing)}});
  }
  void EntrySkipped(const EntryTurn& turn) override { Add("skipped", turn, {}); }
  void EntryFailed(const EntryTurn& turn, const ExtractionFailure& failure) override {
    Add("failed", turn, {{"missing", Number(failure.missing)}, {"error", ErrorOf(failure.error)}});
  }
  void RunFailed(const ExtractionFailure& failure) override {
    // A run-wide failure belongs to no entry, so its number is 0.
    events.push_back(
        Object({{"type", Quote("failed")}, {"number", "0"}, {"error", ErrorOf(failure.error)}}));
  }
  void Finished(ExtractionOutcome outcome, const ExtractionTally& tally) override {
    events.push_back(Object({{"type", Quote("finished")},
                             {"outcome", Quote(OutcomeName(outcome))},
                             {"tally", Object({{"written", Number(tally.written)},
                                               {"skipped", Number(tally.skipped)},
                                               {"failed", Number(tally.failed)},
                                               {"filled", Number(tally.filled)},
                                               {"bytes", Number(tally.bytes)},
                                               {"missing", Number(tally.fill_bytes)}})}}));
  }

 private:
  std::string ErrorOf(const Error& error) const {
    return ErrorJson(error, language, session_.code_page());
  }
  void Add(const char* type, const EntryTurn& turn,
           std::vector<std::pair<std::string_view, std::string>> more) {
    std::optional<Cause> refusal;
    const std::optional<std::string> path =
        EntryPath(*turn.entry, turn.name, session_.code_page(), &refusal);
    std::vector<std::pair<std::string_view, std::string>> members = {
        {"type", Quote(type)},
        {"number", Number(turn.number)},
        {"name", Quote(PrintableName(turn.name))},
        {"path", path ? Quote(*path) : "null"}};
    members.insert(members.end(), more.begin(), more.end());
    events.push_back(Object(members));
  }

  const Session& session_;
};

Run::Run(Host& host, const Session& session, int sink, std::vector<uint8_t> chosen, bool keep_going,
         ExistingFiles existing)
    : recorder_(std::make_unique<Recorder>(session)), session_(session), host_(host), sink_(sink) {
  ExtractionSettings settings;
  settings.code_page = session.code_page();
  // An empty folder, so entry paths stay relative and go to the sink as they are.
  settings.output_dir = [] { return std::string(); };
  settings.chooses = [chosen = std::move(chosen)](int32_t number, const std::string&) {
    // Numbers are 1-based. Number 0 wraps to a huge index and is never chosen, as is any number
    // past the list.
    const auto index = static_cast<size_t>(number - 1);
    return index < chosen.size() && chosen[index] != 0;
  };
  settings.existing = existing;
  settings.keep_going = keep_going;
  settings.max_fill = session.max_fill();
  // Checked through this Run, so a stop asked of it reaches the extraction.
  settings.stop_requested = [this] { return StopAsked(); };
  auto disk = std::make_unique<HostDisk>(host, sink);
  // Only the session's archive is readable by this run's disk.
  disk->AddSource(session.source());
  disk_ = std::move(disk);
  // The extraction keeps references to the disk and recorder, both owned by this Run.
  extraction_ = std::make_unique<Extraction>(*disk_, std::move(settings), *recorder_);
}

Run::~Run() = default;

std::string Run::StepJson(Language language) {
  recorder_->language = language;
  recorder_->events.clear();
  // The archive is begun on the first step only. Events of Begin come back with that first step's.
  if (!begun_) {
    begun_ = true;
    extraction_->Begin(session_.source().name);  // a failure ends the run: Step does nothing
  }
  extraction_->Step();
  // Done tells the page whether to step again; events are this step's alone.
  return Object(
      {{"done", extraction_->Done() ? "true" : "false"}, {"events", Array(recorder_->events)}});
}

}  // namespace pbx::web
