// SPDX-License-Identifier: MIT
#include "app/WindowSettings.h"

#include <QFile>

#include "convert/Options.h"

namespace kestrune {

namespace {

constexpr const char* kSaveSettingsKey = "save-settings";
constexpr const char* kFolderBoxKey = "folder-box";

std::string Encoded(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

QString Decoded(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

// The earlier form's pairs in this form's keys and values: the folder by 出力先's choice,
// indexes as the words and numbers of their options.
QMap<QString, QString> FromOldForm(QMap<QString, QString> saved) {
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
  const bool old =
      file.contains(QStringLiteral("output")) || file.contains(QStringLiteral("output-folder"));
  if (old_form) *old_form = old;
  const QMap<QString, QString> saved = old ? FromOldForm(file) : file;
  TWindowSettings settings;
  settings.SaveSettings = saved.value(QString::fromLatin1(kSaveSettingsKey)) == QLatin1String("on");
  settings.FolderBox = saved.value(QString::fromLatin1(kFolderBoxKey));
  for (const TOptionSpec& spec : Options()) {
    const QString key = QString::fromLatin1(spec.Name);
    if (!spec.InWindowFile || !saved.contains(key)) continue;
    TOptionValues values = settings.Values;
    std::string problem;
    if (spec.Kind == TOptionKind::Folder) {
      // 出力先指定 with an empty folder box is a choice of its own (a folder that names none).
      values.*std::get<std::optional<std::string> TOptionValues::*>(spec.Field) =
          Encoded(saved.value(key));
    } else if (!ParseOptionValue(spec, Encoded(saved.value(key)), values, problem)) {
      continue;
    }
    // The window's list offers the qualities in steps of 10.
    if (spec.Field == TOptionField(&TOptionValues::Quality) && values.Quality % 10 != 0) continue;
    settings.Values = values;
  }
  return settings;
}

QList<QPair<QString, QString>> ToFile(const TWindowSettings& settings) {
  QList<QPair<QString, QString>> lines;
  lines.append({QString::fromLatin1(kSaveSettingsKey),
                QString::fromLatin1(settings.SaveSettings ? "on" : "off")});
  if (!settings.Values.OutDir && !settings.FolderBox.isEmpty())
    lines.append({QString::fromLatin1(kFolderBoxKey), settings.FolderBox});
  for (const TOptionSpec& spec : Options()) {
    if (!spec.InWindowFile) continue;
    if (spec.Kind == TOptionKind::Folder && !OptionSet(spec, settings.Values)) continue;  // beside
    lines.append(
        {QString::fromLatin1(spec.Name), Decoded(PrintOptionValue(spec, settings.Values))});
  }
  return lines;
}

}  // namespace kestrune
