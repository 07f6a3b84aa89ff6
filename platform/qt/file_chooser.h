// The file chooser on Qt: a QFileDialog with the request's file types and
// entries, starting in the folder remembered with QSettings or in the data
// directories' folder named by the request.
#pragma once

#include <QString>

#include "platform/file_chooser.h"

class QWidget;

namespace platform::qt {

// Runs the chooser modally over parent (null: none).
FileChoice RunFileChooser(const FileChooserRequest& request, QWidget* parent);

// The folder the chooser starts in for this request.
QString ChooserStartFolder(const FileChooserRequest& request);

}  // namespace platform::qt
