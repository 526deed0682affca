// The languages the program speaks, chosen once by each front end and
// passed to every lookup of the catalog.
#pragma once

namespace pbx {

enum class Language { kEnglish, kJapanese };

}  // namespace pbx
