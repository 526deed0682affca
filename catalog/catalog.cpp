/*
 * Holds every user-facing text in English and Japanese, one row per Msg key in key order, and
 * turns a key and named arguments into finished text. Lookups index the table by the key's value,
 * which a compile-time check of the row order keeps correct. Fill replaces each {name} with the
 * argument of that name or, failing that, with one of the format limits. FailureText composes an
 * Error into failure words and a reason, the reason coming from the cause or from the system's own
 * words. UserLanguage picks the language from the locale variables or, on Windows, the UI
 * language.
 */
#include "catalog/catalog.h"

#include <cstdlib>
#include <iterator>
#include <optional>

#include "archive/format/pbx_limits.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pbx::catalog {

namespace {

// One row of the catalog. english and japanese may hold {name} placeholders for Fill, and the two
// texts of a row need not use them in the same order, as kSummary shows.
struct Message {
  // Must equal the row's index in kMessages, which InKeyOrder checks at compile time.
  Msg key;
  const char* name;  // the key's own name, "kCannotOpen": stable, for the web page
  const char* english;
  const char* japanese;
};

// A key and its name, written once.
#define KEY(key) Msg::key, #key

// The Japanese is plain, as a command line speaks: the window program's
// playful texts stay the window's.
constexpr Message kMessages[] = {
    {KEY(kCannotOpen), "cannot open", "開けません"},
    {KEY(kCannotRead), "cannot read", "読めません"},
    {KEY(kCannotCreateFolder), "cannot create the folder", "ディレクトリを作れません"},
    {KEY(kCannotCreate), "cannot create", "作成できません"},
    {KEY(kCannotWrite), "cannot write", "書き込めません"},
    {KEY(kCannotClose), "cannot close", "閉じられません"},
    {KEY(kCannotRemove), "cannot remove", "削除できません"},
    {KEY(kCannotReplace), "cannot replace", "置き換えられません"},
    {KEY(kNotArchive), "not a PBX archive", "PBX アーカイブではありません"},

    {KEY(kNotRegularFile), "not a regular file", "通常のファイルではありません"},
    {KEY(kIsDirectory), "is a directory", "ディレクトリです"},
    {KEY(kIsOpenArchive), "it is the archive being read", "読んでいるアーカイブそのものです"},
    {KEY(kNameEmpty), "the name is empty", "名前が空です"},
    {KEY(kNameLeavesFolder), "the name leaves the output folder",
     "名前が出力ディレクトリの外を指します"},
    {KEY(kNameHasColon), "the name holds a ':', which Windows takes for a drive or a stream",
     "名前に ':' があり、Windows ではドライブかストリームを指します"},
    {KEY(kNameIsDevice), "the name is a device on Windows", "名前が Windows のデバイス名です"},
    {KEY(kPathTooLong), "the path is longer than {max_path} characters",
     "パスが {max_path} 文字を超えます"},
    {KEY(kDirectoryCut), "the archive ends inside its directory",
     "アーカイブがディレクトリの途中で終わっています"},
    {KEY(kTooManyEntries), "the directory holds more than {max_entries} entries",
     "エントリが {max_entries} 個を超えます"},
    {KEY(kTooLarge), "the entries hold more than 2 GiB", "エントリが合わせて 2 GiB を超えます"},
    {KEY(kSourceChanged), "the file changed while it was read",
     "読んでいる間にファイルが変わりました"},
    {KEY(kNotInCodePage), "the name has characters that {code_page} lacks",
     "名前に {code_page} にない文字があります"},
    {KEY(kNameTooLong), "the name takes more than {name_bytes} bytes in {code_page}",
     "名前が {code_page} で {name_bytes} バイトを超えます"},
    {KEY(kInterrupted), "interrupted", "中断しました"},
    {KEY(kFillLimit), "more of its bytes are missing from the archive than may be filled",
     "アーカイブにないバイトが埋めてよい量を超えます"},

    {KEY(kEntryLabel), "entry {number} '{name}'", "エントリ {number} '{name}'"},
    {KEY(kCannotRemoveLeftover), "cannot remove the incomplete file",
     "書きかけのファイルを削除できません"},
    {KEY(kMissingBytes),
     "warning: {entry}: {number} of its bytes are missing from the archive, written as 0xFF",
     "警告: {entry}: {number} バイトがアーカイブにありません (0xFF で埋めました)"},
    {KEY(kCreatingFolder), "creating the folder", "ディレクトリを作ります"},
    {KEY(kStoppedAfter), "stopped after {entry}", "{entry} のあとで止めました"},
    {KEY(kStoppedBeforeFirst), "stopped before the first entry", "最初のエントリの前で止めました"},
    {KEY(kSummary),
     "written {written} ({mib} MiB, {seconds} s), skipped {skipped}, filled with 0xFF {filled}, "
     "failed {failed}",
     "{written} 個書きました ({mib} MiB, {seconds} 秒)。とばした {skipped} 個、"
     "0xFF で埋めた {filled} 個、失敗 {failed} 個"},
    {KEY(kArchivesFailed), "{failed} of {total} archives failed: {list}",
     "{total} 個のアーカイブのうち {failed} 個で失敗しました: {list}"},
    {KEY(kOperandIsNoArchive),
     "'{operand}' is no archive; to unpack into a folder, use -o {operand}",
     "'{operand}' はアーカイブではありません。ディレクトリに展開するには -o {operand} "
     "としてください"},
    {KEY(kStdinHasNoName), "standard input has no name to unpack into: use -o DIR or -O",
     "標準入力には展開先にする名前がありません。-o で展開先を指定するか、-O を使ってください"},
    {KEY(kTimeLeft), "{time} left", "残り {time}"},
    {KEY(kEntryInArchive), "{archive}, entry {number} '{name}'",
     "{archive} のエントリ {number} '{name}'"},
    {KEY(kFillBeyondBound),
     "{missing} missing from the archive, more than --max-fill allows ({bound})",
     "{missing} がアーカイブにありません。--max-fill で埋めてよいのは {bound} までです"},
    {KEY(kMoreEntriesMissBytes),
     "warning: {number} more entries lack {size} in all, written as 0xFF",
     "警告: ほかに {number} 個のエントリで合わせて {size} がアーカイブになく、0xFF "
     "で埋めました"},
    {KEY(kWarning), "warning: {text}", "警告: {text}"},
    {KEY(kNoExtension),
     "'{archive}' has no extension to take off for its folder: choose the folder with -o DIR",
     "'{archive}' には展開先の名前にするために取り除く拡張子がありません。-o "
     "で展開先のディレクトリを指定してください"},
    {KEY(kSharedFolder),
     "'{first}' and '{second}' would unpack into the same folder '{folder}': rename one, or "
     "unpack them separately",
     "'{first}' と '{second}' は同じディレクトリ '{folder}' に展開されてしまいます。"
     "どちらかの名前を変えるか、別々に展開してください"},
    {KEY(kBadFillBound), "--max-fill takes a size such as {examples}, not '{value}'",
     "--max-fill には {examples} のような大きさを指定してください ('{value}' は使えません)"},
    {KEY(kBadJobs), "--jobs takes a number from 1 to {max}, not '{value}'",
     "--jobs には 1 から {max} までの数を指定してください ('{value}' は使えません)"},
    {KEY(kUnmatchedInArchives), "matches no entry in any of the {number} archives",
     "{number} 個のどのアーカイブのエントリにも合いません"},
    {KEY(kDamagedDirectory), "warning: the directory is damaged: {finding}",
     "警告: ディレクトリが壊れています: {finding}"},
    {KEY(kMoreProblems), " ({number} problems in all; {command} lists them)",
     " (問題は全部で {number} 個あります。{command} で一覧できます)"},

    {KEY(kUsage), "Usage: {synopsis}", "使い方: {synopsis}"},
    {KEY(kUnknownCommand), "unknown command '{command}'; see 'pbx --help'",
     "'{command}' というコマンドはありません。'pbx --help' を見てください"},
    {KEY(kUnknownOption), "unknown option '{option}'", "'{option}' というオプションはありません"},
    {KEY(kOptionNeedsValue), "option '{option}' needs a value",
     "オプション '{option}' には値が必要です"},
    {KEY(kUnknownCodePage), "unknown code page '{name}' (known: {known})",
     "コードページ '{name}' は使えません (使えるのは {known})"},
    {KEY(kNeedsArchive), "{command} takes at least one ARCHIVE",
     "{command} にはアーカイブを 1 つ以上指定してください"},
    {KEY(kNeedsArchiveAndFiles), "{command} takes ARCHIVE and at least one FILE",
     "{command} にはアーカイブと 1 つ以上のファイルを指定してください"},
    {KEY(kOneOutput), "{command} takes one --output", "{command} の --output は 1 つだけです"},

    {KEY(kStdoutFailed), "cannot write to standard output", "標準出力に書き込めません"},
    {KEY(kMatchesNoEntry), "matches no entry", "どのエントリにも合いません"},
    {KEY(kCannotReadList), "cannot read the list", "リストが読めません"},
    {KEY(kSameNameAs), "same name as {other}", "{other} と同じ名前です"},
    {KEY(kTooManyFiles), "{number} files given, at most {max_entries} fit",
     "{number} 個のファイルのうち {max_entries} 個までしか入りません"},
    {KEY(kNoEntryNamed), "no entry of {archive} has this name (--add appends it)",
     "{archive} にこの名前のエントリがありません (--add で追加します)"},
    {KEY(kReplaced), "replaced {name}", "置換 {name}"},
    {KEY(kAdded), "added {name}", "追加 {name}"},
    {KEY(kInterruptedUnchanged), "interrupted; the archive is unchanged",
     "中断しました。アーカイブは元のままです"},
    {KEY(kInterruptedNothingWritten), "interrupted; nothing was written",
     "中断しました。何も書いていません"},

    {KEY(kFirstOffsetInHeader),
     "directory: the first data offset {offset} lies inside the header, which ends at offset "
     "{header_end}",
     "ディレクトリ: 最初のデータのオフセット {offset} が、オフセット {header_end} "
     "で終わるヘッダの中にあります"},
    {KEY(kRecordsPastData),
     "directory: its {count} records end at offset {end}, past the first data offset {offset}",
     "ディレクトリ: {count} 個のレコードがオフセット {end} で終わり、最初のデータの"
     "オフセット {offset} を越えています"},
    {KEY(kNegativeSize), "{entry}: negative size {size}", "{entry}: サイズ {size} が負です"},
    {KEY(kStartsBeforeFile), "{entry}: starts before the file, at offset {start}",
     "{entry}: ファイルより前のオフセット {start} から始まります"},
    {KEY(kStartsInDirectory), "{entry}: starts at offset {start}, inside the header or directory",
     "{entry}: ヘッダかディレクトリの中のオフセット {start} から始まります"},
    {KEY(kEndsPastFile), "{entry}: ends at offset {end}, past the end of the file ({size} bytes)",
     "{entry}: オフセット {end} で終わり、ファイルの終わり ({size} バイト) を越えています"},
    {KEY(kOverlaps), "{entry}: overlaps {other}", "{entry}: {other} と重なっています"},
    {KEY(kEmptyName), "{entry}: empty name, extraction stops here",
     "{entry}: 名前が空です。展開はここで止まります"},
    {KEY(kNotPlainName), "{entry}: name is not a plain file name, extraction stops here",
     "{entry}: 名前がただのファイル名ではありません。展開はここで止まります"},
    {KEY(kNameNotText), "{entry}: name is no {code_page} text; its file is named '{file}'",
     "{entry}: 名前が {code_page} の文字列ではありません。ファイル名は '{file}' になります"},
    {KEY(kSameNameAsEntry), "{entry}: same name as entry {number}, which it overwrites",
     "{entry}: エントリ {number} と同じ名前で、それを上書きします"},
    {KEY(kNoProblem), "no problem found", "問題はありません"},
    {KEY(kOneProblem), "{number} problem found", "問題が {number} 個あります"},
    {KEY(kProblems), "{number} problems found", "問題が {number} 個あります"},

    {KEY(kNameHasSeparator), "the name holds a folder separator ('/' or '\\')",
     "名前にディレクトリの区切り ('/' か '\\') があります"},
    {KEY(kUnknownCommandSuggest), "unknown command '{command}'; did you mean '{suggestion}'?",
     "'{command}' というコマンドはありません。'{suggestion}' のことですか?"},
    {KEY(kUnknownOptionSuggest), "unknown option '{option}'; did you mean '{suggestion}'?",
     "'{option}' というオプションはありません。'{suggestion}' のことですか?"},
    {KEY(kAmbiguousOption), "option '{option}' is ambiguous; possibilities: {candidates}",
     "オプション '{option}' はあいまいです。候補: {candidates}"},
    {KEY(kOptionTakesNoValue), "option '{option}' takes no value",
     "オプション '{option}' は値をとりません"},
    {KEY(kEmptyOutput), "--output takes a name, not an empty one",
     "--output には空でない名前を指定してください"},
    {KEY(kStdinTwice), "'-' (standard input) is given twice; it can be read only once",
     "'-' (標準入力) が 2 回あります。標準入力は 1 回しか読めません"},
    {KEY(kStdinNotUpdated), "{command} takes an archive file, not '-' (standard input)",
     "{command} には '-' (標準入力) ではなくアーカイブのファイルを指定してください"},
    {KEY(kCannotCreateNewArchive), "cannot create the new archive in its folder",
     "新しいアーカイブをそのディレクトリに作れません"},
    {KEY(kSizeByte), "{number} byte", "{number} バイト"},
    {KEY(kSizeBytes), "{number} bytes", "{number} バイト"},
    {KEY(kWordCommand), "COMMAND", "コマンド"},
    {KEY(kWordArgs), "ARGS", "引数"},
    {KEY(kWordOption), "OPTION", "オプション"},
    {KEY(kWordArchive), "ARCHIVE", "アーカイブ"},
    {KEY(kWordFile), "FILE", "ファイル"},
    {KEY(kWordPattern), "PATTERN", "パターン"},
    {KEY(kWordList), "LIST", "リスト"},
    {KEY(kWordNew), "NEW", "新しいアーカイブ"},

    // The web page's own words.
    {KEY(kPagePromise),
     "Unpacks and patches PBX archives in this browser: nothing you give it leaves this machine.",
     "PBX "
     "アーカイブをこのブラウザの中で展開し、パッチを当てます。渡したものはこのマシンから出ません"
     "。"},
    {KEY(kPageDrop), "Drop a PBX archive here", "PBX アーカイブをここにドロップしてください"},
    {KEY(kPagePick), "Choose an archive...", "アーカイブを選ぶ..."},
    {KEY(kPageOpenTouch), "Open a PBX archive", "PBX アーカイブを開きます"},
    {KEY(kPageDropAnywhere),
     "It may be dropped anywhere on this page. Files dropped onto an open archive become a patch "
     "for it.",
     "ページのどこにドロップしてもかまいません。開いたアーカイブにドロップしたファイルは、そのパッ"
     "チになります。"},
    {KEY(kPageDropUnread),
     "Nothing that was dropped could be read: the browser gave no file. Choose the archive "
     "instead.",
     "ドロップされたものを読めませんでした "
     "(ブラウザがファイルを渡しませんでした)。アーカイブを選んで開いてください。"},
    {KEY(kPageCodePage), "Code page of the names:", "名前のコードページ:"},
    {KEY(kPageArchiveTitle), "{name}: {count} entries, {mib} MiB",
     "{name}: エントリ {count} 個、{mib} MiB"},
    {KEY(kPageIncludes), "Only names like", "含める名前"},
    {KEY(kPageExcludes), "Except names like", "除く名前"},
    {KEY(kPagePatternsHint),
     "Patterns as pbx -i and -x take them (*, ?, [...]), separated by spaces; one that holds a "
     "space goes in quotes (\"my file*\"). What is saved is what is shown and chosen.",
     "pbx の -i と -x と同じパターン (*, ?, [...]) を空白で区切って書きます。空白を含むパターンは"
     "引用符で囲みます (\"新しい "
     "ファイル*\")。保存するのは、表示されていて選択されているエントリです。"},
    {KEY(kPageMaxFill), "Bytes missing from the archive are written as 0xFF, in all up to",
     "アーカイブにないバイトを 0xFF で書く量の上限 (全部で)"},
    {KEY(kPageChooseAll), "Choose all", "すべて選ぶ"},
    {KEY(kPageChooseNone), "Choose none", "選択を外す"},
    {KEY(kPageChooseShown), "Choose those shown", "表示中のものだけ選ぶ"},
    {KEY(kPageCounts), "{shown} shown, {chosen} chosen: {saving} to save",
     "表示 {shown} 個、選択 {chosen} 個: 保存するのは {saving} 個"},
    {KEY(kPageColumnNumber), "No.", "番号"},
    {KEY(kPageColumnName), "Name", "名前"},
    {KEY(kPageColumnSize), "Size", "サイズ"},
    {KEY(kPageColumnNote), "Note", "備考"},
    {KEY(kPageMissingMark), "{number} bytes missing from the archive, written as 0xFF",
     "{number} バイトがアーカイブになく、0xFF で埋めます"},
    {KEY(kPageSaveOneHint),
     "Click a name to save that entry alone. In the list, the arrow keys move, Space chooses, "
     "Enter saves the entry.",
     "名前をクリックすると、そのエントリだけを保存します。一覧では矢印キーで移動し、Space "
     "で選び、Enter で保存します。"},
    {KEY(kPageSaveFolder), "Save into a folder...", "フォルダに保存..."},
    {KEY(kPageSaveZip), "Save as a zip", "ZIP ファイルで保存"},
    {KEY(kPagePatchPick), "Patch with files...", "ファイルでパッチを当てる..."},
    {KEY(kPageProgress), "{entries} of {total} entries, {done} of {size} MiB, {rate} MiB/s, {left}",
     "エントリ {total} 個中 {entries} 個、{size} MiB 中 {done} MiB、毎秒 {rate} MiB、{left}"},
    {KEY(kPageStop), "Stop", "止める"},
    {KEY(kPageStopping), "Stopping after this entry...", "このエントリのあとで止めます..."},
    {KEY(kPageExisting),
     "{count} of the chosen entries are in the folder already. Replace those files?",
     "選んだエントリのうち {count} "
     "個はフォルダにすでにあります。それらのファイルを置き換えますか?"},
    {KEY(kPageReplace), "Replace them", "置き換える"},
    {KEY(kPageKeep), "Keep them, skip those entries", "残して、そのエントリはとばす"},
    {KEY(kPageCancel), "Cancel", "やめる"},
    {KEY(kPagePatchTitle), "Patch: {count} files dropped",
     "パッチ: ドロップしたファイル {count} 個"},
    {KEY(kPageReplacesEntry), "replaces entry {number}", "エントリ {number} を置き換えます"},
    {KEY(kPageNewEntry), "no entry has this name: added only on request",
     "この名前のエントリはありません (求めに応じて追加します)"},
    {KEY(kPageAddOthers), "Add the others as new entries",
     "ほかのファイルを新しいエントリとして追加する"},
    {KEY(kPageSavePatched), "Save the patched archive...", "パッチを当てたアーカイブを保存..."},
    {KEY(kPageForgetFiles), "Forget these files", "これらのファイルを外す"},
    {KEY(kPagePatched), "Saved: {replaced} replaced, {added} added",
     "保存しました: 置き換え {replaced} 個、追加 {added} 個"},

    // Stops, closed pipes, archives that may not be replaced, standard input.
    {KEY(kPastLargestArchive), "more bytes than an archive's offsets reach (2 GiB)",
     "アーカイブのオフセットが届く大きさ (2 GiB) を超えます"},
    {KEY(kArchiveUnchanged), "the archive is unchanged", "アーカイブは元のままです"},
    {KEY(kPageBusy), "{name}: not opened while a run goes; stop it or wait for its end",
     "{name}: 実行中は開きません。止めるか、終わるのを待ってください"},
    {KEY(kPageNotTried), "{count} of the chosen entries not tried",
     "選んだエントリのうち {count} 個は試していません"},
    {KEY(kPageStorageFull), "the browser's storage for this page is full",
     "このページに使えるブラウザの保存領域がいっぱいです"},
    {KEY(kPageNotFound), "it is no longer there (moved or removed)",
     "見つかりません (移動されたか削除されました)"},
    {KEY(kPageWrongKind), "a folder or file of that name is in the way",
     "同じ名前のフォルダかファイルがじゃまをしています"},
    {KEY(kPageLocked), "it may not be changed (in use, or read only)",
     "変更できません (使用中か読み取り専用です)"},
    {KEY(kPageChangedMeanwhile), "it was changed by something else meanwhile",
     "その間にほかから変更されました"},
    {KEY(kPageNotAllowed), "the browser does not allow it", "ブラウザが許可しません"},
    {KEY(kPageBrowserRefused), "the browser refused it ({name})",
     "ブラウザに拒否されました ({name})"},
    {KEY(kPageSameFileName), "same file name as entry {number}; the later one is saved",
     "エントリ {number} と同じファイル名です。後のエントリを保存します"},
    {KEY(kPageNoEntryNamed), "{file}: no entry of {archive} has this name (\"{add}\" adds it)",
     "{file}: {archive} にこの名前のエントリがありません (「{add}」で追加します)"},
    {KEY(kPageSavedAs), "saved as '{name}': the browser changed the name",
     "ブラウザが名前を変えたので '{name}' として保存しました"},
    {KEY(kPagePatching), "Patching: {done} of about {size} MiB written, {rate} MiB/s",
     "パッチを当てています: 約 {size} MiB 中 {done} MiB、毎秒 {rate} MiB"},
    {KEY(kPageStoppedUnchanged), "stopped; nothing was saved", "止めました。何も保存していません"},
    {KEY(kPageStoppedAbandoned), "{name} was not saved", "{name} は保存していません"},
    {KEY(kPageOverFill),
     "{number} bytes missing from the archive: more 0xFF than a save writes ({bound} MiB in all), "
     "not saved",
     "{number} バイトがアーカイブにありません。保存で埋める 0xFF の上限 (全部で {bound} MiB) "
     "を超えるので保存しません"},
    {KEY(kPageZipTooLarge),
     "{name}: {mib} MiB is more than a zip without Zip64 holds (4 GiB): choose fewer entries, or "
     "save into a folder",
     "{name}: {mib} MiB は ZIP ファイルに入る 4 GiB を超えます。エントリを減らすか、"
     "フォルダに保存してください"},
    // Extraction into a folder that does not tell case apart.
    {KEY(kOtherSpelling),
     "warning: {entry} replaced the file of {earlier}: the folder does not tell case apart",
     "警告: {entry} が {earlier} のファイルを置き換えました (このフォルダは大文字と小文字を"
     "区別しません)"},
    // The page's preview of an entry and its gallery of pictures.
    {KEY(kPagePreviewTitle), "Preview", "プレビュー"},
    {KEY(kPagePreviewNone), "Select an entry to see it here.",
     "エントリを選ぶと、ここに表示します。"},
    {KEY(kPagePreviewPicture), "{type} picture, {width} x {height} pixels",
     "{type} 画像、{width} × {height} ピクセル"},
    {KEY(kPagePreviewActualSize), "Actual size", "実際の大きさ"},
    {KEY(kPagePreviewSound), "{type} sound, {length} long", "{type} 音声、長さ {length}"},
    {KEY(kPagePreviewVideo), "{type} video, {length} long", "{type} 動画、長さ {length}"},
    {KEY(kPagePreviewText), "Text, {count} characters", "テキスト、{count} 文字"},
    {KEY(kPagePreviewEncoding), "Encoding:", "文字コード:"},
    {KEY(kPagePreviewMore), "Show more", "続きを表示"},
    {KEY(kPagePreviewHex), "The first {count} bytes in hex", "先頭 {count} バイトの 16 進表示"},
    {KEY(kPagePreviewUndecodable), "this {type} does not decode in this browser; shown in hex",
     "この {type} はこのブラウザで復号できません。16 進で表示します"},
    {KEY(kPagePreviewOverBound), "{mib} MiB: more than a preview reads ({bound} MiB)",
     "{mib} MiB: プレビューで読む上限 ({bound} MiB) を超えています"},
    {KEY(kPagePreviewShowHex), "Show the first part in hex", "先頭部分を 16 進で表示"},
    {KEY(kPagePreviewMissing),
     "{number} bytes missing from the archive: the preview has only the {stored} it holds",
     "{number} バイトがアーカイブにありません。プレビューはある {stored} バイトだけです"},
    {KEY(kPagePreviewEmpty), "The entry is empty.", "空のエントリです。"},
    {KEY(kPagePreviewAsText), "{type}: shown as text, never opened as a document",
     "{type}: 文書としては開かず、テキストとして表示します"},
    {KEY(kPagePreviewUnreadable), "could not be read: {reason}", "読めませんでした: {reason}"},
    {KEY(kPageViewList), "List", "一覧"},
    {KEY(kPageViewGallery), "Gallery", "ギャラリー"},
    {KEY(kPageGalleryNone), "None of the entries shown is a picture.",
     "表示中のエントリに画像はありません。"},
    {KEY(kPageGalleryCount), "{count} pictures among the entries shown",
     "表示中のエントリのうち画像 {count} 個"},
};

#undef KEY

// True only when every row i carries the key whose value is i and there are exactly Msg::kCount
// rows, so KeyName and Written can index by key. A key added to Msg without its row, or a row out
// of place, stops the build.
constexpr bool InKeyOrder() {
  // A row whose key differs from its index means a row was inserted, dropped or moved.
  for (size_t i = 0; i < std::size(kMessages); ++i)
    if (static_cast<size_t>(kMessages[i].key) != i) return false;
  // Equal counts, with every row in place, also rule out a key with no row at the end of the
  // table.
  return std::size(kMessages) == static_cast<size_t>(Msg::kCount);
}
static_assert(InKeyOrder(), "one message for each key, in the order of the keys");

// Placeholders that name a format limit, so a text such as kTooManyEntries fills {max_entries}
// without each caller passing the number. Any other name gives nullopt and stays as written.
std::optional<std::string> LimitValue(std::string_view name) {
  // Numbers are written in decimal, as std::to_string gives them.
  if (name == "max_entries") return std::to_string(kMaxEntries);
  if (name == "name_bytes") return std::to_string(kNameSize);
  if (name == "max_path") return std::to_string(kMaxEntryPath);
  return std::nullopt;
}

// The caller's arguments come before the limits, so an argument named max_entries would replace
// the limit's value. With two arguments of one name, the first wins.
std::optional<std::string> ValueOf(std::string_view name, const Args& args) {
  for (const Arg& arg : args)
    if (arg.name == name) return arg.value;
  return LimitValue(name);
}

// A reason that says all by itself, which the words for the failure would
// only repeat: "not a PBX archive", "the name leaves the output folder".
bool ReasonSaysAll(const Error& error) {
  // Every error of Operation::kName is told by its cause alone, whatever the cause, as is
  // kNotArchive under any operation.
  return error.cause == Cause::kNotArchive || error.operation == Operation::kName;
}

}  // namespace

