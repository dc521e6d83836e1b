// Private to src/ui: what every control class keeps, shared by the classes of controls.cpp and by
// the two kinds that have files of their own, the edit box (edit_boxes.cpp) and the list
// (list_box.cpp).
#pragma once
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "ui/widgets.h"

namespace ui::detail {

// What every kind keeps: its row of the layout, its place, its state and its widget (none for the
// frame and the timers).
template <class Interface>
class ControlImpl : public Interface {
 public:
  ControlImpl(WindowImpl& window, const ControlSpec& spec)
      : window_(window),
        spec_(spec),
        left_(spec.left),
        top_(spec.top),
        width_(spec.width),
        height_(spec.height),
        visible_(!(spec.flags & kHidden)),
        enabled_(!(spec.flags & kDisabled)) {}

  const char* name() const override { return spec_.name(); }
  Kind kind() const override { return spec_.kind(); }
  QWidget* widget() const override { return w_.data(); }

  bool visible() const override { return visible_; }
  void set_visible(bool on) override {
    visible_ = on;
    if (w_) w_->setVisible(on);
  }
  bool enabled() const override { return enabled_; }
  void set_enabled(bool on) override {
    enabled_ = on;
    if (w_) w_->setEnabled(on);
  }

  int left() const override { return left_; }
  int top() const override { return top_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void set_left(int left) override {
    left_ = left;
    apply_geometry();
  }
  void set_width(int width) override {
    width_ = width;
    apply_geometry();
  }

 protected:
  // Takes the widget made for this control: its name, font and colour.
  void attach(QWidget* w) {
    w_ = w;
    w->setObjectName(QString::fromUtf8(spec_.name()));
    w->setFont(control_font(spec_));
    if (spec_.color != kDefaultColor) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::WindowText, QColor(spec_.color));
      pal.setColor(QPalette::Text, QColor(spec_.color));
      pal.setColor(QPalette::ButtonText, QColor(spec_.color));
      w->setPalette(pal);
    }
  }
  // The layout's enabled and visible state, once the widget shows its content.
  void show_state() {
    w_->setEnabled(enabled_);
    w_->setVisible(visible_);
    if (!visible_) w_->hide();
  }
  void apply_geometry() {
    if (w_) w_->setGeometry(left_, top_, width_, height_);
  }

  WindowImpl& window_;
  ControlSpec spec_;
  QPointer<QWidget> w_;

 private:
  std::atomic<int> left_, top_, width_, height_;
  bool visible_;
  bool enabled_;
};

std::unique_ptr<Control> make_edit_box(WindowImpl& window, const ControlSpec& spec,
                                       QWidget* parent);
std::unique_ptr<Control> make_list_box(WindowImpl& window, const ControlSpec& spec,
                                       QWidget* parent);

}  // namespace ui::detail
