#include "app/startup.h"
#include "os/file.h"
#include "toolkit/toolkit.h"

int main() {
  os::OpenMissingStandardStreams();  // before the toolkit opens the display
  toolkit::Toolkit toolkit;
  return app::RunApplication(app::EditorModulePath());
}