// Maps an operation to the words for its failure: kWrite and kSync both read cannot write. The
// switch has no default, so a compiler that warns on unhandled enumerators will point at a new
// Operation.
Msg FailureMsg(Operation operation) {
  switch (operation) {
    case Operation::kOpen: return Msg::kCannotOpen;
    case Operation::kRead: return Msg::kCannotRead;
    case Operation::kCreateDir: return Msg::kCannotCreateFolder;
    case Operation::kWrite:
    case Operation::kSync: return Msg::kCannotWrite;
    case Operation::kClose: return Msg::kCannotClose;
    case Operation::kRemove: return Msg::kCannotRemove;
    case Operation::kReplace: return Msg::kCannotReplace;
    case Operation::kNone:
    case Operation::kCreate:
    case Operation::kName: break;
  }
  // Reached by kNone, kCreate, kName and any value outside the enumeration. For kName it is never
  // shown by FailureText, which returns the cause alone before asking here.
  return Msg::kCannotCreate;
}

// One cause, one message: each maps to the row named after the cause.
Msg CauseMsg(Cause cause) {
  switch (cause) {
    case Cause::kNotRegularFile: return Msg::kNotRegularFile;
    case Cause::kIsDirectory: return Msg::kIsDirectory;
    case Cause::kIsOpenArchive: return Msg::kIsOpenArchive;
    case Cause::kNameEmpty: return Msg::kNameEmpty;
    case Cause::kNameLeavesFolder: return Msg::kNameLeavesFolder;
    case Cause::kNameHasSeparator: return Msg::kNameHasSeparator;
    case Cause::kNameHasColon: return Msg::kNameHasColon;
    case Cause::kNameIsDevice: return Msg::kNameIsDevice;
    case Cause::kPathTooLong: return Msg::kPathTooLong;
    case Cause::kNotArchive: return Msg::kNotArchive;
    case Cause::kDirectoryCut: return Msg::kDirectoryCut;
    case Cause::kTooManyEntries: return Msg::kTooManyEntries;
    case Cause::kTooLarge: return Msg::kTooLarge;
    case Cause::kSourceChanged: return Msg::kSourceChanged;
    case Cause::kNotInCodePage: return Msg::kNotInCodePage;
    case Cause::kNameTooLong: return Msg::kNameTooLong;
    case Cause::kInterrupted: return Msg::kInterrupted;
    case Cause::kFillLimit: return Msg::kFillLimit;
    case Cause::kPastLargestArchive: return Msg::kPastLargestArchive;
    case Cause::kSystem: break;  // the system's words, never asked for here
  }
  // Reached only by kSystem and values outside the enumeration. CauseText and FailureText test for
  // kSystem before calling here, so this row is not shown for it.
  return Msg::kInterrupted;
}

