// The seven show/hide animations. They work with window masks and movement rather than opacity, so
// they stay smooth on an X server without a compositor. The call blocks in a local event loop until
// the animation has finished; input to the window is dropped meanwhile (the runtime's filter).
#include <QEventLoop>
#include <QPolygon>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/widgets.h"

namespace ui::detail {

namespace {

std::function<void(Window&, double)>& observer() {
  static std::function<void(Window&, double)> o;
  return o;
}

std::function<void(WindowId, int, int)>& start_observer() {
  static std::function<void(WindowId, int, int)> o;
  return o;
}

}  // namespace

EffectFrame effect_frame(int number, double visible, QSize size) {
  const int w = size.width(), h = size.height();
  const double f = std::clamp(visible, 0.0, 1.0);
  EffectFrame frame;
  auto part = [](int whole, double share) { return static_cast<int>(std::lround(whole * share)); };
  switch (number) {
    case 1:  // wipe from the left
      frame.mask = QRegion(0, 0, part(w, f), h);
      break;
    case 2:  // wipe from the top
      frame.mask = QRegion(0, 0, w, part(h, f));
      break;
    case 3: {  // iris: an ellipse opening from the centre until it covers the corners
      const double rx = w * 0.7072 * f, ry = h * 0.7072 * f;
      frame.mask = QRegion(QRect(static_cast<int>(w / 2.0 - rx), static_cast<int>(h / 2.0 - ry),
                                 static_cast<int>(2 * rx), static_cast<int>(2 * ry)),
                           QRegion::Ellipse);
      break;
    }
    case 4: {  // a box growing from the centre
      const int bw = part(w, f), bh = part(h, f);
      frame.mask = QRegion((w - bw) / 2, (h - bh) / 2, bw, bh);
      break;
    }
    case 5: {  // venetian blinds: bands opening downwards together
      constexpr int kBand = 24;
      for (int y = 0; y < h; y += kBand) frame.mask += QRegion(0, y, w, part(kBand, f));
      break;
    }
    case 6: {  // diagonal sweep from the top-left corner
      const int d = part(w + h, f);
      frame.mask = QRegion(QPolygon({QPoint(0, 0), QPoint(d, 0), QPoint(0, d)}));
      break;
    }
    default: {  // 7: the window slides down into place, unrolling from its bottom edge
      const int shown = part(h, f);
      frame.mask = QRegion(0, h - shown, w, shown);
      frame.offset = QPoint(0, -(h - shown) / 3);
      break;
    }
  }
  // An empty mask would mean "no mask" to Qt, i.e. the whole window: keep one pixel instead.
  if (frame.mask.isEmpty()) frame.mask = QRegion(0, 0, 1, 1);
  return frame;
}

void run_effect(WindowImpl& window, int number, int mode) {
  if (start_observer()) start_observer()(window.id(), number, mode);
  QPointer<QWidget> w = window.widget();  // a handler run meanwhile may destroy the window
  window.decide_visibility();
  if (!w || (mode != 1 && mode != 2)) return;
  number = std::clamp(std::abs(number), 1, 7);
  const bool appear = mode == 1;
  if (!appear && !w->isVisible()) return;  // nothing to take away
  const QPoint place = w->pos();
  const QSize size = w->size();

  auto apply = [&](double progress) {
    if (!window.exists() || !w) return;
    const double shown = appear ? progress : 1.0 - progress;
    EffectFrame frame = effect_frame(number, shown, size);
    w->setMask(frame.mask);
    w->move(place + frame.offset);
    if (observer()) observer()(window, shown);
  };

  window.set_in_effect(true);
  apply(0.0);
  if (appear) window.show();

  // An effect shorter than one frame at 60 Hz could not show a single step: it ends at once rather
  // than waiting for the animation timer's first tick.
  constexpr int kFrameMs = 16;
  if (effect_duration() >= kFrameMs) {
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(effect_duration());
    animation.setEasingCurve(QEasingCurve::InOutQuad);
    QEventLoop loop;
    QObject::connect(&animation, &QVariantAnimation::valueChanged, &animation,
                     [&](const QVariant& v) { apply(v.toDouble()); });
    QObject::connect(&animation, &QVariantAnimation::finished, &loop, &QEventLoop::quit);
    animation.start();
    if (animation.state() == QAbstractAnimation::Running) loop.exec();
  } else {
    apply(1.0);
  }

  // The window ends at its own place, unmasked: shown after appearing, hidden after disappearing.
  window.set_in_effect(false);
  if (!window.exists() || !w) return;
  if (!appear) w->hide();
  w->clearMask();
  w->move(place);
  if (appear) w->update();
}

}  // namespace ui::detail

namespace ui {

void set_effect_observer(std::function<void(Window&, double shown)> o) {
  detail::observer() = std::move(o);
}

void set_effect_start_observer(std::function<void(WindowId, int number, int mode)> o) {
  detail::start_observer() = std::move(o);
}

}  // namespace ui
