/*
 * Loads the program's icon and folder bitmap from the running module's resources. The bitmap
 * becomes a one-image list whose purple pixels are masked out.
 */
#include "app/win32/Pictures.h"

#include "app/shared/Layout.h"

namespace pbx::app {

HICON HeartIcon(int size) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

HIMAGELIST FolderPicture() {
  const int size = layout::kFolderPictureSize;
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), L"FOLDER", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return nullptr;
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 1, 0);
  // The image list keeps its own copy of the bitmap, so the bitmap is deleted whether or not the
  // list was made; a failed list returns nullptr.
  if (list) ImageList_AddMasked(list, bitmap, kTransparentColour);
  DeleteObject(bitmap);
  return list;
}

}  // namespace pbx::app
