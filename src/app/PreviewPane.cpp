// SPDX-License-Identifier: MIT
#include "app/PreviewPane.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QPainter>
#include <algorithm>

namespace kestrune {

namespace {

constexpr int kMargin = 6;
constexpr int kInfoHeight = 18;
constexpr int kTitleHeight = 17;  // as the form's title bars
constexpr TFitBox kPspScreen{480, 272};
constexpr TFitBox kVitaScreen{960, 544};

// `size` shrunk to fit `bound` with its shape kept; never enlarged, never below 1 x 1.
QSize ShrunkInto(QSize size, QSize bound) {
  if (size.width() <= bound.width() && size.height() <= bound.height()) return size;
  return size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The title over the screen: which screen the picture is shown on.
QString TitleOf(TFitBox box, bool shown) {
  if (!shown) return QStringLiteral("- プレビュー -");
  if (box == kPspScreen) return QStringLiteral("- プレビュー: PSP の画面 (480x272) -");
  if (box == kVitaScreen) return QStringLiteral("- プレビュー: PS Vita の画面 (960x544) -");
  return QStringLiteral("- プレビュー: 16:9 の画面 -");
}

}  // namespace

QSize PreviewScreen(TFitBox box, QSize picture) {
  if (box == kPspScreen) return {kPspScreen.Width, kPspScreen.Height};
  if (box == kVitaScreen) return {kVitaScreen.Width, kVitaScreen.Height};
  const int width = std::max(picture.width(), 1), height = std::max(picture.height(), 1);
  // The 16:9 frame the picture's longer side fills.
  if (static_cast<long long>(width) * 9 >= static_cast<long long>(height) * 16)
    return {width, static_cast<int>((static_cast<long long>(width) * 9 + 15) / 16)};
  return {static_cast<int>((static_cast<long long>(height) * 16 + 8) / 9), height};
}

QRect PreviewPicture(QSize picture, QSize screen) {
  const QSize shown = ShrunkInto(picture, screen);
  return QRect(QPoint((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2),
               shown);
}

QSize PreviewDrawn(QSize screen, QSize room) {
  return screen.scaled(room.boundedTo(QSize(kPreviewWidth, kPreviewHeight)), Qt::KeepAspectRatio)
      .expandedTo(QSize(1, 1));
}

TPreviewPane::TPreviewPane(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("PreviewPane"));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // The screen at its full size, the text under it, the margins and the frame.
  setMinimumSize(kPreviewWidth + 2 * kMargin + 2 * frameWidth(),
                 kTitleHeight + kPreviewHeight + kInfoHeight + 3 * kMargin + 2 * frameWidth());
  title_ = new QLabel(TitleOf({}, false), this);
  title_->setObjectName(QStringLiteral("PreviewTitle"));
  title_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  title_->setLineWidth(1);
  title_->setAlignment(Qt::AlignCenter);
  info_ = new QLabel(this);
  info_->setObjectName(QStringLiteral("PreviewInfo"));
  info_->setAlignment(Qt::AlignCenter);
  info_->setText(QStringLiteral("プレビュー: 出力した画像をここに表示します"));
  pool_.setMaxThreadCount(1);
}

TPreviewPane::~TPreviewPane() {
  pool_.clear();
  pool_.waitForDone();
}

QString TPreviewPane::InfoText() const {
  return info_->text();
}

QString TPreviewPane::TitleText() const {
  return title_->text();
}

void TPreviewPane::ShowFile(const QString& path) {
  const int generation = ++generation_;
  file_ = path;
  const qreal ratio = devicePixelRatioF();
  const TFitBox box = box_;
  const QSize room = ScreenRoom().size();
  // A file not started yet is replaced by the newer one.
  pool_.clear();
  pool_.start(
      [this, generation, path, box, room, ratio] { Read(generation, path, box, room, ratio); });
}

QRect TPreviewPane::ScreenRoom() const {
  const QRect inside = contentsRect().adjusted(kMargin, kTitleHeight + kMargin, -kMargin, -kMargin);
  return QRect(inside.left(), inside.top(), std::max(1, inside.width()),
               std::max(1, std::min(kPreviewHeight, inside.height() - kInfoHeight - kMargin)));
}

// On the pane's thread: reads the file at the size it is drawn at, then hands it over.
void TPreviewPane::Read(int generation, QString path, TFitBox box, QSize room, qreal ratio) {
  QImageReader reader(path);
  reader.setAutoTransform(false);  // as the file stores it, as the handheld reads it
  QImage image;
  QSize screen, size;
  QRect picture;
  QString info;
  if (reader.canRead() && (size = reader.size()).isValid() && !size.isEmpty()) {
    screen = PreviewScreen(box, size);
    picture = PreviewPicture(size, screen);
    const QSize drawn = PreviewDrawn(screen, room);
    // The picture's size in the pane's device pixels: what it is read at.
    const double scale = static_cast<double>(drawn.width()) / screen.width() * ratio;
    const QSize read = QSize(std::max(1, qRound(picture.width() * scale)),
                             std::max(1, qRound(picture.height() * scale)))
                           .boundedTo(size);
    reader.setScaledSize(read);
    image = reader.read();
  }
  if (image.isNull()) {
    screen = {};
    picture = {};
    info = QStringLiteral("表示できません: %1").arg(reader.errorString());
  } else {
    image.setDevicePixelRatio(ratio);
    const QLocale locale(QLocale::English);
    info = QStringLiteral("%1 x %2 ピクセル, %3 バイト")
               .arg(size.width())
               .arg(size.height())
               .arg(locale.toString(QFileInfo(path).size()));
  }
  QMetaObject::invokeMethod(
      this,
      [this, generation, box, image, screen, picture, info] {
        Done(generation, box, image, screen, picture, info);
      },
      Qt::QueuedConnection);
}

void TPreviewPane::Done(int generation, TFitBox box, QImage image, QSize screen, QRect picture,
                        QString info) {
  if (generation != generation_) return;  // a newer file was asked for
  shown_ = generation;
  image_ = std::move(image);
  screen_ = screen;
  picture_ = picture;
  info_->setText(info);
  title_->setText(TitleOf(box, !screen.isEmpty()));
  update();
  emit Shown();
}

void TPreviewPane::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const QRect room = ScreenRoom();
  info_->setGeometry(room.left(), room.bottom() + 1 + kMargin, room.width(), kInfoHeight);
  const QRect inside = contentsRect();
  title_->setGeometry(inside.left(), inside.top(), inside.width(), kTitleHeight);
}

void TPreviewPane::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect room = ScreenRoom();
  const QSize drawn =
      PreviewDrawn(screen_.isEmpty() ? QSize(kPreviewWidth, kPreviewHeight) : screen_, room.size());
  // The screen centred in its place above the text.
  const QRect frame(room.left() + (room.width() - drawn.width()) / 2,
                    room.top() + (room.height() - drawn.height()) / 2, drawn.width(),
                    drawn.height());
  QPainter painter(this);
  painter.fillRect(frame, Qt::black);  // the screen, bars and all
  if (image_.isNull() || screen_.isEmpty()) return;
  const double scale = static_cast<double>(drawn.width()) / screen_.width();
  // Centred without the whole pixels' rounding, which shows on a small screen drawn large.
  const QSizeF shown(picture_.width() * scale, picture_.height() * scale);
  const QRectF target(frame.left() + (frame.width() - shown.width()) / 2,
                      frame.top() + (frame.height() - shown.height()) / 2, shown.width(),
                      shown.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

}  // namespace kestrune
