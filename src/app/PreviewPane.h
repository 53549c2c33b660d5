// SPDX-License-Identifier: MIT
// The preview pane: an output as the handheld's screen shows it, with the bars the screen
// leaves, a title naming the screen, and under it its size in pixels and bytes.
//
//   TPreviewPane pane(parent);
//   pane.SetBox(TFitBox{480, 272});       // the PSP's screen frame
//   pane.ShowFile("/pics/IMG_PSP.JPG");   // read off the window's thread, drawn when read
//
// The screen is 480 x 272 when the box is the PSP's, 960 x 544 for the Vita's, and otherwise
// a 16:9 frame around the output's own shape. The picture is shrunk to fit the screen (never
// enlarged: a small picture keeps its size on it), centred, the rest black. The screen is
// drawn 480 x 272 at most in the pane, scaled as a whole to fill its place. The file is read
// back through Qt's image reader at the size it is drawn at (never larger than it is), so a
// large output costs little; it is read on a thread of the pane's own, and a newer file asked
// for replaces an older one not started yet. A file that cannot be shown leaves the screen
// empty with a short reason.
#pragma once

#include <QFrame>
#include <QImage>
#include <QString>
#include <QThreadPool>

#include "convert/FitBox.h"

class QLabel;

namespace kestrune {

// The screen a picture of `picture`'s size is shown on under `box`, in the screen's pixels.
QSize PreviewScreen(TFitBox box, QSize picture);
// Where `picture` lies on a screen of `screen`: shrunk to fit, never enlarged, centred.
QRect PreviewPicture(QSize picture, QSize screen);
// The largest a screen is drawn in the pane.
inline constexpr int kPreviewWidth = 480;
inline constexpr int kPreviewHeight = 272;
// A screen as drawn in a place of `room`: scaled as a whole to fill it, at most
// kPreviewWidth x kPreviewHeight (the frame around a small output is drawn as large as any).
QSize PreviewDrawn(QSize screen, QSize room = {kPreviewWidth, kPreviewHeight});

class TPreviewPane : public QFrame {
  Q_OBJECT

 public:
  explicit TPreviewPane(QWidget* parent = nullptr);
  // Waits for the file being read.
  ~TPreviewPane() override;

  // The box the outputs were made for, read when the next file is shown.
  void SetBox(TFitBox box) { box_ = box; }
  void ShowFile(const QString& path);

  // What the pane shows, for tests: the file, the screen (in its own pixels) and the
  // picture's place on it, the text under it; whether a file is still being read.
  QString File() const { return file_; }
  QSize Screen() const { return screen_; }
  QRect Picture() const { return picture_; }
  QString InfoText() const;
  QString TitleText() const;
  QSize ImageSize() const { return image_.size(); }  // as read, in device pixels
  bool Reading() const { return shown_ != generation_; }

 signals:
  void Shown();  // a file asked for was read and is drawn (or its reason shown)

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The place the screen is drawn in.
  QRect ScreenRoom() const;
  void Read(int generation, QString path, TFitBox box, QSize room, qreal ratio);
  void Done(int generation, TFitBox box, QImage image, QSize screen, QRect picture, QString info);

  QLabel* title_;  // "- プレビュー: PSP の画面 (480x272) -": the screen shown
  QLabel* info_;
  QThreadPool pool_;
  TFitBox box_;
  int generation_ = 0;
  int shown_ = 0;  // the generation drawn
  QString file_;
  QImage image_;
  QSize screen_;
  QRect picture_;
};

}  // namespace kestrune
