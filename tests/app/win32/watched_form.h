// A main window that lets a test act at chosen moments of a run and see
// what the run showed on the way.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/win32/UnitMain.h"

namespace pbx::test {

class WatchedForm : public app::TFormMain {
 public:
  using TFormMain::TFormMain;

  // Called with the number of lines the run has listed, after each.
  std::function<void(int)> on_line;
  // The start button's caption each time the run services the window.
  std::vector<std::string> captions_seen;
  // The status line fails when it is to show this progress text.
  std::string fail_at_progress;
  // Reading the archive path fails with this exception.
  std::function<void()> input_path_throws;

  void AppendListLine(const std::string& line) override {
    TFormMain::AppendListLine(line);
    if (on_line) on_line(++lines_listed_);
  }
  void ClearList() override {
    TFormMain::ClearList();
    lines_listed_ = 0;
  }
  void ProcessMessages() override {
    captions_seen.push_back(app::WindowText(BtnAct));
    TFormMain::ProcessMessages();
  }
  void SetProgressText(const std::string& text) override {
    if (text == fail_at_progress) throw std::runtime_error("status line failed");
    TFormMain::SetProgressText(text);
  }
  std::string InputPathText() override {
    if (input_path_throws) input_path_throws();
    return TFormMain::InputPathText();
  }

 private:
  int lines_listed_ = 0;
};

}  // namespace pbx::test
