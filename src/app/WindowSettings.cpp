// SPDX-License-Identifier: MIT
#include "app/WindowSettings.h"

#include <QFile>
#include <QStringList>
#include <cstdlib>

#include "convert/Options.h"

namespace kestrune {

namespace {

// The window's own keys, which have no row in the table of options.
constexpr const char* kSaveSettingsKey = "save-settings";
constexpr const char* kFolderBoxKey = "folder-box";
constexpr const char* kPreviewKey = "preview";
constexpr const char* kGeometryKey = "geometry";
// A saved size outside these is not taken: no screen is that large.
constexpr int kLargestSide = 100000;

// Encoded and Decoded convert between the window's QString text and the byte strings the option
// table parses and prints, through Qt's local file-name encoding.
std::string Encoded(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

QString Decoded(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

// The earlier form's pairs in this form's keys and values: the folder by 出力先's choice,
// indexes as the words and numbers of their options.
QMap<QString, QString> FromOldForm(QMap<QString, QString> saved) {
  // take removes both old keys. The folder becomes out-dir only when output was "folder";
  // otherwise a nonempty folder is kept as the folder box's text.
  const QString folder = saved.take(QStringLiteral("output-folder"));
  if (saved.take(QStringLiteral("output")) == QLatin1String("folder"))
    saved.insert(QStringLiteral("out-dir"), folder);
  else if (!folder.isEmpty())
    saved.insert(QString::fromLatin1(kFolderBoxKey), folder);
  const struct {
    const char* Key;
    QStringList Words;  // by index
  } kIndexes[] = {{"name", {"prefix", "suffix"}},
                  {"direction", {"cw", "ccw"}},
                  {"quality", {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}}};
  // An old index is replaced by the word at its position, so quality=9 becomes "90". A non-number
  // or an out-of-range index removes the key, so its default stays.
  for (const auto& index : kIndexes) {
    const QString key = QString::fromLatin1(index.Key);
    if (!saved.contains(key)) continue;
    bool ok = false;
    const int value = saved.value(key).toInt(&ok);
    if (ok && value >= 0 && value < index.Words.size())
      saved.insert(key, index.Words[value]);
    else
      saved.remove(key);
  }
  // "off" stood for no box.
  if (saved.value(QStringLiteral("fit")) == QLatin1String("off"))
    saved.insert(QStringLiteral("fit"), QStringLiteral("none"));
  return saved;
}

}  // namespace

TWindowSettings FromFile(const QMap<QString, QString>& file, bool* old_form) {
  // Either old key on its own marks the file as the earlier form.
  const bool old =
      file.contains(QStringLiteral("output")) || file.contains(QStringLiteral("output-folder"));
  if (old_form) *old_form = old;
  const QMap<QString, QString> saved = old ? FromOldForm(file) : file;
  TWindowSettings settings;
  settings.SaveSettings = saved.value(QString::fromLatin1(kSaveSettingsKey)) == QLatin1String("on");
  settings.FolderBox = saved.value(QString::fromLatin1(kFolderBoxKey));
  // Any value but "off", including a missing key, shows the preview.
  settings.Preview = saved.value(QString::fromLatin1(kPreviewKey)) != QLatin1String("off");
  const QStringList place = saved.value(QString::fromLatin1(kGeometryKey)).split(QLatin1Char(','));
  // Geometry needs exactly four comma-separated integers; the loop stops at the first that fails
  // to parse. x and y may lie within ±100000, and width and height must be 1 to 100000; anything
  // else leaves Geometry null.
  if (place.size() == 4) {
    int numbers[4];
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) numbers[i] = place[i].trimmed().toInt(&ok);
    if (ok && std::abs(numbers[0]) <= kLargestSide && std::abs(numbers[1]) <= kLargestSide &&
        numbers[2] > 0 && numbers[2] <= kLargestSide && numbers[3] > 0 &&
        numbers[3] <= kLargestSide)
      settings.Geometry = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
  }
  for (const TOptionRow& row : Options()) {
    const QString key = QString::fromLatin1(row.Name);
    if (!row.InWindowFile || !saved.contains(key)) continue;
    // Each option is parsed into a copy, which is kept only when accepted. A rejected value, or a
    // quality that is not a multiple of 10, leaves the values parsed so far untouched.
    TOptionValues values = settings.Values;
    std::string problem;
    if (row.Kind == TOptionKind::Folder) {
      // 出力先指定 with an empty folder box is a choice of its own (a folder that names none).
      values.*std::get<std::optional<std::string> TOptionValues::*>(row.Field) =
          Encoded(saved.value(key));
    } else if (!ParseOptionValue(row, Encoded(saved.value(key)), values, problem)) {
      continue;
    }
    // The window's list offers the qualities in steps of 10.
    if (row.Field == TOptionField(&TOptionValues::Quality) && values.Quality % 10 != 0) continue;
    settings.Values = values;
  }
  return settings;
}

QList<QPair<QString, QString>> ToFile(const TWindowSettings& settings) {
  QList<QPair<QString, QString>> lines;
  lines.append({QString::fromLatin1(kSaveSettingsKey),
                QString::fromLatin1(settings.SaveSettings ? "on" : "off")});
  // folder-box is written only while no output folder is set and the box holds text.
  if (!settings.Values.OutDir && !settings.FolderBox.isEmpty())
    lines.append({QString::fromLatin1(kFolderBoxKey), settings.FolderBox});
  for (const TOptionRow& row : Options()) {
    if (!row.InWindowFile) continue;
    // A Folder option that is not set is left out, so out-dir appears only while 出力先指定 is chosen.
    if (row.Kind == TOptionKind::Folder && !OptionSet(row, settings.Values)) continue;  // beside
    lines.append({QString::fromLatin1(row.Name), Decoded(PrintOptionValue(row, settings.Values))});
  }
  lines.append(
      {QString::fromLatin1(kPreviewKey), QString::fromLatin1(settings.Preview ? "on" : "off")});
  // A null rectangle writes no geometry key, so the next start uses the start size.
  if (!settings.Geometry.isNull())
    lines.append({QString::fromLatin1(kGeometryKey), QStringLiteral("%1,%2,%3,%4")
                                                         .arg(settings.Geometry.x())
                                                         .arg(settings.Geometry.y())
                                                         .arg(settings.Geometry.width())
                                                         .arg(settings.Geometry.height())});
  return lines;
}

}  // namespace kestrune
