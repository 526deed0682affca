// Every message of pbx (and of the web page) in English and Japanese, side
// by side in one table, keyed by the message, and the system's own words
// for its error codes (system_text.h). Plain standard C++ on top of
// archive/io/error.h and the format's limits, so that it builds for every
// front end, WebAssembly included.
//
// A text holds placeholders in braces, "{path}", filled from the arguments
// of the lookup; {max_entries}, {name_bytes} and {max_path} are the
// format's limits (archive/format/pbx_limits.h) and always known. The language is
// chosen once by the front end (UserLanguage() for a command line) and
// passed to every lookup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/io/error.h"
#include "catalog/language.h"
#include "catalog/system_text.h"

namespace pbx::catalog {

enum class Msg {
  // What failed, before the reason.
  kCannotOpen,
  kCannotRead,
  kCannotCreateFolder,
  kCannotCreate,
  kCannotWrite,
  kCannotClose,
  kCannotRemove,
  kCannotReplace,
  kNotArchive,
  // The program's own reasons, one for each Cause but kSystem.
  kNotRegularFile,
  kIsDirectory,
  kIsOpenArchive,
  kNameEmpty,
  kNameLeavesFolder,
  kNameHasColon,
  kNameIsDevice,
  kPathTooLong,
  kDirectoryCut,
  kTooManyEntries,
  kTooLarge,
  kSourceChanged,
  kNotInCodePage,
  kNameTooLong,
  kInterrupted,
  kFillLimit,
  // Extraction.
  kEntryLabel,
  kCannotRemoveLeftover,
  kMissingBytes,
  kCreatingFolder,
  kStoppedAfter,
  kStoppedBeforeFirst,
  kSummary,
  kArchivesFailed,
  kOperandIsNoArchive,
  kStdinHasNoName,
  kTimeLeft,
  kEntryInArchive,
  kFillBeyondBound,
  kMoreEntriesMissBytes,
  kWarning,
  kNoExtension,
  kSharedFolder,
  kBadFillBound,
  kBadJobs,
  kUnmatchedInArchives,
  kDamagedDirectory,
  kMoreProblems,
  // Usage errors.
  kUsage,
  kUnknownCommand,
  kUnknownOption,
  kOptionNeedsValue,
  kUnknownCodePage,
  kNeedsArchive,
  kNeedsArchiveAndFiles,
  kOneOutput,
  // Other commands.
  kStdoutFailed,
  kMatchesNoEntry,
  kCannotReadList,
  kSameNameAs,
  kTooManyFiles,
  kNoEntryNamed,
  kReplaced,
  kAdded,
  kInterruptedUnchanged,
  kInterruptedNothingWritten,
  // check's findings and verdicts.
  kFirstOffsetInHeader,
  kRecordsPastData,
  kNegativeSize,
  kStartsBeforeFile,
  kStartsInDirectory,
  kEndsPastFile,
  kOverlaps,
  kEmptyName,
  kNotPlainName,
  kNameNotText,
  kSameNameAsEntry,
  kNoProblem,
  kOneProblem,
  kProblems,
  // The command line's usage, sizes and the names of its operands.
  kNameHasSeparator,
  kUnknownCommandSuggest,
  kUnknownOptionSuggest,
  kAmbiguousOption,
  kOptionTakesNoValue,
  kEmptyOutput,
  kStdinTwice,
  kStdinNotUpdated,
  kCannotCreateNewArchive,
  kSizeByte,
  kSizeBytes,
  kWordCommand,
  kWordArgs,
  kWordOption,
  kWordArchive,
  kWordFile,
  kWordPattern,
  kWordList,
  kWordNew,
  // The web page's own words.
  kPagePromise,
  kPageDrop,
  kPagePick,
  kPageOpenTouch,
  kPageDropAnywhere,
  kPageDropUnread,
  kPageCodePage,
  kPageArchiveTitle,
  kPageIncludes,
  kPageExcludes,
  kPagePatternsHint,
  kPageMaxFill,
  kPageChooseAll,
  kPageChooseNone,
  kPageChooseShown,
  kPageCounts,
  kPageColumnNumber,
  kPageColumnName,
  kPageColumnSize,
  kPageColumnNote,
  kPageMissingMark,
  kPageSaveOneHint,
  kPageSaveFolder,
  kPageSaveZip,
  kPagePatchPick,
  kPageProgress,
  kPageStop,
  kPageStopping,
  kPageExisting,
  kPageReplace,
  kPageKeep,
  kPageCancel,
  kPagePatchTitle,
  kPageReplacesEntry,
  kPageNewEntry,
  kPageAddOthers,
  kPageSavePatched,
  kPageForgetFiles,
  kPagePatched,
  // Stops, closed pipes, archives that may not be replaced, standard input.
  kPastLargestArchive,
  kArchiveUnchanged,
  kPageBusy,
  kPageNotTried,
  kPageStorageFull,
  kPageNotFound,
  kPageWrongKind,
  kPageLocked,
  kPageChangedMeanwhile,
  kPageNotAllowed,
  kPageBrowserRefused,
  kPageSameFileName,
  kPageNoEntryNamed,
  kPageSavedAs,
  kPagePatching,
  kPageStoppedUnchanged,
  kPageStoppedAbandoned,
  kPageOverFill,
  kPageZipTooLarge,
  // Extraction into a folder that does not tell case apart.
  kOtherSpelling,
  // The page's preview of an entry and its gallery of pictures.
  kPagePreviewTitle,
  kPagePreviewNone,
  kPagePreviewPicture,
  kPagePreviewActualSize,
  kPagePreviewSound,
  kPagePreviewVideo,
  kPagePreviewText,
  kPagePreviewEncoding,
  kPagePreviewMore,
  kPagePreviewHex,
  kPagePreviewUndecodable,
  kPagePreviewOverBound,
  kPagePreviewShowHex,
  kPagePreviewMissing,
  kPagePreviewEmpty,
  kPagePreviewAsText,
  kPagePreviewUnreadable,
  kPageViewList,
  kPageViewGallery,
  kPageGalleryNone,
  kPageGalleryCount,
  kCount,  // no message: how many there are
};

// One placeholder's value: {name} becomes value.
struct Arg {
  std::string_view name;
  std::string value;
};
using Args = std::vector<Arg>;

// The message in the language, its placeholders filled. A placeholder with
// no value stays as it is written.
std::string Text(Msg key, Language language, const Args& args = {});

// Any text with placeholders, such as a command's help, filled the same way.
std::string Fill(std::string_view text, const Args& args = {});

// The message as written in the language, placeholders and all.
std::string_view Written(Msg key, Language language);

// The key's stable name, as written in the code: "kCannotOpen". The web
// page's script knows the messages by these names.
std::string_view KeyName(Msg key);

// The words for what failed ("cannot read"), and for one of the program's
// own reasons (any Cause but kSystem).
Msg FailureMsg(Operation operation);
Msg CauseMsg(Cause cause);

// The program's own reason in words; empty for kSystem, which the system
// words. code_page names the code page of entry names.
std::string CauseText(Cause cause, Language language, std::string_view code_page);

// What failed and why, after "WHAT: ": "cannot open: REASON", "not a PBX
// archive: REASON" for the archive's fault, or the reason alone where it
// says all ("not a PBX archive", "the name leaves the output folder").
// system_reason is the system's words for error.code, used when the cause
// is the system's; code_page names the code page of entry names.
std::string FailureText(const Error& error, Language language, std::string_view system_reason,
                        std::string_view code_page);

// The language of a locale name or language tag: "ja", "ja_JP.UTF-8" and
// "ja-JP" are Japanese, everything else English.
Language LanguageOfTag(std::string_view tag);
// The user's language: that of LANGUAGE, LC_ALL, LC_MESSAGES or LANG, the
// first one set, or else, on Windows, the user interface's.
Language UserLanguage();

}  // namespace pbx::catalog
