// SPDX-License-Identifier: MIT
#include "app/DropPaths.h"

#include <QMimeData>
#include <QUrl>

namespace kestrune {

std::vector<std::string> DroppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) continue;
    // The encoded path keeps every byte of the name, UTF-8 or not; decoding the escapes
    // gives the bytes the file system knows.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes.isEmpty()) paths.push_back(bytes.toStdString());
  }
  return paths;
}

}  // namespace kestrune
