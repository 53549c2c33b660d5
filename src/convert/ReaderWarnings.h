// SPDX-License-Identifier: MIT
// The fixed texts of the readers' warnings that the job passes on (JobWarnings.h), gathered
// for a front end that shows them in its own words: the GIF codec's, the PNG reader's own
// and the JPEG metadata budget's. The job's own texts are in ConvertMessages.h and
// FormatBranches.h; a library's free text (libpng's, libjpeg's) has no constant.
#pragma once

#include "formats/jpeg/JpegMetadata.h"  // kJpegMetadataOverBudgetText
#include "formats/png/PngError.h"       // kPngNotEnoughImageDataText
#include "gif/GIFMessages.h"            // gif::k...Text
