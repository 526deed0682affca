// Keeps a window's repaints to the screen's pace while it is engaged.
//
// Qt repaints a window after every change to it: during an extraction run,
// which changes the list and the status line once per entry and services the
// window right after, that is one full repaint per entry, which costs far
// more than writing a small file. While the pacer is engaged it holds
// repaints back and lets them out together: at the screen's pace (60 a
// second at most) once the window system has brought anything (the user
// typing or clicking, a resize, an exposure), so that the user's own doings
// show as fast as without a run, and otherwise, for the run's own progress,
// 10 times a second, which is plenty for a list and a count that are read,
// not watched, and spares the run most of the repaints' cost. The widgets
// themselves change at once, only their pixels wait. A held repaint goes
// out when its frame is due (the next time events are processed after
// that), or at once on Flush() or Disengage().
//
// A window may also hold back changes of its own during a run (the list's
// new lines, say) and make them in one go: while engaged, the pacer calls it
// to catch up before each frame and before every event from the window
// system (input, exposure, focus, a close), so that neither the screen nor
// anything the user does meets the window behind.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace pbx::app {

class TRepaintPacer : public QObject {
 public:
  explicit TRepaintPacer(QWidget* window);

  void Engage();
  // Stops pacing; what has changed is repainted before this returns.
  void Disengage();
  // Repaints what has changed now, so that the screen shows the window as
  // it is.
  void Flush();

  // What the window holds back: called before each repaint that the pacer
  // lets out and, while engaged, before every event from the window system.
  void SetCatchUp(std::function<void()> fn) { catch_up_ = std::move(fn); }
  // Says that the window holds back a change, which no repaint request of
  // Qt's announces: the next frame comes for it. Cheap when one is coming.
  void FrameWanted();

  bool Engaged() const { return engaged_; }
  // The shortest time between two repaints while engaged: one frame of the
  // screen.
  int FrameMs() const;
  // The time between two repaints while engaged that only show the
  // window's own changes, with nothing from the window system since the
  // last one.
  int ProgressFrameMs() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Repaint();
  void CatchUp();
  // Arms the frame's timer for the time left until the frame is due.
  void ArmFrame();

  QWidget* window_;
  std::function<void()> catch_up_;
  bool engaged_ = false;
  bool repainting_ = false;
  // The window system brought something since the last repaint.
  bool input_since_repaint_ = false;
  QElapsedTimer since_repaint_;
  QTimer due_;
};

}  // namespace pbx::app
