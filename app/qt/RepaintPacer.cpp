#include "app/qt/RepaintPacer.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace pbx::app {

namespace {
// Faster screens gain nothing here: the list and the status line are read,
// not watched frame by frame.
constexpr double kMaxFramesPerSecond = 60.0;
}  // namespace

TRepaintPacer::TRepaintPacer(QWidget* window) : window_(window) {
  due_.setSingleShot(true);
  due_.setTimerType(Qt::PreciseTimer);
  connect(&due_, &QTimer::timeout, this, &TRepaintPacer::Flush);
  window_->installEventFilter(this);
}

int TRepaintPacer::FrameMs() const {
  const QScreen* screen = window_->screen();
  double rate = screen ? screen->refreshRate() : 0.0;
  if (!(rate > 0.0) || rate > kMaxFramesPerSecond) rate = kMaxFramesPerSecond;
  return static_cast<int>(std::ceil(1000.0 / rate));
}

void TRepaintPacer::Engage() {
  engaged_ = true;
  since_repaint_.start();
}

void TRepaintPacer::Disengage() {
  engaged_ = false;
  Flush();
}

void TRepaintPacer::Flush() {
  due_.stop();
  // Also when no request is held yet: Qt's request for the latest changes
  // may still wait among the posted events.
  held_ = false;
  Repaint();
}

void TRepaintPacer::Repaint() {
  // Qt sent this request once and waits for it to be handled before it asks
  // again: handing it over now paints everything changed since.
  repainting_ = true;
  if (before_repaint_) before_repaint_();
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  repainting_ = false;
  since_repaint_.start();
}

bool TRepaintPacer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::UpdateRequest || repainting_) return false;
  if (!engaged_) return false;
  // Every request is held, even when a frame is due at once, so that each
  // repaint passes through Repaint().
  held_ = true;
  if (!due_.isActive())
    due_.start(static_cast<int>(std::max<qint64>(0, FrameMs() - since_repaint_.elapsed())));
  return true;
}

}  // namespace pbx::app
