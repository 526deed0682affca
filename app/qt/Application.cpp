#include "app/qt/Application.h"

#include <cstdlib>

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

namespace pbx::app {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

const char kNoDisplayMessage[] =
    "pbx-unpacker: no display to open its window on (neither DISPLAY nor "
    "WAYLAND_DISPLAY is set); the command line program pbx works without "
    "one\n";

bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt's translations (Debian's qt6-translations-l10n) for the desktop's
  // language; where it has none, or the package is missing, nothing is
  // installed and Qt's own English stays.
  if (qt_texts_.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(&qt_texts_);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
    return true;
  } catch (const std::exception& error) {
    ShowException(error);
    return true;
  }
}

void TApplication::ShowException(const std::exception& error) {
  // The title is what Qt forms from the executable's name.
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  QString::fromUtf8(error.what()), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace pbx::app
