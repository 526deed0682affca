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
// The frames that only show the run's progress. Each costs as much as
// writing dozens of small files (the list takes its new lines and lays out
// the last ones, the window is painted), and a count that moves 10 times a
// second reads as well as one that moves 60 times.
constexpr int kProgressFrameMs = 100;
}  // namespace

TRepaintPacer::TRepaintPacer(QWidget* window) : window_(window) {
  due_.setSingleShot(true);
  due_.setTimerType(Qt::PreciseTimer);
  connect(&due_, &QTimer::timeout, this, &TRepaintPacer::Flush);
}

int TRepaintPacer::FrameMs() const {
  const QScreen* screen = window_->screen();
  double rate = screen ? screen->refreshRate() : 0.0;
  if (!(rate > 0.0) || rate > kMaxFramesPerSecond) rate = kMaxFramesPerSecond;
  return static_cast<int>(std::ceil(1000.0 / rate));
}

int TRepaintPacer::ProgressFrameMs() const { return std::max(FrameMs(), kProgressFrameMs); }

void TRepaintPacer::Engage() {
  if (engaged_) return;
  engaged_ = true;
  since_repaint_.start();
  // The application's filter sees every event before its receiver does:
  // the window's repaint requests, and what the user does to any window.
  QCoreApplication::instance()->installEventFilter(this);
}

void TRepaintPacer::Disengage() {
  if (engaged_) QCoreApplication::instance()->removeEventFilter(this);
  engaged_ = false;
  Flush();
}

void TRepaintPacer::Flush() {
  due_.stop();
  // Also when no request is held yet: Qt's request for the latest changes
  // may still wait among the posted events.
  Repaint();
}

void TRepaintPacer::Repaint() {
  CatchUp();
  // Qt sent this request once and waits for it to be handled before it asks
  // again: handing it over now paints everything changed since.
  repainting_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  repainting_ = false;
  input_since_repaint_ = false;
  since_repaint_.start();
}

void TRepaintPacer::CatchUp() {
  if (catch_up_) catch_up_();
}

bool TRepaintPacer::eventFilter(QObject* watched, QEvent* event) {
  if (!engaged_ || repainting_) return false;
  if (watched != window_ || event->type() != QEvent::UpdateRequest) {
    // Only what comes from the window system: the program's own events
    // (timers, queued calls, the list's own bookkeeping after it caught
    // up) would have it catch up once per entry.
    if (event->spontaneous()) {
      CatchUp();
      // What the user does shows at the screen's pace: a frame already
      // waiting at the run's slower pace comes sooner.
      if (!input_since_repaint_) {
        input_since_repaint_ = true;
        if (due_.isActive()) ArmFrame();
      }
    }
    return false;
  }
  // Every request is held, even when a frame is due at once, so that each
  // repaint passes through Repaint().
  FrameWanted();
  return true;
}

void TRepaintPacer::FrameWanted() {
  if (!engaged_ || due_.isActive()) return;
  ArmFrame();
}

void TRepaintPacer::ArmFrame() {
  const int frame_ms = input_since_repaint_ ? FrameMs() : ProgressFrameMs();
  due_.start(static_cast<int>(std::max<qint64>(0, frame_ms - since_repaint_.elapsed())));
}

}  // namespace pbx::app
