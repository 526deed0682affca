/*
 * Shared helpers for the Qt window tests. CreateProgramWindows builds and registers the program's
 * two windows. ModalDriver polls every 5 ms for the active modal widget and hands it to a handler,
 * so a test can answer dialogs that a blocking call opened; RecordAndDismissBoxes builds one such
 * handler. The click and key helpers go through the QWindow so that modal blocking applies, and
 * the remaining functions build archive bytes and read or write files.
 */
#include "tests/app/qt/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "app/qt/About.h"
#include "app/qt/UnitMain.h"
#include "tests/support/archive_bytes.h"

namespace pbx::test {

void CreateProgramWindows(std::unique_ptr<app::TFormMain>* form,
                          std::unique_ptr<app::TAboutBox>* about) {
  // Only a null pointer is replaced, so a test that made its own TFormMain keeps it; the about box
  // is rebuilt on every call.
  if (!*form) *form = std::make_unique<app::TFormMain>();
  *about = std::make_unique<app::TAboutBox>();
  // The globals get raw pointers while the caller's unique_ptrs keep ownership.
  app::FormMain = form->get();
  app::AboutBox = about->get();
  (*form)->show();
}

namespace {
// Calls with the same dialog open before the safety net rejects it.
constexpr int kSafetyNetCalls = 1000;
}  // namespace

ModalDriver::ModalDriver(Handler handler) : handler_(std::move(handler)) {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Tick);
  timer_.start();
}

void ModalDriver::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  // Counts consecutive ticks on the same widget, and a different widget restarts the count at 0.
  // With 5 ms ticks the safety net fires on the 1001st tick in a row, after roughly five seconds.
  same_count_ = modal == last_ ? same_count_ + 1 : 0;
  last_ = modal;
  if (same_count_ > kSafetyNetCalls) {
    // A modal widget that is not a QDialog is not closed, but it is still counted, and it no
    // longer reaches the handler.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    ++rejected_;
    return;
  }
  handler_(modal);
}

QString Describe(const std::vector<BoxSeen>& boxes) {
  QStringList parts;
  for (const BoxSeen& b : boxes)
    parts << QStringLiteral("[%1 | %2 | icon %3]").arg(b.title, b.text).arg(b.icon);
  return parts.join(QLatin1Char(' '));
}

ModalDriver::Handler RecordAndDismissBoxes(std::vector<BoxSeen>* seen, ModalDriver::Handler other) {
  return [seen, other](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      if (other) other(modal);
      return;
    }
    seen->push_back({box->windowTitle(), box->text(), box->icon()});
    // Clicking Ok closes the box, so the next tick finds the next modal widget or none.
    box->button(QMessageBox::Ok)->click();
  };
}

void ClickThroughWindow(QWidget* widget) {
  QWidget* top = widget->window();
  // The widget's centre is converted into top-level coordinates because the event is delivered to
  // the QWindow, not to the widget.
  const QPoint at = widget->mapTo(top, widget->rect().center());
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

void KeyThroughWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(window->window()->windowHandle(), key, modifiers);
}

void Later(std::function<void()> fn) {
  // A queued call on qApp runs only when control is back in an event loop, which may be a dialog's
  // nested loop.
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

QByteArray MakeArchive(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
  std::vector<std::pair<std::string, std::string>> plain;
  for (const auto& [name, data] : entries)
    plain.push_back({name.toStdString(), data.toStdString()});
  // The std::string overload does the layout; this one only converts the names and data.
  const std::string bytes = MakeArchive(plain);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as failure, just as a failed open does.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // The marker text makes a failed comparison show something readable instead of an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList ListLines(QWidget* main_window) {
  auto* list = main_window->findChild<QPlainTextEdit*>(QStringLiteral("MemoList"));
  // An empty document gives no lines rather than the single empty string that split would return.
  if (list->document()->isEmpty()) return {};
  return list->toPlainText().split(QLatin1Char('\n'));
}

}  // namespace pbx::test
