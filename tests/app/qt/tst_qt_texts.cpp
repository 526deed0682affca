// Qt's own texts follow the desktop's language: the open-file dialog's
// labels and buttons come from Qt's translations (Japanese under a
// Japanese locale, English under an English one), while the program's own
// texts stay as they are. CTest runs this once per language and names the
// one it set in PBX_TEST_LANGUAGE ("ja" or "en").
#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/qt/UnitMain.h"
#include "app/shared/Texts.h"
#include "tests/app/qt/test_main.h"
#include "tests/app/qt/test_support.h"

using pbx::app::TFormMain;

namespace {

// The dialog's labels and buttons, in the order of the names below.
struct DialogTexts {
  QStringList labels;
  QStringList buttons;
  QStringList file_types;  // the program's own choices
};

DialogTexts Read(QFileDialog* dialog) {
  DialogTexts texts;
  for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
    texts.labels << dialog->findChild<QLabel*>(QLatin1String(name))->text();
  const auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  for (QAbstractButton* button : box->buttons()) texts.buttons << button->text();
  texts.buttons.sort();
  const auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  for (int i = 0; i < combo->count(); ++i) texts.file_types << combo->itemText(i);
  return texts;
}

}  // namespace

class QtTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void openDialogSpeaksTheLocalesLanguage() {
    const QByteArray language = qgetenv("PBX_TEST_LANGUAGE");
    QVERIFY2(language == "ja" || language == "en", "PBX_TEST_LANGUAGE is ja or en");
    TFormMain form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogTexts seen;
    pbx::test::ModalDriver driver([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        seen = Read(dialog);
        dialog->reject();
      }
    });
    pbx::test::ClickThroughWindow(form.BitBtnFileOpen);
    if (language == "ja") {
      QCOMPARE(seen.labels, (QStringList{"アドレス:", "ファイル名(&N):", "ファイルの種類:"}));
      QCOMPARE(seen.buttons, (QStringList{"キャンセル", "開く(&O)"}));
    } else {
      QCOMPARE(seen.labels, (QStringList{"Look in:", "File &name:", "Files of type:"}));
      QCOMPARE(seen.buttons, (QStringList{"&Open", "Cancel"}));
    }
    // The program's own texts are not Qt's to translate.
    QCOMPARE(seen.file_types, (QStringList{"PBX files (*.pbx)", "*.*"}));
    QCOMPARE(form.windowTitle(), QString::fromStdString(pbx::app::MainCaption()));
    QCOMPARE(form.Label1->text(), QString::fromUtf8(pbx::app::kOutDirLabelText));
  }
};

PBX_APP_TEST_MAIN(QtTextsTest)
#include "tst_qt_texts.moc"
