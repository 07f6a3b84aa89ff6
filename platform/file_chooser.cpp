/*
 * Passes a request to the current backend; with none, or no override, the outcome stays
 * Unavailable.
 */
#include "platform/file_chooser.h"

#include "platform/platform.h"

namespace platform {

FileChoice Backend::ChooseFile(const FileChooserRequest&) { return {}; }

FileChoice ChooseFile(const FileChooserRequest& request) {
  if (!HasBackend()) return {};
  return CurrentBackend().ChooseFile(request);
}

}  // namespace platform
