#include "app/qt/UnitMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "app/qt/About.h"
#include "app/qt/Fonts.h"
#include "app/qt/Pictures.h"
#include "app/shared/Layout.h"
#include "app/shared/Texts.h"
#include "archive/extract/paths.h"

namespace pbx::app {

TFormMain* FormMain = nullptr;

namespace {

QString U8(const std::string& s) { return QString::fromUtf8(s.data(), s.size()); }
std::string ToU8(const QString& s) { return s.toUtf8().toStdString(); }

enum class Bevel { kNone, kLowered };

QFrame* MakePanel(QWidget* parent, const char* name, Bevel bevel) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  if (bevel == Bevel::kLowered) {
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
  }
  return panel;
}

template <typename W>
W* Make(QWidget* parent, const char* name, layout::Box box) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(box.left, box.top, box.width, box.height);
  return widget;
}

// A push button that Enter presses while it has the focus, as on Windows.
// Outside a QDialog this makes no button the window's default.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, layout::Box box) {
  auto* button = Make<QPushButton>(parent, name, box);
  button->setText(QString::fromUtf8(text));
  button->setAutoDefault(true);
  return button;
}

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(U8(MainCaption()));
  setFont(DesignFont(layout::kFontHeight));
  BuildTopBar();
  BuildList();
  BuildBottomBar();
  BuildStatusBar();
  // Top bar, list, bottom bar and status line stacked: only the list
  // changes height when the window is resized.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel2);
  layout->addWidget(Panel1, 1);
  layout->addWidget(Panel5);
  layout->addWidget(StatusBar);
  resize(layout::kMainClientWidth,
         layout::kMainClientHeight);  // the client area; the frame is the window system's
  SetTabOrder();
  ConnectHandlers();
  pacer_.SetCatchUp([this] { CatchUp(); });
  EditInput->setFocus();
}

void TFormMain::BuildTopBar() {
  Panel2 = MakePanel(this, "Panel2", Bevel::kLowered);
  Panel2->setFixedHeight(layout::kTopBarHeight);
  EditInput = Make<QLineEdit>(Panel2, "EditInput", layout::kEditInput);
  BitBtnFileOpen = MakeButton(Panel2, "BitBtnFileOpen", "", layout::kBitBtnFileOpen);
  BitBtnFileOpen->setIcon(FolderPicture());
  BitBtnFileOpen->setIconSize(QSize(layout::kFolderPictureSize, layout::kFolderPictureSize));
  btnAbout = MakeButton(Panel2, "btnAbout", kAboutButtonText, layout::kBtnAbout);
}

void TFormMain::BuildList() {
  Panel1 = MakePanel(this, "Panel1", Bevel::kNone);
  Panel3 = MakePanel(Panel1, "Panel3", Bevel::kLowered);
  Panel3->setFixedWidth(layout::kListMarginWidth);
  Panel4 = MakePanel(Panel1, "Panel4", Bevel::kLowered);
  Panel4->setFixedWidth(layout::kListMarginWidth);
  MemoList = new QPlainTextEdit(Panel1);
  MemoList->setObjectName(QStringLiteral("MemoList"));
  MemoList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoList->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoList->setTabChangesFocus(true);
  // The list alone gives way when the window shrinks, down to nothing.
  MemoList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(Panel3);
  row->addWidget(MemoList, 1);
  row->addWidget(Panel4);
}

void TFormMain::BuildBottomBar() {
  Panel5 = MakePanel(this, "Panel5", Bevel::kLowered);
  Panel5->setFixedHeight(layout::kBottomBarHeight);
  EditOutDir = Make<QLineEdit>(Panel5, "EditOutDir", layout::kEditOutDir);
  Label1 = Make<QLabel>(Panel5, "Label1", layout::kLabel1);
  Label1->setText(QString::fromUtf8(kOutDirLabelText));
  Label1->adjustSize();
  BtnAct = MakeButton(Panel5, "BtnAct", kCaptionIdle, layout::kBtnAct);
}

void TFormMain::BuildStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(layout::kStatusBarHeight);
  StatusBar->setSizeGripEnabled(true);
  // The status line keeps the system's font, not the window's.
  QFont system_font = QApplication::font(StatusBar);
  system_font.setResolveMask(QFont::AllPropertiesResolved);
  StatusBar->setFont(system_font);
}

