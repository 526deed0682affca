// Times one extraction run in the window program on the offscreen platform,
// from the click on the start button to the run's return: the main window as
// the program builds it, without a display. bench/window_bench.sh runs it
// against `pbx extract`; by hand:
//   time_window_run ARCHIVE OUTDIR
// prints "window run: MS ms, LINES lines, status "TEXT"". When OUTDIR is
// missing, the notice before it is created is answered at once, and that
// wait is timed too: give an existing, empty OUTDIR to time the run alone.
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

#include "app/qt/Application.h"
#include "app/qt/UnitMain.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE OUTDIR\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  pbx::app::TApplication application(qt_argc, argv);
  pbx::app::TFormMain form;
  form.show();
  QApplication::processEvents();
  form.EditInput->setText(QString::fromLocal8Bit(argv[1]));
  form.EditOutDir->setText(QString::fromLocal8Bit(argv[2]));
  // Any message box of the run is confirmed as soon as it is up.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  answer.start(1);
  QElapsedTimer timer;
  timer.start();
  form.BtnActClick();
  const qint64 ms = timer.elapsed();
  std::printf("window run: %lld ms, %lld lines, status \"%s\"\n", static_cast<long long>(ms),
              static_cast<long long>(form.MemoList->blockCount()),
              qPrintable(form.StatusBar->currentMessage()));
  return 0;
}