// Indexes the table directly, so key must be below Msg::kCount. The names are the enumerator
// spellings that KEY stringified, such as kCannotOpen.
std::string_view KeyName(Msg key) { return kMessages[static_cast<size_t>(key)].name; }

// Copies text, replacing each {name} with its value from ValueOf. For example, entry {number}
// '{name}' with number 3 and name a.bin gives entry 3 'a.bin'. A '{' with no '}' after it ends the
// scan, and the rest is copied as it is.
std::string Fill(std::string_view text, const Args& args) {
  std::string out;
  size_t i = 0;
  // Each turn copies the literal part before one placeholder and then the placeholder's value.
  // Values are not scanned again, so a value holding braces is written as given.
  for (;;) {
    const size_t open = text.find('{', i);
    // Without a '{' there is no search for '}' and close is npos too, so one test ends the loop
    // both for a finished text and for an unclosed '{'.
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // Breaks when no further placeholder is closed, leaving i at the start of the part not yet
    // copied.
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    // The name runs from the first '{' to the first '}' after it. In '{a{b}' the name is 'a{b',
    // which matches no argument and is copied literally.
    const std::optional<std::string> value = ValueOf(text.substr(open + 1, close - open - 1), args);
    // An unknown name is copied with its braces, so '{x}' with no x stays '{x}' and a missing
    // argument shows in the output instead of vanishing.
    out.append(value ? *value : std::string(text.substr(open, close + 1 - open)));
    // i moves past the '}', so the text after the placeholder is copied on the next turn or by the
    // final append.
    i = close + 1;
  }
  // Appends whatever follows the last placeholder, or the whole text when it has none.
  return out.append(text.substr(i));
}

