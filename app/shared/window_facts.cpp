// pbx-window-facts: prints, as shell assignments, what a script needs to
// find the window program's windows and drive them from outside: their
// captions (app/shared/Texts.h and the run's), and where the main window's
// controls sit in its client area, in design pixels (app/shared/Layout.h).
// Both front ends show the same texts at the same design pixels, so the
// scripts of both read them here; scripts/xvfb.sh evaluates the output.
#include <iostream>
#include <string>

#include "app/shared/Layout.h"
#include "app/shared/Texts.h"
#include "app/shared/ExtractionRun.h"

namespace {

namespace layout = pbx::app::layout;
using layout::Box;

// NAME='TEXT', quoted for the shell.
void PrintText(const char* name, const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::cout << name << "='" << quoted << "'\n";
}

// NAME=(LEFT TOP WIDTH HEIGHT), in the main window's client area.
void PrintBox(const char* name, const Box& box) {
  std::cout << name << "=(" << box.left << ' ' << box.top << ' ' << box.width << ' ' << box.height
            << ")\n";
}

// A box of a bar, moved from the bar's coordinates to the client area's.
Box InBar(const Box& box, int bar_top) {
  return {box.left, bar_top + box.top, box.width, box.height};
}

}  // namespace

int main() {
  PrintText("main_caption", pbx::app::MainCaption());
  PrintText("about_caption", pbx::app::kAboutCaption);
  PrintText("notice_caption", pbx::app::kCaptionWillCreate);

  // The bars stacked from the top and from the bottom, the list between.
  const int width = layout::kMainClientWidth, height = layout::kMainClientHeight;
  const int status_top = height - layout::kStatusBarHeight;
  const int bottom_bar_top = status_top - layout::kBottomBarHeight;
  const int margin = layout::kListMarginWidth;
  std::cout << "client_w=" << width << " client_h=" << height << '\n';
  PrintBox("edit_input", layout::kEditInput);
  PrintBox("btn_file_open", layout::kBitBtnFileOpen);
  PrintBox("btn_about", layout::kBtnAbout);
  PrintBox("edit_out_dir", InBar(layout::kEditOutDir, bottom_bar_top));
  PrintBox("btn_act", InBar(layout::kBtnAct, bottom_bar_top));
  PrintBox("list", {margin, layout::kTopBarHeight, width - 2 * margin,
                    bottom_bar_top - layout::kTopBarHeight});
  PrintBox("status_bar", {0, status_top, width, layout::kStatusBarHeight});
  return 0;
}
