// The multi-column list, and the rules that keep its repaints cheap. The catalogue appends up to
// 30,000 rows one at a time, each with a repaint and the pending events, so that the console stays
// usable while it loads; the online list fills 2,000 rows behind one repaint. Left to itself, Qt's
// table lays out its scroll area and repaints its scroll bars at every appended row and announces
// every cell. The rules, each explained beside the code that keeps it:
//   - a row appended below the visible rows is not repainted, nor are its cells announced: nothing
//     on screen changes but the scroll bar (ListImpl::append_row, set_cell);
//   - the scroll bar repaints only when it would look different, and once settled at its start
//     with its smallest handle it is not even asked how it looks (ListScrollBar);
//   - after rows appended at the end, the layout sets only the end of the vertical range
//     (ListTable::doItemsLayout);
//   - behind a deferred repaint the cells change without a signal each, and the rows written are
//     announced once, when the list repaints (CellItem, ListImpl::repaint).
// Whatever a rule skips must not show: UiRuntimeList.RowsAppendedOneByOneShowAsIfDrawnAfresh
// compares the list on screen with the list drawn afresh, and the accessibility test reads every
// cell. bench_catalogue (the load against a plain fill) and bench_online (the list's own work)
// print what the list costs.
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/control_impl.h"

namespace ui::detail {

namespace {

class ListImpl;

// Column titles drawn left-aligned, each inset by its own number of pixels.
class InsetHeader final : public QHeaderView {
 public:
  InsetHeader(QWidget* parent, const std::vector<int>& insets)
      : QHeaderView(Qt::Horizontal, parent), insets_(insets) {}

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logical) const override {
    p->save();
    p->fillRect(rect, QColor(0xf3f6f9));
    p->setPen(QColor(colors::kBorder));
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    p->drawLine(rect.topRight(), rect.bottomRight());
    int inset = logical >= 0 && logical < static_cast<int>(insets_.size()) ? insets_[logical] : 0;
    QString title = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    QRect text_rect = rect.adjusted(inset, 0, -2, 0);
    p->setPen(QColor(colors::kText));
    p->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(title, Qt::ElideRight, text_rect.width()));
    p->restore();
  }

 private:
  const std::vector<int>& insets_;
};

// A scroll bar that repaints only when it would look different. A list that grows below its
// visible rows changes the range at every row, yet the handle moves or shrinks only now and then:
// once it has reached its least length at the top, thousands of rows change nothing on screen.
// Qt's own scroll bar repaints at every change of its range, that is at every row the catalogue
// appends.
class ListScrollBar final : public QScrollBar {
 public:
  ListScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

 protected:
  void sliderChange(SliderChange change) override {
    // Settled: a range that only grew cannot change the look, so the style is not even asked;
    // asking it at each of the catalogue's rows was a cost of its own.
    if (change == SliderRangeChange && settled()) return;
    // A new range or page that leaves the handle as it was painted: nothing to repaint. A new
    // value always goes through (the handle moves with it), and so does anything before the first
    // paint, when there is no look to compare with.
    if (change != SliderValueChange && painted_) {
      const Look now = look();
      if (now == painted_look_) {
        settle(now);
        return;
      }
    }
    // Whatever Qt repaints may change the look: the scroll bar settles again from there.
    settled_ = false;
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* e) override {
    painted_look_ = look();
    painted_ = true;
    QScrollBar::paintEvent(e);
  }

 private:
  // What the style draws from the range: the handle's place and size, and which ends it touches.
  struct Look {
    QRect handle;
    bool at_start = false, at_end = false, no_range = false;
    bool operator==(const Look&) const = default;
  };
  Look look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        option.sliderPosition == option.minimum, option.sliderPosition == option.maximum,
        option.minimum == option.maximum};
  }
  bool painted_ = false;
  Look painted_look_;

  // At its start, with the handle at its smallest, a scroll bar whose range only grows looks the
  // same whatever the range: the style is not asked again while a long list is appended to.
  struct Settled {
    int minimum, maximum, page;
    QSize size;
  };
  bool settled() const {
    return settled_ && value() == minimum() && minimum() == at_.minimum &&
           maximum() >= at_.maximum && pageStep() == at_.page && size() == at_.size;
  }
  void settle(const Look& look) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int smallest = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &option, this);
    const int length = orientation() == Qt::Vertical ? look.handle.height() : look.handle.width();
    settled_ = look.at_start && !look.no_range && length <= smallest;
    at_ = {minimum(), maximum(), pageStep(), size()};
  }
  bool settled_ = false;
  Settled at_{};
};

