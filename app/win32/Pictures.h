// The program's two pictures, from its resources (drawn from the XPM files
// in app/shared/pictures at build time).
#pragma once

#include "app/win32/Win32.h"

namespace pbx::app {

// The heart: the application's icon (resource MAINICON) at size x size.
HICON HeartIcon(int size);

// The open folder, 16 x 16, its purple background transparent, as an image
// list for a button. The caller destroys it.
HIMAGELIST FolderPicture();

// The colour that is transparent in the program's bitmaps.
inline constexpr COLORREF kTransparentColour = RGB(0x80, 0x00, 0x80);

}  // namespace pbx::app