// Japanese only for Language::kJapanese; every other value gets the English text.
std::string_view Written(Msg key, Language language) {
  const Message& message = kMessages[static_cast<size_t>(key)];
  return language == Language::kJapanese ? message.japanese : message.english;
}

// args may leave out the limit placeholders max_entries, name_bytes and max_path, which Fill
// supplies itself.
std::string Text(Msg key, Language language, const Args& args) {
  return Fill(Written(key, language), args);
}

// Gives the catalog text for a cause and passes code_page for the {code_page} in kNotInCodePage
// and kNameTooLong. kNameTooLong's {name_bytes} and kPathTooLong's {max_path} come from the
// limits.
std::string CauseText(Cause cause, Language language, std::string_view code_page) {
  // The catalog has no text for kSystem, whose reason is the system's own and is supplied by
  // FailureText.
  if (cause == Cause::kSystem) return "";
  // Only code_page is passed, so any other placeholder of a cause text comes from the limits or
  // stays as written.
  return Text(CauseMsg(cause), language, {{"code_page", std::string(code_page)}});
}

// Composes the failure words and the reason, joined by a colon. An error of kOpen with cause
// kSystem and the system reason No such file or directory gives cannot open: No such file or
// directory. error.path is not used, so the text carries no file name.
std::string FailureText(const Error& error, Language language, std::string_view system_reason,
                        std::string_view code_page) {
  // system_reason is used only for kSystem and is ignored for every other cause.
  std::string reason = error.cause == Cause::kSystem ? std::string(system_reason)
                                                     : CauseText(error.cause, language, code_page);
  // Returned without failure words, so a name error reads only, say, the name leaves the output
  // folder.
  if (ReasonSaysAll(error)) return reason;
  // For an error that IsArchiveFault accepts, the reason follows the words not a PBX archive
  // instead of the words for the operation.
  const Msg failure = IsArchiveFault(error) ? Msg::kNotArchive : FailureMsg(error.operation);
  // The failure words are filled with no arguments, since none of the rows that FailureMsg or this
  // line picks holds a placeholder.
  return Text(failure, language) + ": " + reason;
}

// Only the first two characters count, and case matters. ja, ja_JP.UTF-8 and ja-JP give Japanese,
// while JA, j, an empty tag and everything else give English.
Language LanguageOfTag(std::string_view tag) {
  return tag.substr(0, 2) == "ja" ? Language::kJapanese : Language::kEnglish;
}

// The first of these variables that is set and not empty decides, even when it names another
// language. LANGUAGE=en with LANG=ja_JP.UTF-8 gives English, and a LANGUAGE list such as ja:en
// counts only by its first characters.
Language UserLanguage() {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string is passed over instead of deciding for English.
    if (value && *value) return LanguageOfTag(value);
  }
#ifdef _WIN32
  // With no variable set, Windows decides by the primary language of the user's default UI
  // language.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese
                                                                    : Language::kEnglish;
#else
  // Elsewhere, with no variable set, the language is English.
  return Language::kEnglish;
#endif
}

}  // namespace pbx::catalog