class ListTable final : public QTableWidget {
 public:
  ListTable(QWidget* parent, ListImpl& owner) : QTableWidget(parent), owner_(owner) {
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new ListScrollBar(Qt::Horizontal, this));
  }
  using QTableWidget::updateGeometries;

  // Rows appended at the end repaint what they change themselves (see ListImpl::append_row); any
  // other change owes the list a full layout.
  void rows_appended() {
    if (since_layout_ == Changes::None) since_layout_ = Changes::Appends;
  }
  void rows_changed() { since_layout_ = Changes::Other; }

  // The layout that follows appended rows. Once the rows fill the view, all they change is the
  // end of the vertical range, by one a row: set only that. A full layout would also lay out the
  // scroll area again, which raises its two scroll bars in turn and so repaints them and all that
  // lies beneath them, at every row.
  void doItemsLayout() override {
    QScrollBar* rows = verticalScrollBar();
    const bool only_the_range = since_layout_ == Changes::Appends &&
                                verticalScrollMode() == ScrollPerItem &&
                                rows->minimum() < rows->maximum();
    since_layout_ = Changes::None;
    if (!only_the_range) {
      QTableWidget::doItemsLayout();
      return;
    }
    // The page is the rows that fit in the view, as the last full layout counted them; a longer
    // range leaves the scroll bar shown, so the scroll area has nothing to lay out.
    const QSignalBlocker quiet(rows);
    rows->setRange(0, rowCount() - rows->pageStep());
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  ListImpl& owner_;
  enum class Changes { None, Appends, Other } since_layout_ = Changes::None;
};

// A list cell: the exact bytes the program gave it and their decoded form for display, set
// without a change signal of its own, so that a list filled behind a deferred repaint pays no
// signal per cell (the list announces the filled rows once, when it repaints). Against cells that
// kept their bytes as item data and announced each change, this (with ASCII shown without iconv)
// took the online list's own work for 2,000 rows from 19 ms to 6 ms.
class CellItem final : public QTableWidgetItem {
 public:
  CellItem() : QTableWidgetItem(UserType) { setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled); }
  QVariant data(int role) const override {
    if (role == Qt::DisplayRole || role == Qt::EditRole) return shown_;
    return QTableWidgetItem::data(role);
  }
  QTableWidgetItem* clone() const override { return new CellItem(*this); }
  void set(const std::string& gbk) {
    bytes_ = gbk;
    shown_ = shown(gbk);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  QString shown_;
};

