// SPDX-License-Identifier: MIT
#include "app/WindowPreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/UserConfig.h"

namespace kestrune {

namespace {

// A settings file is a dozen short lines; a larger one is not one.
constexpr qint64 kMaxPreferencesBytes = 64 * 1024;

// Each backslash is doubled so that Unescape can tell it from an escape, and line breaks become \n
// and \r, so a value never splits a line. Example: C:\a followed by a newline becomes C:\\a\n.
QString Escape(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (QChar c : value) {
    if (c == QLatin1Char('\\'))
      text += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      text += QStringLiteral("\\n");
    else if (c == QLatin1Char('\r'))
      text += QStringLiteral("\\r");
    else
      text += c;
  }
  return text;
}

// Reverses Escape: a backslash takes the next character, turning n and r into line breaks and any
// other (such as a second backslash) into itself. A backslash at the very end is kept as it is.
QString Unescape(const QString& text) {
  QString value;
  value.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
      value += text[i];
      continue;
    }
    const QChar next = text[++i];
    value += next == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
             : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                        : next;
  }
  return value;
}

}  // namespace

QString PreferencesFilePath() {
  return QFile::decodeName(QByteArray::fromStdString(UserConfigPath("window.conf")));
}

QMap<QString, QString> ReadPreferences(const QString& path) {
  QMap<QString, QString> values;
  if (path.isEmpty()) return values;
  // Only a regular file is opened: a FIFO or a device would block or never end.
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxPreferencesBytes) return values;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return values;
  // One byte past the limit is asked for, so a file that grew after the size check is noticed and
  // rejected.
  const QByteArray bytes = file.read(kMaxPreferencesBytes + 1);
  if (bytes.size() > kMaxPreferencesBytes) return values;  // grew while being read
  for (const QByteArray& raw : bytes.split('\n')) {
    QString line = QString::fromUtf8(raw);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A line with no "=", or with "=" first (an empty key), is skipped. The key is trimmed but the
    // value is kept as written, and insert replaces an earlier value for the same key, so the last
    // one wins.
    if (line.startsWith(QLatin1Char('#')) || equals <= 0) continue;
    values.insert(line.left(equals).trimmed(), Unescape(line.mid(equals + 1)));
  }
  return values;
}

bool WritePreferences(const QString& path, const QList<QPair<QString, QString>>& values) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QByteArray text = "# Kestrune: the window's settings, written when it closes\n";
  // Keys are written without escaping, so a key must hold no "=" and no line break.
  for (const auto& [key, value] : values) text += (key + '=' + Escape(value) + '\n').toUtf8();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text);
  return file.commit();
}

}  // namespace kestrune
