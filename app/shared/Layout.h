// Where the controls of both windows sit, in pixels of a 96-dpi screen with
// 12-pixel text; each front end scales them for the screen it runs on.
// Positions are relative to the parent's client area.
#pragma once

namespace pbx::app::layout {

struct Box {
  int left, top, width, height;
};

// The main window: a top bar, the list between two margin strips, a bottom
// bar and the status line, stacked; only the list changes height.
inline constexpr int kMainClientWidth = 446;
inline constexpr int kMainClientHeight = 335;
inline constexpr int kTopBarHeight = 49;     // Panel2
inline constexpr int kBottomBarHeight = 44;  // Panel5
inline constexpr int kStatusBarHeight = 19;  // StatusBar
inline constexpr int kListMarginWidth = 17;  // Panel3, Panel4
inline constexpr int kFontHeight = 12;

// In the top bar.
inline constexpr Box kEditInput{16, 16, 241, 20};
inline constexpr Box kBitBtnFileOpen{272, 14, 33, 25};
inline constexpr Box kBtnAbout{352, 14, 73, 25};
inline constexpr int kFolderPictureSize = 16;
// In the bottom bar. The label is sized to its text.
inline constexpr Box kEditOutDir{16, 12, 201, 20};
inline constexpr Box kLabel1{224, 16, 81, 12};
inline constexpr Box kBtnAct{328, 10, 97, 25};

// The about box.
inline constexpr int kAboutClientWidth = 307;
inline constexpr int kAboutClientHeight = 205;
inline constexpr Box kAboutPanel{5, 16, 297, 145};
inline constexpr Box kOkButton{117, 172, 75, 25};
// In the panel: each label at its place, sized to its text, in a font of
// its own height.
struct LabelPlace {
  int left, top, font_height;
};
inline constexpr LabelPlace kTitleLabel{8, 22, 16};       // Label1
inline constexpr LabelPlace kVersionLabel{96, 48, 16};    // Label2
inline constexpr LabelPlace kCreditLabel{40, 82, 16};     // Label3
inline constexpr LabelPlace kLicenceLabel{40, 104, 15};   // Label5
inline constexpr LabelPlace kReadMoreLabel{64, 118, 16};  // Label4
inline constexpr Box kImageAbout{26, 43, 32, 32};

}  // namespace pbx::app::layout
