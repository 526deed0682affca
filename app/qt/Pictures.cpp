/*
 * Turns the built-in XPM pictures into a pixmap or an icon each time one is asked for.
 */
#include "app/qt/Pictures.h"

#include "app/shared/pictures/folder.xpm"
#include "app/shared/pictures/heart.xpm"

namespace pbx::app {

QPixmap HeartPicture() { return QPixmap(heart_xpm); }

QIcon HeartIcon() { return QIcon(HeartPicture()); }

QPixmap FolderPicture() { return QPixmap(folder_xpm); }

}  // namespace pbx::app
