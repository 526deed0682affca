/*
 * ScriptedWindow logs each call the run makes as a text line in calls and keeps the state that
 * call sets. Messages filters that log back to the message boxes, in the same form that Box
 * builds. RunFixture writes the archive into a temporary folder, points the window at it and at
 * the output folder game, and starts a run through ExtractionRun::BtnActClick.
 */
#include "tests/support/window_doubles.h"

#include <gtest/gtest.h>

namespace pbx::test {

std::string ScriptedWindow::InputPathText() {
  calls.push_back("InputPathText");
  return input_path;
}
std::string ScriptedWindow::OutputDirText() {
  calls.push_back("OutputDirText");
  return output_dir;
}
void ScriptedWindow::ClearList() {
  calls.push_back("ClearList");
  list.clear();
}
void ScriptedWindow::AppendListLine(const std::string& line) {
  calls.push_back("Append " + line);
  list.push_back(line);
}
void ScriptedWindow::SetActCaption(const std::string& c) {
  calls.push_back("Caption " + c);
  caption = c;
}
void ScriptedWindow::SetProgressText(const std::string& text) {
  // No space is added; the tests' progress texts, such as " 001 / 003", begin with one.
  calls.push_back("Progress" + text);
  progress = text;
}
void ScriptedWindow::RunningChanged(bool running) {
  calls.push_back(running ? "Running 1" : "Running 0");
}
void ScriptedWindow::ProcessMessages() {
  calls.push_back("ProcessMessages");
  // The counter rises before the call, so the first servicing passes 1.
  if (on_process) on_process(++serviced_);
}
void ScriptedWindow::MessageBox(const std::string& text, const std::string& cap, unsigned style) {
  calls.push_back("MessageBox " + text + "|" + cap + "|" + std::to_string(style));
}

std::vector<std::string> ScriptedWindow::Messages() const {
  std::vector<std::string> boxes;
  for (const std::string& c : calls)
    if (c.rfind("MessageBox ", 0) == 0) boxes.push_back(c.substr(11));
  return boxes;
}

std::string Box(const char* text, const char* caption, unsigned style) {
  return std::string(text) + "|" + caption + "|" + std::to_string(style);
}

RunFixture::RunFixture(const std::string& archive_bytes, Disk& disk)
    : run(window, disk), out(tmp / "game") {
  WriteFile(tmp / "game.pbx", archive_bytes);
  window.input_path = tmp / "game.pbx";
  window.output_dir = out;
  // A test can tell from "before" whether the run set the status line at all.
  window.progress = "before";
}

std::string RunFixture::Out(const std::string& name) const { return ReadFile(out + "/" + name); }

void RunFixture::ExpectIdle() const {
  EXPECT_FALSE(run.Running());
  EXPECT_FALSE(run.StopRequested());
  EXPECT_EQ(window.caption, app::kCaptionIdle);
}

}  // namespace pbx::test
