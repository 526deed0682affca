// The application object's error display for exceptions from handlers, and
// start-up: the windows, the event loop and the error box when a window
// cannot be built.
#include <memory>
#include <stdexcept>

#include <QPushButton>
#include <QTest>

#include "app/qt/About.h"
#include "app/qt/Application.h"
#include "app/shared/Startup.h"
#include "app/qt/UnitMain.h"
#include "tests/app/qt/test_main.h"
#include "tests/app/qt/test_support.h"

using pbx::test::BoxSeen;

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  // A handler that throws shows the message in a stop box captioned with
  // the application title (here the test's executable name); EAbort shows
  // nothing. Either way the program goes on taking clicks.
  void exceptionInAHandler_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("box");
    QTest::newRow("runtime_error") << "runtime"
                                   << "boom" << true;
    QTest::newRow("Japanese message") << "logic" << QString::fromUtf8("壊れました") << true;
    QTest::newRow("EAbort") << "abort"
                            << "" << false;
  }

  void exceptionInAHandler() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, box);
    QPushButton button(QStringLiteral("throw"));
    button.resize(100, 30);
    int entered = 0;
    const QByteArray what = message.toUtf8();
    connect(&button, &QPushButton::clicked, this, [&] {
      ++entered;
      if (kind == "runtime") throw std::runtime_error(what.toStdString());
      if (kind == "logic") throw std::logic_error(what.toStdString());
      throw pbx::app::EAbort();
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    std::vector<BoxSeen> boxes;
    pbx::test::ModalDriver driver(pbx::test::RecordAndDismissBoxes(&boxes));
    pbx::test::ClickThroughWindow(&button);
    pbx::test::ClickThroughWindow(&button);
    QCOMPARE(entered, 2);
    std::vector<BoxSeen> expected;
    if (box) {
      const BoxSeen error{QCoreApplication::applicationName(), message, QMessageBox::Critical};
      expected = {error, error};
    }
    QVERIFY2(boxes == expected, qPrintable(pbx::test::Describe(boxes)));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_application"));
  }
  // A window that cannot be built: start-up shows the error in the stop box
  // captioned with the application title, shows no window, and returns 0.
  // With both windows built it shows the main window and runs until that
  // is closed. Either way the windows are gone afterwards.
  void startUp_data() {
    QTest::addColumn<QString>("failing");  // the window whose building fails
    QTest::newRow("main window fails") << "main window";
    QTest::newRow("about box fails") << "about box";
    QTest::newRow("both built") << "";
  }

  void startUp() {
    QFETCH(QString, failing);
    using pbx::app::TAboutBox;
    using pbx::app::TFormMain;
    pbx::app::WindowMakers makers;
    if (failing == "main window")
      makers.main_window = []() -> std::unique_ptr<TFormMain> {
        throw std::runtime_error("no main window");
      };
    if (failing == "about box")
      makers.about_box = []() -> std::unique_ptr<TAboutBox> {
        throw std::runtime_error("no about box");
      };
    // Closing the main window ends the loop, as in the program.
    qApp->setQuitOnLastWindowClosed(true);
    QStringList shown_under_box;
    bool main_window_shown = false;
    bool about_box_registered = false;
    std::vector<BoxSeen> boxes;
    auto record = pbx::test::RecordAndDismissBoxes(&boxes);
    pbx::test::ModalDriver driver([&](QWidget* modal) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != modal && w->isVisible()) shown_under_box << w->objectName();
      record(modal);
    });
    pbx::test::Later([&] {
      main_window_shown = pbx::app::FormMain && pbx::app::FormMain->isVisible();
      about_box_registered = pbx::app::AboutBox != nullptr;
      if (pbx::app::FormMain) pbx::app::FormMain->close();
    });
    const int exit_code = pbx::app::RunProgram(makers);
    qApp->setQuitOnLastWindowClosed(false);
    QCOMPARE(exit_code, 0);
    std::vector<BoxSeen> expected;
    if (!failing.isEmpty())
      expected = {{QCoreApplication::applicationName(), "no " + failing, QMessageBox::Critical}};
    QVERIFY2(boxes == expected, qPrintable(pbx::test::Describe(boxes)));
    QCOMPARE(shown_under_box, QStringList{});
    QCOMPARE(main_window_shown, failing.isEmpty());
    QCOMPARE(about_box_registered, failing.isEmpty());
    QVERIFY(!pbx::app::FormMain);
    QVERIFY(!pbx::app::AboutBox);
    for (QWidget* w : QApplication::topLevelWidgets())
      QVERIFY2(!dynamic_cast<TFormMain*>(w) && !dynamic_cast<TAboutBox*>(w),
               qPrintable(w->objectName()));
  }
};

PBX_APP_TEST_MAIN(ApplicationTest)
#include "tst_application.moc"
