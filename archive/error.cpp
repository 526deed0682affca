/*
 * Builds the Error values that the archive code reports and words their reasons. A system error
 * carries the platform's code and is worded by SystemErrorText, which the POSIX and Windows files
 * each define. The program's own causes carry code 0 and take a fixed English phrase from
 * CauseText.
 */
#include "archive/error.h"

namespace pbx {

std::string Error::Reason() const {
  // The code is read only for Cause::kSystem; for any other cause the fixed phrase stands, and the
  // code (0 from OwnError) plays no part.
  return cause == Cause::kSystem ? SystemErrorText(code) : CauseText(cause);
}

Error SystemError(Operation operation, const std::string& path, int code) {
  return {operation, path, Cause::kSystem, code};
}

Error OwnError(Operation operation, const std::string& path, Cause cause) {
  return {operation, path, cause, 0};
}

const char* CauseText(Cause cause) {
  switch (cause) {
    // Reached only when CauseText is called with kSystem directly; Reason words that cause through
    // SystemErrorText instead.
    case Cause::kSystem: return "system error";
    case Cause::kNotRegularFile: return "not a regular file";
    case Cause::kIsDirectory: return "is a directory";
    case Cause::kIsOpenArchive: return "is the archive being read";
    case Cause::kNameEmpty: return "the name is empty";
    case Cause::kNameLeavesFolder: return "the name leaves the output folder";
    case Cause::kNameHasColon: return "the name holds a ':', which Windows takes for a drive or a stream";
    case Cause::kNameIsDevice: return "the name is a device on Windows";
    case Cause::kPathTooLong: return "the path is longer than 255 characters";
    case Cause::kNotArchive: return "not a PBX archive";
    case Cause::kDirectoryCut: return "the archive ends inside its directory";
    case Cause::kTooManyEntries: return "the directory holds more than 8191 entries";
    case Cause::kTooLarge: return "the entries hold more than 2 GiB";
    case Cause::kSourceChanged: return "the file changed while it was read";
    case Cause::kNotInCodePage: return "the name has characters that the code page lacks";
    case Cause::kNameTooLong: return "the name takes more than 12 bytes in CP932";
    case Cause::kInterrupted: return "interrupted";
    case Cause::kFillLimit: return "more of its bytes are missing from the archive than may be filled";
  }
  // A value that no case matches, such as an integer cast to Cause, ends up here.
  return "unknown";
}

}  // namespace pbx
