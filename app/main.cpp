#include "app/startup.h"
#include "platform/toolkit.h"

int main() {
  platform::Toolkit toolkit;
  return app::RunApplication(app::EditorModulePath());
}
