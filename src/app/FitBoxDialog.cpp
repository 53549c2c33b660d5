// SPDX-License-Identifier: MIT
#include "app/FitBoxDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <algorithm>

namespace kestrune {

namespace {

// The range is set before the value, and the value is clamped into 1..kMaxFitSide first, so a
// start side of 0 shows as 1. The spin box is parented to the dialog and is deleted with it.
QSpinBox* MakeSide(QDialog* dialog, const char* name, int value) {
  auto* side = new QSpinBox(dialog);
  side->setObjectName(QString::fromLatin1(name));
  side->setRange(1, kMaxFitSide);
  side->setValue(std::clamp(value, 1, kMaxFitSide));
  side->setSuffix(QStringLiteral(" px"));
  return side;
}

}  // namespace

std::optional<TFitBox> AskFitBox(QWidget* parent, TFitBox start) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("FitBoxDialog"));
  dialog.setWindowTitle(QString::fromUtf8(kFitBoxDialogTitle));
  auto* width = MakeSide(&dialog, "spnFitWidth", start.Width);
  auto* height = MakeSide(&dialog, "spnFitHeight", start.Height);
  // Qt's standard buttons: "OK" and "キャンセル" with Qt's Japanese texts installed.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(QStringLiteral("幅(&W)"), width);
  layout->addRow(QStringLiteral("高さ(&H)"), height);
  layout->addRow(buttons);
  // The width's text starts selected, so a typed number replaces the start value at once.
  width->selectAll();
  // Anything but OK counts as cancelled, including closing the window. The spin boxes are still
  // alive to read here because the dialog lives on the stack until the function returns.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return TFitBox{width->value(), height->value()};
}

}  // namespace kestrune