void TFormMain::SetTabOrder() {
  QWidget* order[] = {EditInput, BitBtnFileOpen, btnAbout, EditOutDir, BtnAct, MemoList};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TFormMain::ConnectHandlers() {
  connect(BitBtnFileOpen, &QPushButton::clicked, this, &TFormMain::BitBtnFileOpenClick);
  connect(BtnAct, &QPushButton::clicked, this, &TFormMain::BtnActClick);
  connect(btnAbout, &QPushButton::clicked, this, &TFormMain::btnAboutClick);
}

void TFormMain::BitBtnFileOpenClick() {
  if (!OpenDialog.Execute(this)) return;
  EditInput->setText(OpenDialog.FileName);
  EditOutDir->setText(U8(DefaultOutputDir(ToU8(OpenDialog.FileName))));
}

void TFormMain::BtnActClick() {
  RunOutcome outcome;
  try {
    outcome = run_.BtnActClick();
  } catch (...) {
    // The run ended by an exception, which the application shows once it
    // leaves this handler. A close asked for during the run is still the
    // user's wish: it is carried out after that box, and it must not stay
    // pending for the next run to carry out.
    if (close_requested_) {
      close_requested_ = false;
      CloseWhenNoBoxIsUp();
    }
    throw;
  }
  // A click that only asked a run to stop returns inside that run; the
  // click that ran it carries out a close asked for meanwhile.
  if (outcome != RunOutcome::kStopRequested && close_requested_) {
    close_requested_ = false;
    close();
  }
}

void TFormMain::CloseWhenNoBoxIsUp() {
  QTimer::singleShot(0, this, [this] {
    if (QApplication::activeModalWidget()) {
      // Checked again a little later: the box has its own event loop.
      QTimer::singleShot(50, this, [this] { CloseWhenNoBoxIsUp(); });
      return;
    }
    close();
  });
}

void TFormMain::btnAboutClick() { AboutBox->ShowModal(); }

void TFormMain::closeEvent(QCloseEvent* event) {
  if (Running()) {
    close_requested_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

std::string TFormMain::InputPathText() { return ToU8(EditInput->text()); }

std::string TFormMain::OutputDirText() {
  const QString text = EditOutDir->text();
  // The field hands out its own text, shared, until it is edited.
  if (!text.isSharedWith(out_dir_text_) && text != out_dir_text_) {
    out_dir_utf8_ = ToU8(text);
    out_dir_text_ = text;
  }
  return out_dir_utf8_;
}

void TFormMain::ClearList() {
  pending_lines_.clear();
  MemoList->clear();  // which empties the list's undo history too
  // As with a Windows edit control, the lines a run adds cannot be undone
  // one by one (thousands of steps); keeping them would cost the run as much
  // again. Undo comes back when the run ends.
  if (Running()) MemoList->setUndoRedoEnabled(false);
}

void TFormMain::AppendListLine(const std::string& line) {
  // One edit of the list per line would cost more than writing a small
  // file. During a run the lines wait here and go in together whenever
  // anyone could see the list: before each frame, before the window system's
  // events (the user's input) are handled, before a box and at the run's
  // end (CatchUp).
  pending_lines_ << U8(line);
  HeldBack();
}

void TFormMain::SetProgressText(const std::string& text) {
  // Like the list's lines, the text waits during a run.
  pending_status_ = text;
  HeldBack();
}

void TFormMain::HeldBack() {
  if (pacer_.Engaged())
    pacer_.FrameWanted();
  else
    CatchUp();
}

void TFormMain::CatchUp() {
  if (!pending_lines_.isEmpty()) {
    const QString lines = pending_lines_.join(QLatin1Char('\n'));
    pending_lines_.clear();
    AddToList(lines);
  }
  if (pending_status_) {
    StatusBar->showMessage(U8(*pending_status_));
    pending_status_.reset();
  }
}

void TFormMain::AddToList(const QString& lines) {
  QTextCursor end(MemoList->document());
  end.movePosition(QTextCursor::End);
  // An empty list is one empty block, which takes the first line; the
  // newline starts a block of the list's own formats.
  end.insertText(MemoList->document()->isEmpty() ? lines : QLatin1Char('\n') + lines);
  // Like a Windows edit control, the caret goes to the end of the last line
  // added and the list follows it.
  MemoList->setTextCursor(end);
  MemoList->ensureCursorVisible();
}

void TFormMain::SetActCaption(const std::string& caption) { BtnAct->setText(U8(caption)); }

void TFormMain::RunningChanged(bool running) {
  // The end of a run, however it ends, puts its last state on the screen.
  if (running) {
    pacer_.Engage();
  } else {
    if (!MemoList->isUndoRedoEnabled()) MemoList->setUndoRedoEnabled(true);
    CatchUp();
    pacer_.Disengage();
  }
}

void TFormMain::ProcessMessages() { QCoreApplication::processEvents(); }

void TFormMain::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  const bool exclamation = (style & kMbIconExclamation) == kMbIconExclamation;
  QMessageBox box(exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, U8(caption), U8(text),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  // Nothing of the run changes while the box is up: what the message is
  // about goes on the screen behind it, and meanwhile the window repaints
  // as it would without a run (when it loses the focus to the box, say).
  CatchUp();
  const bool paced = pacer_.Engaged();
  if (paced) pacer_.Disengage();
  box.exec();
  if (paced) pacer_.Engage();
}

}  // namespace pbx::app
