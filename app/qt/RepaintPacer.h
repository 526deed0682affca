// Keeps a window's repaints to the screen's pace while it is engaged.
//
// Qt repaints a window after every change to it: during an extraction run,
// which changes the list and the status line once per entry and services the
// window right after, that is one full repaint per entry, which costs far
// more than writing a small file. While the pacer is engaged it lets one
// repaint through per frame of the screen (60 a second at most) and holds
// the others back; the widgets themselves change at once, only their pixels
// wait. A held repaint goes out when its frame is due (the next time events
// are processed after that), or at once on Flush() or Disengage().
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

  // Called right before each repaint that the pacer lets out, for changes
  // that only matter on the screen and so are made once per frame.
  void SetBeforeRepaint(std::function<void()> fn) { before_repaint_ = std::move(fn); }

  bool Engaged() const { return engaged_; }
  // The shortest time between two repaints while engaged.
  int FrameMs() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Repaint();

  QWidget* window_;
  std::function<void()> before_repaint_;
  bool engaged_ = false;
  bool held_ = false;
  bool repainting_ = false;
  QElapsedTimer since_repaint_;
  QTimer due_;
};

}  // namespace pbx::app
