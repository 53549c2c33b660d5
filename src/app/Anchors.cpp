// SPDX-License-Identifier: MIT
#include "app/Anchors.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace kestrune {

namespace {

struct TAnchoredChild {
  QPointer<QWidget> Child;
  int Anchors;
  QRect Designed;    // the child's geometry at the designed parent size
  QSize ParentSize;  // the parent's size when the child was anchored
};

// Lives as a child of the parent and repositions the anchored children on its resize.
class TAnchorKeeper : public QObject {
  Q_OBJECT

 public:
  explicit TAnchorKeeper(QWidget* parent) : QObject(parent) { parent->installEventFilter(this); }

  void Add(QWidget* child, int anchors) {
    QWidget* parent = child->parentWidget();
    children_.push_back({child, anchors, child->geometry(), parent->size()});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == parent()) {
      const QSize now = static_cast<QWidget*>(watched)->size();
      for (const TAnchoredChild& entry : children_)
        if (entry.Child) entry.Child->setGeometry(Place(entry, now));
    }
    return false;
  }

 private:
  // One axis: position and extent from the designed ones and the parent's growth.
  static void Axis(bool near, bool far, int growth, int& position, int& extent) {
    if (near && far)
      extent += growth;
    else if (far)
      position += growth;
  }

  static QRect Place(const TAnchoredChild& entry, QSize now) {
    int x = entry.Designed.x(), width = entry.Designed.width();
    int y = entry.Designed.y(), height = entry.Designed.height();
    Axis(entry.Anchors & akLeft, entry.Anchors & akRight, now.width() - entry.ParentSize.width(), x,
         width);
    Axis(entry.Anchors & akTop, entry.Anchors & akBottom, now.height() - entry.ParentSize.height(),
         y, height);
    return QRect(x, y, std::max(width, 0), std::max(height, 0));
  }

  std::vector<TAnchoredChild> children_;
};

}  // namespace

void SetAnchors(QWidget* child, int anchors) {
  QWidget* parent = child->parentWidget();
  auto* keeper = parent->findChild<TAnchorKeeper*>(QString(), Qt::FindDirectChildrenOnly);
  if (!keeper) keeper = new TAnchorKeeper(parent);
  keeper->Add(child, anchors);
}

}  // namespace kestrune

#include "Anchors.moc"
