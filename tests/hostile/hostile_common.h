// Shared by the hostile-archive tests: the run tests' fixture (a temporary
// folder holding an archive and a window pointed at it) and the boxes the
// window shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shared/ExtractionRun.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/window_doubles.h"

namespace pbx::hostile {

using app::RunOutcome;
// <tmp>/game.pbx and the output directory <tmp>/game.
using Sandbox = test::RunFixture;

inline constexpr unsigned kWarn = app::kMbOk | app::kMbIconExclamation;
inline const std::string kNoticeBox =
    test::Box(app::kMsgWillCreateDir, app::kCaptionWillCreate, app::kMbOk);
inline const std::string kCannotWriteBox =
    test::Box(app::kMsgCannotWrite, app::kCaptionError, kWarn);
inline const std::string kNotArchiveBox = test::Box(app::kMsgNotArchive, app::kCaptionError, kWarn);
inline const std::string kCannotReadBox = test::Box(app::kMsgCannotRead, app::kCaptionError, kWarn);

}  // namespace pbx::hostile
