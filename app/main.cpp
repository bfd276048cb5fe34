#include "app/startup.h"
#include "platform/file.h"
#include "platform/toolkit.h"

int main() {
  platform::OpenMissingStandardStreams();  // before the toolkit opens the display
  platform::Toolkit toolkit;
  return app::RunApplication(app::EditorModulePath());
}
