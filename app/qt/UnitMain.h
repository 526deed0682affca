// The main window: archive path, output directory, three buttons, the list
// of extracted names and the status line. It is the window the extraction
// run reports through.
#pragma once

#include <optional>
#include <string>

#include <QStringList>
#include <QWidget>

#include "app/qt/OpenDialog.h"
#include "app/qt/RepaintPacer.h"
#include "app/shared/ExtractionRun.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace pbx::app {

class TFormMain : public QWidget, public RunWindow {
 public:
  explicit TFormMain(QWidget* parent = nullptr);

  QFrame* Panel1;
  QPlainTextEdit* MemoList;
  QFrame* Panel2;
  QLineEdit* EditInput;
  TOpenDialog OpenDialog;
  QPushButton* btnAbout;
  QFrame* Panel3;
  QFrame* Panel4;
  QFrame* Panel5;
  QStatusBar* StatusBar;
  QLineEdit* EditOutDir;
  QPushButton* BtnAct;
  QPushButton* BitBtnFileOpen;
  QLabel* Label1;

  void BitBtnFileOpenClick();
  void BtnActClick();
  void btnAboutClick();

  // What the extraction run does with the window.
  std::string InputPathText() override;
  std::string OutputDirText() override;
  void ClearList() override;
  void AppendListLine(const std::string& line) override;
  void SetActCaption(const std::string& caption) override;
  void SetProgressText(const std::string& text) override;
  void RunningChanged(bool running) override;
  void ProcessMessages() override;
  void MessageBox(const std::string& text, const std::string& caption, unsigned style) override;

  // The run's two flags.
  bool Running() const { return run_.Running(); }
  bool StopRequested() const { return run_.StopRequested(); }

 protected:
  // Qt would hide the window and end the program in the middle of a run;
  // during a run the close is only remembered and done when the run returns.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildTopBar();
  void BuildList();
  void BuildBottomBar();
  void BuildStatusBar();
  void SetTabOrder();
  void ConnectHandlers();
  // Closes the window once no modal box of the program is open.
  void CloseWhenNoBoxIsUp();
  // What waits for the list and the status line: it goes in at once
  // outside a run, with the next frame during one.
  void HeldBack();
  // Puts what waits for the list and the status line into them.
  void CatchUp();
  void AddToList(const QString& lines);

  // During a run the window repaints at its pacer's pace, not per entry,
  // and catches up with the list and the status line when the pacer says.
  TRepaintPacer pacer_{this};
  ExtractionRun run_{*this, NativeDisk()};
  QStringList pending_lines_;                  // not yet in the list
  std::optional<std::string> pending_status_;  // not yet in the status line
  // The output folder's text as last read, and in UTF-8: read once per
  // entry during a run, and it seldom changes.
  QString out_dir_text_;
  std::string out_dir_utf8_;
  bool close_requested_ = false;
};

extern TFormMain* FormMain;

}  // namespace pbx::app
