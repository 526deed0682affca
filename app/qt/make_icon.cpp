// Build step: writes the heart picture as a PNG icon of the desktop entry,
// SIZE pixels square (the picture's own size when not given). Scaled
// without smoothing, so each pixel of the picture stays a sharp block.
// QImage needs no window system for this.
#include <cstdlib>

#include <QImage>
#include <QString>

#include "app/shared/pictures/heart.xpm"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  QImage icon(heart_xpm);
  if (argc == 3) {
    const int size = std::atoi(argv[2]);
    if (size <= 0) return 2;
    icon = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
