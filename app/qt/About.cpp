/*
 * Builds the about box: a fixed-size dialog with a sunken panel that holds the title, picture,
 * version, credit, licence and read-more labels, and an OK button below it that accepts the
 * dialog. Each label is made by MakeLabel at its layout place and sized to its text. ShowModal
 * centres the box on its screen only on the first showing and afterwards leaves it where it was. A
 * plain Esc is swallowed, so it never rejects the box.
 */
#include "app/qt/About.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/qt/Fonts.h"
#include "app/qt/Pictures.h"
#include "app/shared/Layout.h"
#include "app/shared/Texts.h"

namespace pbx::app {

TAboutBox* AboutBox = nullptr;

namespace {

void SetGeometry(QWidget* widget, layout::Box box) {
  widget->setGeometry(box.left, box.top, box.width, box.height);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QString::fromUtf8(kAboutCaption));
  setFont(DesignFont(layout::kFontHeight));
  setFixedSize(layout::kAboutClientWidth, layout::kAboutClientHeight);
  setSizeGripEnabled(false);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  SetGeometry(Panel1, layout::kAboutPanel);
  // Lowered outside, raised inside: Qt draws that as a sunken box.
  Panel1->setFrameShape(QFrame::Box);
  Panel1->setFrameShadow(QFrame::Sunken);

  Label1 = MakeLabel("Label1", kToolTitle, layout::kTitleLabel, true);
  ImageAbout = new QLabel(Panel1);
  ImageAbout->setObjectName(QStringLiteral("ImageAbout"));
  SetGeometry(ImageAbout, layout::kImageAbout);
  ImageAbout->setPixmap(HeartPicture());
  Label2 = MakeLabel("Label2", kVersionLabel, layout::kVersionLabel, true);
  Label3 = MakeLabel("Label3", kCredit, layout::kCreditLabel, true);
  // The only label made with black false: it keeps the palette's own text colour, while the others
  // are forced black.
  Label5 = MakeLabel("Label5", kLicenceText, layout::kLicenceLabel, false);
  Label4 = MakeLabel("Label4", kReadMoreText, layout::kReadMoreLabel, true);

  OKButton = new QPushButton(QString::fromUtf8(kOkButtonText), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  SetGeometry(OKButton, layout::kOkButton);
  OKButton->setDefault(true);
  // accept() ends exec() with QDialog::Accepted, which ShowModal returns.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  OKButton->setFocus();
}

// Only the place's left, top and font height are used: the label's size comes from adjustSize once
// its font and text are set.
QLabel* TAboutBox::MakeLabel(const char* name, const char* text, layout::LabelPlace place,
                             bool black) {
  auto* label = new QLabel(QString::fromUtf8(text), Panel1);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(DesignFont(place.font_height));
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  if (black) palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  label->setAutoFillBackground(true);  // opaque on the panel's colour
  label->move(place.left, place.top);
  label->adjustSize();
  return label;
}

int TAboutBox::ShowModal() {
  if (!placed_) {
    // The parent's screen when there is a parent, otherwise the primary one.
    const QRect screen =
        (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
            ->availableGeometry();
    // Creating the window first tells Qt the frame's size where the window
    // system reports it, so that the box is centred frame included.
    winId();
    const QRect frame = frameGeometry();
    // Example: an available area of 1920 x 1080 centred at (960, 540) and a 400 x 300 frame put
    // the frame's corner at (760, 390).
    move(screen.center() - QPoint(frame.width() / 2, frame.height() / 2));
    placed_ = true;
  }
  // Set again on each showing, so Enter presses OK however the focus was left.
  OKButton->setFocus();
  return exec();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  // Esc with any modifier still goes on to QDialog's own handling.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace pbx::app
