// The window's side of a run in tests: a window that records every call
// the run makes, and a temporary folder holding an archive with such a
// window pointed at it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shared/ExtractionRun.h"
#include "archive/io/disk.h"
#include "tests/support/files.h"

namespace pbx::test {

// A window that records every call the run makes, in order.
class ScriptedWindow : public app::RunWindow {
 public:
  std::string input_path;
  std::string output_dir;
  std::vector<std::string> calls;
  std::vector<std::string> list;
  std::string caption = app::kCaptionIdle;
  std::string progress;
  // Called at each ProcessMessages with the number of the servicing (from 1).
  std::function<void(int)> on_process;

  std::string InputPathText() override;
  std::string OutputDirText() override;
  void ClearList() override;
  void AppendListLine(const std::string& line) override;
  void SetActCaption(const std::string& c) override;
  void SetProgressText(const std::string& text) override;
  void RunningChanged(bool running) override;
  void ProcessMessages() override;
  void MessageBox(const std::string& text, const std::string& cap, unsigned style) override;

  // Only the message boxes, as "text|caption|style".
  std::vector<std::string> Messages() const;

 private:
  int serviced_ = 0;
};

// "text|caption|style", as ScriptedWindow::Messages gives a box.
std::string Box(const char* text, const char* caption, unsigned style);

// <tmp>/game.pbx, the output folder <tmp>/game, and a window pointed at
// them with its run. The status line says "before" until a run writes it.
struct RunFixture {
  TempDir tmp;
  ScriptedWindow window;
  app::ExtractionRun run;
  std::string out;

  explicit RunFixture(const std::string& archive_bytes, Disk& disk = NativeDisk());
  app::RunOutcome Run() { return run.BtnActClick(); }
  std::string Out(const std::string& name) const;
  // Both flags at 0 and the idle caption, as after every end of a run.
  void ExpectIdle() const;
};

}  // namespace pbx::test
