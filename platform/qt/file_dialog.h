// How the file dialog is set up for a request: kept apart from showing it so
// the set-up can be checked without driving the dialog.
#pragma once

#include "platform/backend.h"

class QFileDialog;

namespace morvane::qt {

// Opens in the proposed folder with the proposed name or pattern, lists the
// type list's files, saves (or opens) as the accept button says, and, with
// the extension restricted, adds the type list's extension to a bare name.
void ConfigureFileDialog(QFileDialog& dialog, const Backend::FileRequest& request);

}  // namespace morvane::qt
