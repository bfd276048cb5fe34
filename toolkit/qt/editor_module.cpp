#include <dlfcn.h>

#include "toolkit/editor.h"
#include "toolkit/qt/editor_module_abi.h"

namespace toolkit {
namespace {

struct ModuleFunctions {
  ZarmekEditorCreate create = nullptr;
  ZarmekEditorSend send = nullptr;
  ZarmekEditorDestroy destroy = nullptr;
};

class ModuleEditor : public EditorWidget {
 public:
  ModuleEditor(const ModuleFunctions& functions, void* editor)
      : functions_(functions), editor_(editor) {}
  ~ModuleEditor() override { functions_.destroy(editor_); }
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    return functions_.send(editor_, message, wParam, lParam);
  }
  void* Window() override { return editor_; }

 private:
  ModuleFunctions functions_;
  void* editor_;
};

class ModuleEditorFactory : public EditorFactory {
 public:
  explicit ModuleEditorFactory(const ModuleFunctions& functions) : functions_(functions) {}
  std::unique_ptr<EditorWidget> Create(void* parent, int x, int y, int width, int height,
                                       void (*notify)(void*, int), void* context) override {
    void* editor = functions_.create(parent, x, y, width, height, notify, context);
    if (!editor) return nullptr;
    return std::make_unique<ModuleEditor>(functions_, editor);
  }

 private:
  ModuleFunctions functions_;
};

}  // namespace

std::unique_ptr<EditorFactory> LoadEditorModule(const std::string& path) {
  // The module stays loaded until the process ends: widgets made by it may
  // live as long as the application does.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  ModuleFunctions functions;
  functions.create = reinterpret_cast<ZarmekEditorCreate>(::dlsym(module, kEditorCreateSymbol));
  functions.send = reinterpret_cast<ZarmekEditorSend>(::dlsym(module, kEditorSendSymbol));
  functions.destroy = reinterpret_cast<ZarmekEditorDestroy>(::dlsym(module, kEditorDestroySymbol));
  if (!functions.create || !functions.send || !functions.destroy) {
    ::dlclose(module);
    return nullptr;
  }
  return std::make_unique<ModuleEditorFactory>(functions);
}

}  // namespace toolkit
