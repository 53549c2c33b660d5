// SPDX-License-Identifier: MIT
// The files of a drop: the local file URLs of the mime data, in the order the drop lists
// them, as file-system byte strings (names that are not valid UTF-8 arrive unchanged).
// Other URLs (web links, files on other hosts) are left out.
//
//   DroppedPaths(event->mimeData())  ->  {"/pics/a.bmp", "/pics/写真.jpg"}
#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace kestrune {

std::vector<std::string> DroppedPaths(const QMimeData* mime);

}  // namespace kestrune