// Row selection: a click on a row (also the row already selected), a keyboard move and select_row
// raise the handler; rows added or removed by the program do not.
class ListImpl final : public ControlImpl<ListBox> {
 public:
  ListImpl(WindowImpl& window, const ControlSpec& spec, QWidget* parent)
      : ControlImpl(window, spec) {
    auto* t = new ListTable(parent, *this);
    table_ = t;
    t->setHorizontalHeader(new InsetHeader(t, insets_));
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    t->horizontalHeader()->setHighlightSections(false);
    t->horizontalHeader()->setFixedHeight(24);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(22);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setShowGrid(false);
    t->setWordWrap(false);
    t->setAlternatingRowColors(true);
    t->setTabKeyNavigation(false);
    t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QObject::connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, t, [this] {
      if (!quiet_ && current_row() != 0) raise_handler(spec_.handler);
    });
    attach(t);
    show_state();
  }

  void add_column(const std::string& title_gbk, int width, int title_inset) override {
    if (!table_) return;  // its window is gone
    table_->rows_changed();
    titles_.push_back(title_gbk);
    insets_.push_back(title_inset);
    int c = table_->columnCount();
    table_->insertColumn(c);
    table_->setHorizontalHeaderItem(c, new QTableWidgetItem(shown(title_gbk)));
    table_->setColumnWidth(c, width);
    for (int r = 0; r < table_->rowCount(); ++r) table_->setItem(r, c, make_item());
  }
  int column_count() const override { return static_cast<int>(titles_.size()); }
  int column_width(int column) const override {
    return table_ && column >= 1 && column <= column_count() ? table_->columnWidth(column - 1) : 0;
  }
  int column_inset(int column) const override {
    return column >= 1 && column <= column_count() ? insets_[column - 1] : 0;
  }

  int append_row(long long number, bool repaint_now) override {
    if (!table_) return 0;
    int r = table_->rowCount();
    const bool deferred = pending_ || !repaint_now;
    {
      Quiet q(*this);
      table_->insertRow(r);
      // Behind a deferred repaint the new cells are announced with the repaint, not one by one;
      // below the visible rows they change nothing on screen.
      const QSignalBlocker quiet_cells(deferred || below_visible_rows(r) ? table_->model()
                                                                         : nullptr);
      for (int c = 0; c < table_->columnCount(); ++c) table_->setItem(r, c, make_item());
    }
    if (deferred && (unannounced_ < 0 || r < unannounced_)) unannounced_ = r;
    numbers_.push_back(number);
    table_->rows_appended();
    if (repaint_now) {
      // A row below the visible rows changes nothing on screen but the scroll bar, which repaints
      // itself when it looks different.
      if (pending_ || !below_visible_rows(r)) repaint();
    } else if (!pending_) {
      // Deferred: the list paints nothing until repaint(), which paints the whole fill once.
      pending_ = true;
      table_->setUpdatesEnabled(false);
    }
    return r + 1;
  }
  long long row_number(int row) const override {
    return row >= 1 && row <= row_count() ? numbers_[row - 1] : 0;
  }
  void set_cell(int row, int column, const std::string& gbk) override {
    if (!table_ || column < 1 || column > column_count()) return;
    if (row == 0) {
      titles_[column - 1] = gbk;
      table_->horizontalHeaderItem(column - 1)->setText(shown(gbk));
      return;
    }
    if (row < 1 || row > row_count()) return;
    static_cast<CellItem*>(table_->item(row - 1, column - 1))->set(gbk);
    if (pending_) {
      if (unannounced_ < 0 || row - 1 < unannounced_) unannounced_ = row - 1;
      return;
    }
    // The last row, appended below the visible rows, is drawn when it is scrolled into view.
    if (row == row_count() && below_visible_rows(row - 1)) return;
    const QModelIndex at = table_->model()->index(row - 1, column - 1);
    emit table_->model()->dataChanged(at, at, {Qt::DisplayRole});
  }
  std::string cell(int row, int column) const override {
    if (!table_ || column < 1 || column > column_count()) return {};
    if (row == 0) return titles_[column - 1];
    if (row < 1 || row > row_count()) return {};
    return static_cast<const CellItem*>(table_->item(row - 1, column - 1))->bytes();
  }
  int row_count() const override { return table_ ? table_->rowCount() : 0; }
  void delete_all_rows() override {
    if (!table_) return;
    Quiet q(*this);
    table_->rows_changed();
    table_->clearSelection();
    table_->setRowCount(0);
    numbers_.clear();
    unannounced_ = -1;
  }
  int current_row() const override {
    if (!table_) return 0;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
  }
  void select_row(int row) override {
    if (!table_) return;
    if (row < 1 || row > row_count()) {
      Quiet q(*this);
      table_->clearSelection();
      return;
    }
    {
      Quiet q(*this);
      table_->setCurrentCell(row - 1, 0,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    raise_handler(spec_.handler);
  }
  void scroll_to_top(int row) override {
    if (!table_ || row < 1 || row > row_count()) return;
    table_->updateGeometries();  // the scroll range may not yet know the rows just added
    table_->scrollTo(table_->model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
  }
  int top_visible_row() const override {
    if (!table_) return 0;
    int r = table_->rowAt(0);
    return r < 0 ? 0 : r + 1;
  }
  void repaint() override {
    if (!table_) return;
    if (pending_) {
      pending_ = false;
      table_->setUpdatesEnabled(true);
    }
    // The cells written behind the deferred repaint, announced once for all the rows rather than
    // once a cell (accessibility reads what a change signal announces).
    if (unannounced_ >= 0 && unannounced_ < table_->rowCount() && table_->columnCount() > 0) {
      QAbstractItemModel* model = table_->model();
      emit model->dataChanged(model->index(unannounced_, 0),
                              model->index(table_->rowCount() - 1, table_->columnCount() - 1),
                              {Qt::DisplayRole});
    }
    unannounced_ = -1;
    table_->viewport()->update();
    table_->horizontalHeader()->viewport()->update();
  }
  bool repaint_pending() const override { return pending_; }
  void focus() override {
    if (table_) table_->setFocus(Qt::OtherFocusReason);
  }
  bool has_focus() const override {
    // Focus within its own window, so that it holds while another application is active.
    return table_ && table_->window()->focusWidget() == table_.data();
  }

  // A press on a row that is already selected changes no selection, yet counts as selecting it.
  void press(QMouseEvent* e, const std::function<void()>& base) {
    int before = current_row();
    QModelIndex at = table_->indexAt(e->position().toPoint());
    base();
    if (at.isValid() && before != 0 && current_row() == before && e->button() == Qt::LeftButton)
      raise_handler(spec_.handler);
  }

 private:
  // Whether row |r| (from 0) starts below the bottom of the visible part of the list.
  bool below_visible_rows(int r) const {
    const QHeaderView* rows = table_->verticalHeader();
    const int top_of_row = rows->length() - rows->sectionSize(r);
    return top_of_row >= rows->offset() + table_->viewport()->height();
  }
  struct Quiet {
    explicit Quiet(ListImpl& l) : list(l), was(l.quiet_) { l.quiet_ = true; }
    ~Quiet() { list.quiet_ = was; }
    ListImpl& list;
    bool was;
  };
  static QTableWidgetItem* make_item() { return new CellItem; }

  QPointer<ListTable> table_;
  std::vector<std::string> titles_;
  std::vector<int> insets_;
  std::vector<long long> numbers_;
  bool pending_ = false;
  int unannounced_ = -1;  // the first row written while the repaint was deferred (-1: none)
  bool quiet_ = false;
};

void ListTable::mousePressEvent(QMouseEvent* e) {
  owner_.press(e, [&] { QTableWidget::mousePressEvent(e); });
}

}  // namespace

std::unique_ptr<Control> make_list_box(WindowImpl& window, const ControlSpec& spec,
                                       QWidget* parent) {
  return std::make_unique<ListImpl>(window, spec, parent);
}

}  // namespace ui::detail
