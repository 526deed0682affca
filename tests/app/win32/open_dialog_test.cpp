// The open-file dialog of the main window: Windows' own dialog, answered
// as a user answers it.
#include <gtest/gtest.h>

#include <cwchar>

#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"
#include "archive/names/win32_text.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/files.h"

namespace {

using namespace pbx::test;
using pbx::app::WindowText;

// The explorer-style dialog's controls.
constexpr int kFileTypes = 0x470;  // cmb1
constexpr int kNameCombo = 0x47c;  // cmb13
constexpr int kNameField = 0x480;  // edt1, in older templates

HWND NameField(HWND dialog) {
  HWND field = GetDlgItem(dialog, kNameCombo);
  return field ? field : GetDlgItem(dialog, kNameField);
}

// What a dialog showed when it opened.
struct DialogSeen {
  std::string name;
  int file_type = -1;  // from 0
  bool read_only_box = true;
};

// Records the dialog, then types `name` (unless empty), picks `file_type`
// (unless -1) and presses Open, or Cancel when cancel is set.
std::function<bool(HWND)> Answer(DialogSeen* seen, const std::string& name, int file_type,
                                 bool cancel = false) {
  return [=](HWND dialog) {
    seen->name = WindowText(NameField(dialog));
    HWND types = GetDlgItem(dialog, kFileTypes);
    seen->file_type = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
    HWND read_only = GetDlgItem(dialog, 0x410);  // chx1
    seen->read_only_box = read_only && IsWindowVisible(read_only);
    if (file_type >= 0) {
      SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(file_type), 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFileTypes, CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(types));
    }
    if (!name.empty()) SetWindowTextW(NameField(dialog), pbx::Utf8ToUtf16(name).c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(cancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
    return true;
  };
}

class OpenDialogTest : public testing::Test {
 protected:
  pbx::app::TFormMain& form() { return program_.form(); }
  void Open(std::function<bool(HWND)> answer) {
    ModalAnswerer answerer;
    answerer.Then(std::move(answer));
    PostClick(form().BitBtnFileOpen);
    Pump();
    EXPECT_EQ(answerer.unhandled, 0);
  }
  void SetFields(const wchar_t* input, const wchar_t* out_dir) {
    SetWindowTextW(form().EditInput, input);
    SetWindowTextW(form().EditOutDir, out_dir);
  }

  TempDir dir_;
  ProgramWindows program_;
};

TEST_F(OpenDialogTest, AnAcceptedNameFillsBothFieldsAndStartsTheNextDialog) {
  WriteFile(dir_ / "game.pbx", "x");
  const std::string path = WinPath(dir_ / "game.pbx");
  SetFields(L"typed", L"typed by hand");
  DialogSeen first, second;
  Open(Answer(&first, path, -1));
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.file_type, 0);
  EXPECT_FALSE(first.read_only_box);
  EXPECT_EQ(WindowText(form().EditInput), path);
  EXPECT_EQ(WindowText(form().EditOutDir), WinPath(dir_ / "game"));

  // A path typed by hand does not move the next dialog, which starts with
  // the last accepted name; cancelling it changes nothing.
  SetFields(L"C:\\elsewhere\\x.pbx", L"C:\\out");
  Open(Answer(&second, "", -1, /*cancel=*/true));
  EXPECT_NE(second.name.find("game.pbx"), std::string::npos) << second.name;
  EXPECT_EQ(WindowText(form().EditInput), "C:\\elsewhere\\x.pbx");
  EXPECT_EQ(WindowText(form().EditOutDir), "C:\\out");
  EXPECT_EQ(pbx::Utf16ToUtf8(form().OpenDialog.FileName), path);
}

TEST_F(OpenDialogTest, TheFileTypeChoiceIsKeptOnlyFromAnAcceptedDialog) {
  DialogSeen first, second, third;
  Open(Answer(&first, WinPath(dir_ / "a.pbx"), 1));
  EXPECT_EQ(form().OpenDialog.FilterIndex, 2);
  Open(Answer(&second, "", 0, /*cancel=*/true));
  EXPECT_EQ(second.file_type, 1);
  EXPECT_EQ(form().OpenDialog.FilterIndex, 2);
  Open(Answer(&third, "", -1, /*cancel=*/true));
  EXPECT_EQ(third.file_type, 1);
}

// The dialog completes a name typed without extension with the chosen
// type's extension, or with VCT under "*.*", where such a file exists; a
// name of no file is taken as typed.
TEST_F(OpenDialogTest, ANameWithoutExtensionIsCompletedWhereAFileMatches) {
  WriteFile(dir_ / "game.VCT", "x");
  DialogSeen seen;
  Open(Answer(&seen, WinPath(dir_ / "game"), 1));
  EXPECT_EQ(WindowText(form().EditInput), WinPath(dir_ / "game.VCT"));
  EXPECT_EQ(WindowText(form().EditOutDir), WinPath(dir_ / "game"));
  Open(Answer(&seen, WinPath(dir_ / "nothing"), 0));
  EXPECT_EQ(WindowText(form().EditInput), WinPath(dir_ / "nothing"));
  EXPECT_EQ(WindowText(form().EditOutDir), WinPath(dir_ / "nothing"));
}

TEST(DialogFilterTest, PairsBecomeTheDialogsList) {
  EXPECT_EQ(pbx::app::DialogFilter(L"PBX files (*.pbx)|*.pbx|*.*|*.*"),
            std::wstring(L"PBX files (*.pbx)\0*.pbx\0*.*\0*.*\0\0", 33));
}

}  // namespace
