// The application object: Qt's QApplication plus the error display that
// catches exceptions where Qt dispatches an event, since Qt does not let an
// exception cross its event loop.
#pragma once

#include <exception>

#include <QApplication>
#include <QTranslator>

#include "app/shared/Abort.h"

namespace pbx::app {

// Whether Qt has somewhere to open windows: a display named in the
// environment, or a platform chosen with QT_QPA_PLATFORM (the tests'
// offscreen one, say). Without one QApplication would abort the program.
bool HasDisplay();
// The one line the program prints on stderr instead of starting.
extern const char kNoDisplayMessage[];

class TApplication : public QApplication {
 public:
  // Qt's own texts (the standard dialogs' labels and buttons) follow the
  // desktop's language; the program's own texts stay as they are.
  TApplication(int& argc, char** argv);

  // Delivers one event; an exception from its handler is shown and the
  // program goes on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

  // A modal error box with the message, captioned with the application
  // title, with the stop icon and an OK button.
  static void ShowException(const std::exception& error);

 private:
  QTranslator qt_texts_;
};

}  // namespace pbx::app
