// JSON strings, the one quoting rule of every front end that writes JSON
// (pbx list --json, the web page's engine): the text is UTF-8 and goes out
// as it is, except
//   - '"' and '\' as \" and \\,
//   - control characters (below 0x20, and 0x7F) as \u00XX,
//   - each byte that starts no valid UTF-8 sequence as \ufffd,
// so that the output is valid JSON in valid UTF-8 whatever the input.
#pragma once

#include <string>
#include <string_view>

namespace pbx {

void AppendJsonString(std::string_view utf8, std::string* out);
std::string JsonString(std::string_view utf8);

}  // namespace pbx
