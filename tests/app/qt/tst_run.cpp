// Extraction runs driven through the main window: message boxes, the list,
// the status line, the button's caption, and what the user can do while a
// run services the window.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/qt/About.h"
#include "app/qt/UnitMain.h"
#include "tests/app/qt/test_main.h"
#include "tests/app/qt/test_support.h"

using pbx::test::BoxSeen;
using pbx::test::ClickThroughWindow;
using pbx::test::Later;
using pbx::test::ListLines;

namespace {

const QString kCaptionError = QString::fromUtf8("エラー");
const BoxSeen kCannotRead{kCaptionError, QString::fromUtf8("ファイルが読めません"),
                          QMessageBox::Warning};
const BoxSeen kNotArchive{kCaptionError, QString::fromUtf8("ソラネムのファイルじゃなさそうよ。"),
                          QMessageBox::Warning};
const BoxSeen kWillCreate{QString::fromUtf8("つくっちゃう"),
                          QString::fromUtf8("ディレクトリをつくっちゃうよ"), QMessageBox::NoIcon};
const BoxSeen kCannotCreate{QString::fromUtf8("だめ"),
                            QString::fromUtf8("ここにはディレクトリつくれないよ。\n"
                                              "出力ディレクトリ先がCD-ROMだったりしない?"),
                            QMessageBox::NoIcon};
const BoxSeen kCannotWrite{kCaptionError, QString::fromUtf8("ファイルが書けないよ"),
                           QMessageBox::Warning};

// Entries "f01" .. "fNN", each holding its own name.
std::vector<std::pair<QByteArray, QByteArray>> NumberedEntries(int count) {
  std::vector<std::pair<QByteArray, QByteArray>> entries;
  for (int i = 1; i <= count; ++i) {
    const QByteArray name = QByteArray("f") + QByteArray::number(i).rightJustified(2, '0');
    entries.push_back({name, name + " data"});
  }
  return entries;
}

// A main window that tells the test of each line a run lists, as the run
// lists it, and whose status line can be made to fail.
class WatchedForm : public pbx::app::TFormMain {
 public:
  // Called with the number of lines the run has listed, after each.
  std::function<void(int)> on_line;
  // The status line fails when it is to show entry `fail_at` of five.
  int fail_at = 0;

  void ClearList() override {
    TFormMain::ClearList();
    lines_listed_ = 0;
  }
  void AppendListLine(const std::string& line) override {
    TFormMain::AppendListLine(line);
    if (on_line) on_line(++lines_listed_);
  }
  void SetProgressText(const std::string& text) override {
    if (fail_at && text == pbx::app::ProgressText(fail_at, 5))
      throw std::runtime_error("status line failed");
    TFormMain::SetProgressText(text);
  }

 private:
  int lines_listed_ = 0;
};

// What the screen shows of the window (the window system's copy, as last
// painted) against what the window would paint now.
bool ScreenShowsWindowAsItIs(QWidget* window, QString* why) {
  const QImage on_screen =
      window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage now = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (on_screen == now) return true;
  on_screen.save(QDir::temp().filePath("pbx-on-screen.png"));
  now.save(QDir::temp().filePath("pbx-window-now.png"));
  *why = QStringLiteral("screen %1x%2 and window %3x%4 differ; both saved in %5")
             .arg(on_screen.width())
             .arg(on_screen.height())
             .arg(now.width())
             .arg(now.height())
             .arg(QDir::tempPath());
  return false;
}

QStringList NumberedNames(int from, int to) {
  QStringList names;
  for (int i = from; i <= to; ++i) names << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
  return names;
}

}  // namespace

class RunTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<pbx::app::TFormMain> form_;
  std::unique_ptr<pbx::app::TAboutBox> about_;
  std::unique_ptr<QTemporaryDir> dir_;
  const int cursor_flash_ms_ = QApplication::cursorFlashTime();

  QString Path(const QString& name) const { return dir_->filePath(name); }

  void UseArchive(const QByteArray& bytes, const QString& out_dir) {
    QVERIFY(pbx::test::WriteFile(Path("game.pbx"), bytes));
    form_->EditInput->setText(Path("game.pbx"));
    form_->EditOutDir->setText(out_dir);
  }

  // Clicks BtnAct; message boxes are recorded and dismissed, other modal
  // widgets go to `other`. Returns when the run has returned.
  std::vector<BoxSeen> Run(pbx::test::ModalDriver::Handler other = {}) {
    std::vector<BoxSeen> boxes;
    pbx::test::ModalDriver driver(pbx::test::RecordAndDismissBoxes(&boxes, other));
    ClickThroughWindow(form_->BtnAct);
    return boxes;
  }

  WatchedForm* Watched() { return static_cast<WatchedForm*>(form_.get()); }

  // Calls fn once, from the run's servicing of the window, right after the
  // run has listed entry `number` (from 1).
  void WhenListed(int number, std::function<void()> fn) {
    auto done = std::make_shared<bool>(false);
    Watched()->on_line = [earlier = std::move(Watched()->on_line), number, fn, done](int listed) {
      if (earlier) earlier(listed);
      if (*done || listed != number) return;
      *done = true;
      Later(fn);
    };
  }

  void VerifyIdle() {
    QCOMPARE(form_->BtnAct->text(), QString::fromUtf8("どきどき"));
    QVERIFY(!form_->Running());
    QVERIFY(!form_->StopRequested());
  }

  QString Status() const { return form_->StatusBar->currentMessage(); }

  // Calls fn with each event of one type that a widget it filters gets,
  // before the widget handles it.
  struct EventHook : QObject {
    EventHook(QEvent::Type type, std::function<void()> fn) : type(type), fn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == type) fn();
      return false;
    }
    QEvent::Type type;
    std::function<void()> fn;
  };

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<WatchedForm>();
    pbx::test::CreateProgramWindows(&form_, &about_);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    QApplication::setCursorFlashTime(cursor_flash_ms_);
    about_.reset();
    form_.reset();
    dir_.reset();
  }

  void completeRunIntoANewDirectory() {
    // 表 is 0x95 0x5C in Shift-JIS: its second byte is a backslash.
    const QByteArray sjis_name("\x95\x5c.txt");
    const QByteArray binary("\x00\x01\xff\x80", 4);
    UseArchive(pbx::test::MakeArchive({{"a.txt", "hello"}, {sjis_name, binary}, {"empty", ""}}),
               Path("out"));
    form_->MemoList->setPlainText(QStringLiteral("typed by the user"));
    const std::vector<BoxSeen> boxes = Run();
    QVERIFY2(boxes == std::vector<BoxSeen>{kWillCreate}, qPrintable(pbx::test::Describe(boxes)));
    QCOMPARE(ListLines(form_.get()),
             (QStringList{QStringLiteral("a.txt"), QString::fromUtf8("表.txt"),
                          QStringLiteral("empty")}));
    QCOMPARE(Status(), QStringLiteral(" 003 / 003"));
    VerifyIdle();
    QCOMPARE(pbx::test::ReadFile(Path("out/a.txt")), QByteArray("hello"));
    QCOMPARE(pbx::test::ReadFile(Path("out/") + QString::fromUtf8("表.txt")), binary);
    QCOMPARE(pbx::test::ReadFile(Path("out/empty")), QByteArray());
  }

  // Each failure shows its boxes with their captions and icons; the list
  // and the status line show how far the run came.
  void failingRuns_data() {
    QTest::addColumn<QByteArray>("archive");  // empty: none written
    QTest::addColumn<QString>("input");       // relative to the test folder
    QTest::addColumn<QString>("out_dir");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("list");
    const QByteArray two = pbx::test::MakeArchive({{"a", "1"}, {"b", "2"}});
    const QStringList earlier{QStringLiteral("earlier")};
    QTest::newRow("empty path") << QByteArray() << ""
                                << "out" << QStringList{"read"} << earlier;
    QTest::newRow("missing file") << QByteArray() << "none.pbx"
                                  << "out" << QStringList{"read"} << earlier;
    QTest::newRow("a directory") << QByteArray() << "."
                                 << "out" << QStringList{"read"} << earlier;
    QTest::newRow("not an archive") << QByteArray("Pandora.bo_\0\0\0\0\0", 16) << "game.pbx"
                                    << "out" << QStringList{"magic"} << earlier;
    QTest::newRow("directory cannot be created")
        << two << "game.pbx"
        << "no/such/place" << QStringList{"create", "cannot create"} << QStringList{};
    QTest::newRow("empty output text")
        << two << "game.pbx"
        << "<empty>" << QStringList{"create", "cannot create"} << QStringList{};
    QTest::newRow("entry with an empty name")
        << pbx::test::MakeArchive({{"a", "1"}, {"", "2"}, {"c", "3"}}) << "game.pbx"
        << "." << QStringList{"write"} << QStringList{"a", ""};
  }

  void failingRuns() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, input);
    QFETCH(QString, out_dir);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, list);
    if (!archive.isEmpty()) QVERIFY(pbx::test::WriteFile(Path("game.pbx"), archive));
    form_->EditInput->setText(input.isEmpty() ? input : Path(input));
    form_->EditOutDir->setText(out_dir == "<empty>" ? QString() : Path(out_dir));
    form_->MemoList->setPlainText(QStringLiteral("earlier"));
    form_->StatusBar->showMessage(QStringLiteral("before"));
    const std::map<QString, BoxSeen> by_key{{"read", kCannotRead},
                                            {"magic", kNotArchive},
                                            {"create", kWillCreate},
                                            {"cannot create", kCannotCreate},
                                            {"write", kCannotWrite}};
    std::vector<BoxSeen> expected;
    for (const QString& key : boxes) expected.push_back(by_key.at(key));
    const std::vector<BoxSeen> seen = Run();
    QVERIFY2(seen == expected, qPrintable(pbx::test::Describe(seen)));
    QCOMPARE(ListLines(form_.get()), list);
    const bool wrote_one = list.size() > 1;
    QCOMPARE(Status(), wrote_one ? QStringLiteral(" 001 / 003") : QStringLiteral("before"));
    VerifyIdle();
  }

  // A click on BtnAct while entry 5 of 10 is being serviced: entry 5 is
  // written, nothing after it. A second click changes nothing.
  void stopDuringRun_data() {
    QTest::addColumn<int>("clicks");
    QTest::newRow("one click") << 1;
    QTest::newRow("two clicks") << 2;
  }

  void stopDuringRun() {
    QFETCH(int, clicks);
    UseArchive(pbx::test::MakeArchive(NumberedEntries(10)), dir_->path());
    WhenListed(5, [this, clicks] {
      for (int i = 0; i < clicks; ++i) ClickThroughWindow(form_->BtnAct);
    });
    const std::vector<BoxSeen> boxes = Run();
    QVERIFY2(boxes.empty(), qPrintable(pbx::test::Describe(boxes)));
    QCOMPARE(ListLines(form_.get()), NumberedNames(1, 5));
    QCOMPARE(Status(), QStringLiteral(" 005 / 010"));
    VerifyIdle();
    QVERIFY(QFile::exists(Path("f05")));
    QVERIFY(!QFile::exists(Path("f06")));
    // The next run is not stopped by the earlier request.
    QVERIFY(Run().empty());
    QCOMPARE(Status(), QStringLiteral(" 010 / 010"));
  }

  // The about box opened during a run holds the run until it is closed,
  // and while it is open a click on BtnAct does not reach the window.
  void aboutBoxHoldsTheRun() {
    UseArchive(pbx::test::MakeArchive(NumberedEntries(6)), dir_->path());
    WhenListed(2, [this] { ClickThroughWindow(form_->btnAbout); });
    int about_calls = 0;
    QStringList lines_while_open;
    QString status_while_open;
    const std::vector<BoxSeen> boxes = Run([&](QWidget* modal) {
      if (modal != about_.get()) return;
      if (++about_calls == 1) {
        ClickThroughWindow(form_->BtnAct);  // blocked by the modal box
        return;
      }
      lines_while_open = ListLines(form_.get());
      status_while_open = Status();
      ClickThroughWindow(about_->OKButton);
    });
    QVERIFY(boxes.empty());
    QCOMPARE(lines_while_open, NumberedNames(1, 2));
    QCOMPARE(status_while_open, QStringLiteral(" 001 / 006"));
    QCOMPARE(ListLines(form_.get()), NumberedNames(1, 6));
    QCOMPARE(Status(), QStringLiteral(" 006 / 006"));
    VerifyIdle();
  }

  // An archive chosen in the file dialog during a run sends the entries not
  // yet written to its output directory, which nobody created.
  void archiveChosenDuringRun() {
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    UseArchive(pbx::test::MakeArchive(NumberedEntries(4)), Path("out"));
    WhenListed(2, [this] { ClickThroughWindow(form_->BitBtnFileOpen); });
    const std::vector<BoxSeen> boxes = Run([this](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path("other.pbx"));
      static_cast<QDialog*>(dialog)->accept();
    });
    QVERIFY2(boxes == std::vector<BoxSeen>{kCannotWrite}, qPrintable(pbx::test::Describe(boxes)));
    QCOMPARE(form_->EditOutDir->text(), Path("other"));
    QCOMPARE(ListLines(form_.get()), NumberedNames(1, 2));
    QVERIFY(QFile::exists(Path("out/f01")));
    QVERIFY(!QFile::exists(Path("out/f02")));
    VerifyIdle();
  }

  // Closing the main window during a run keeps it on screen; the run goes
  // on (BtnAct can still stop it) and the window closes when it returns.
  void closeDuringRun_data() {
    QTest::addColumn<int>("stop_at");  // 0: no stop
    QTest::addColumn<int>("written");
    QTest::newRow("run to its end") << 0 << 5;
    QTest::newRow("stopped after the close") << 3 << 3;
  }

  void closeDuringRun() {
    QFETCH(int, stop_at);
    QFETCH(int, written);
    UseArchive(pbx::test::MakeArchive(NumberedEntries(5)), dir_->path());
    WhenListed(2, [this] { form_->windowHandle()->close(); });
    bool visible_after_close = false;
    WhenListed(3, [&] {
      visible_after_close = form_->isVisible();
      if (stop_at == 3) ClickThroughWindow(form_->BtnAct);
    });
    QVERIFY(Run().empty());
    QVERIFY(visible_after_close);
    QCOMPARE(ListLines(form_.get()), NumberedNames(1, written));
    QVERIFY(!form_->isVisible());
    VerifyIdle();
  }

  // An exception from a handler that runs inside the run's servicing of the
  // window is shown, and the run goes on.
  void exceptionInAHandlerDuringRun() {
    UseArchive(pbx::test::MakeArchive(NumberedEntries(3)), dir_->path());
    WhenListed(2, [] { throw std::runtime_error("handler failed"); });
    const std::vector<BoxSeen> boxes = Run();
    const BoxSeen error_box{QCoreApplication::applicationName(), QStringLiteral("handler failed"),
                            QMessageBox::Critical};
    QVERIFY2(boxes == std::vector<BoxSeen>{error_box}, qPrintable(pbx::test::Describe(boxes)));
    QCOMPARE(Status(), QStringLiteral(" 003 / 003"));
    VerifyIdle();
  }
  // From the magic check to the run's end the start button reads
  // "あん、やめて", also while a box of the run is up; then "どきどき".
  void captionDuringRun_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("boxes");
    QTest::newRow("complete run") << pbx::test::MakeArchive(NumberedEntries(3)) << 3 << 0;
    QTest::newRow("run ended by a box")
        << pbx::test::MakeArchive({{"a", "1"}, {"", "2"}, {"c", "3"}}) << 2 << 1;
  }

  void captionDuringRun() {
    QFETCH(QByteArray, archive);
    QFETCH(int, listed);
    QFETCH(int, boxes);
    UseArchive(archive, dir_->path());
    const QString running = QString::fromUtf8("あん、やめて");
    QStringList captions;
    for (int i = 1; i <= listed; ++i) WhenListed(i, [&] { captions << form_->BtnAct->text(); });
    QStringList captions_under_boxes;
    std::vector<BoxSeen> seen;
    auto record = pbx::test::RecordAndDismissBoxes(&seen);
    {
      pbx::test::ModalDriver driver([&](QWidget* modal) {
        captions_under_boxes << form_->BtnAct->text();
        record(modal);
      });
      ClickThroughWindow(form_->BtnAct);
    }
    QCOMPARE(captions, QStringList(listed, running));
    QCOMPARE(captions_under_boxes, QStringList(boxes, running));
    VerifyIdle();
  }

  // The screen is repainted at its own pace during a run, but whenever the
  // run is done, and whenever a box of the run is up, the screen shows the
  // window as it is: the list's last lines scrolled into view, the status
  // line and the button's caption.
  void screenShowsTheWindowAsItIs_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("out_dir");  // relative to the test folder
    QTest::addColumn<int>("stop_at");      // 0: no stop
    QTest::addColumn<bool>("check_under_box");
    const QByteArray forty = pbx::test::MakeArchive(NumberedEntries(40));
    auto with_bad_name = NumberedEntries(40);
    with_bad_name[29].first = "";
    QTest::newRow("complete run") << forty << "." << 0 << false;
    QTest::newRow("stopped run") << forty << "." << 20 << false;
    QTest::newRow("under the write error, entry 30")
        << pbx::test::MakeArchive(with_bad_name) << "." << 0 << true;
    QTest::newRow("under the notice, from an earlier run's state") << forty << "new" << 0 << true;
  }

  void screenShowsTheWindowAsItIs() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, out_dir);
    QFETCH(int, stop_at);
    QFETCH(bool, check_under_box);
    // A steady text cursor, so that the window looks the same whenever it
    // is painted.
    QApplication::setCursorFlashTime(0);
    UseArchive(archive, Path(out_dir));
    form_->MemoList->setPlainText(QStringLiteral("earlier"));
    form_->StatusBar->showMessage(QStringLiteral("before"));
    if (stop_at) WhenListed(stop_at, [this] { ClickThroughWindow(form_->BtnAct); });
    int boxes = 0;
    QStringList failures;
    std::vector<BoxSeen> seen;
    auto record = pbx::test::RecordAndDismissBoxes(&seen);
    {
      int ticks_active = 0;
      pbx::test::ModalDriver driver([&](QWidget* modal) {
        // Judged once the box has taken the focus from the window and the
        // window has had a moment to show that.
        if (modal->isActiveWindow() && ++ticks_active < 2) return;
        if (!modal->isActiveWindow()) return;
        ticks_active = 0;
        ++boxes;
        QString why;
        if (!ScreenShowsWindowAsItIs(form_.get(), &why)) failures << why;
        record(modal);
      });
      ClickThroughWindow(form_->BtnAct);
    }
    QCOMPARE(boxes > 0, check_under_box);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY(ListLines(form_.get()).size() > 1);
    QString why;
    QVERIFY2(ScreenShowsWindowAsItIs(form_.get(), &why), qPrintable(why));
  }

  // During a run the list is painted at most once per frame of the screen,
  // not once per entry; it still follows the last line when the run is
  // done.
  void listPaintedAtTheScreensPace() {
    const int entries = 300;
    std::vector<std::pair<QByteArray, QByteArray>> many;
    for (int i = 0; i < entries; ++i) many.push_back({"e" + QByteArray::number(i), "x"});
    UseArchive(pbx::test::MakeArchive(many), dir_->path());
    int paints = 0;
    EventHook counter(QEvent::Paint, [&] { ++paints; });
    form_->MemoList->viewport()->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(Run().empty());
    const qint64 elapsed_ms = timer.elapsed();
    QCOMPARE(ListLines(form_.get()).size(), entries);
    // One paint per frame of 1/60 s at the most, and the one at the end.
    const qint64 most = elapsed_ms * 60 / 1000 + 2;
    QVERIFY2(paints <= most,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints).arg(elapsed_ms)));
    QVERIFY(form_->MemoList->verticalScrollBar()->value() > 0);
    QVERIFY(form_->MemoList->textCursor().atEnd());
    QVERIFY(form_->MemoList->viewport()->rect().contains(form_->MemoList->cursorRect()));
  }

  // A run over several frames of the screen, in which the list and the
  // status line catch up in blocks: the frames during the run show the list
  // as far as it has come, a click into the list meets both as they are,
  // and at the end the list holds every name once and in order.
  void listAndStatusCurrentThroughARun_data() {
    QTest::addColumn<int>("stop_at");  // 0: no stop
    QTest::addColumn<int>("written");
    QTest::newRow("complete run") << 0 << 300;
    QTest::newRow("stopped run") << 250 << 250;
  }

  void listAndStatusCurrentThroughARun() {
    QFETCH(int, stop_at);
    QFETCH(int, written);
    UseArchive(pbx::test::MakeArchive(NumberedEntries(300)), dir_->path());
    QList<qsizetype> lines_painted;
    EventHook on_paint(QEvent::Paint, [&] { lines_painted << ListLines(form_.get()).size(); });
    form_->MemoList->viewport()->installEventFilter(&on_paint);
    // Entries 100 and 200 take several frames (of 1/60 s) each: a frame
    // falls within the run after each, with no event from the window system
    // to catch up for.
    WhenListed(100, [] { QTest::qSleep(100); });
    WhenListed(200, [] { QTest::qSleep(100); });
    QStringList lines_seen;
    QString status_seen;
    EventHook on_click(QEvent::MouseButtonPress, [&] {
      lines_seen = ListLines(form_.get());
      status_seen = Status();
    });
    form_->MemoList->viewport()->installEventFilter(&on_click);
    WhenListed(230, [this] { ClickThroughWindow(form_->MemoList); });
    if (stop_at) WhenListed(stop_at, [this] { ClickThroughWindow(form_->BtnAct); });
    QVERIFY(Run().empty());
    QCOMPARE(lines_seen, NumberedNames(1, 230));
    QCOMPARE(status_seen, QStringLiteral(" 229 / 300"));
    QCOMPARE(ListLines(form_.get()), NumberedNames(1, written));
    QCOMPARE(Status(), QStringLiteral(" %1 / 300").arg(written));
    for (int after : {100, 200}) {
      QVERIFY2(
          std::any_of(lines_painted.begin(), lines_painted.end(),
                      [after](qsizetype lines) { return lines >= after && lines < after + 30; }),
          qPrintable(QStringLiteral("no frame after entry %1").arg(after)));
    }
    QVERIFY(form_->MemoList->textCursor().atEnd());
    VerifyIdle();
  }

  // A close asked for during a run that then ends by an exception is done
  // after the error box; it does not stay pending and close the window at
  // the end of the next run.
  void closeDuringRunEndedByAnException() {
    WatchedForm* form = Watched();
    form->fail_at = 3;
    UseArchive(pbx::test::MakeArchive(NumberedEntries(5)), dir_->path());
    WhenListed(2, [form] { form->windowHandle()->close(); });
    std::vector<BoxSeen> boxes;
    bool visible_under_box = false;
    {
      auto record = pbx::test::RecordAndDismissBoxes(&boxes);
      pbx::test::ModalDriver driver([&](QWidget* modal) {
        visible_under_box = form->isVisible();
        record(modal);
      });
      ClickThroughWindow(form->BtnAct);
      QTRY_VERIFY(!form->isVisible());
    }
    const BoxSeen error_box{QCoreApplication::applicationName(),
                            QStringLiteral("status line failed"), QMessageBox::Critical};
    QVERIFY2(boxes == std::vector<BoxSeen>{error_box}, qPrintable(pbx::test::Describe(boxes)));
    QVERIFY(visible_under_box);
    VerifyIdle();
    // Shown again, the window stays open through a complete run.
    form->fail_at = 0;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(Run().empty());
    QCOMPARE(Status(), QStringLiteral(" 005 / 005"));
    QTest::qWait(100);
    QVERIFY(form->isVisible());
  }
};

PBX_APP_TEST_MAIN(RunTest)
#include "tst_run.moc"
