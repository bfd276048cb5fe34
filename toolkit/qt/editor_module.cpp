/*
 * Loads the editor module as a shared library and presents its three C functions as the toolkit's
 * factory and widget interfaces. LoadEditorModule resolves the functions and hands them to a
 * factory, which passes a copy to each editor it makes, so an editor does not depend on its
 * factory.
 */
#include <memory>
#include <utility>
#include <vector>

#include "os/shared_library.h"
#include "toolkit/editor.h"
#include "toolkit/qt/editor_module_abi.h"

namespace toolkit {

const char* const kEditorModuleFileName = "libzarmek-scintilla.so";

namespace {

// Plain pointers into the loaded module, valid only while it stays loaded.
struct ModuleFunctions {
  ZarmekEditorCreate create = nullptr;
  ZarmekEditorSend send = nullptr;
  ZarmekEditorDestroy destroy = nullptr;
};

// One editor the module made; destroyed through the module exactly once,
// so it may move but never be copied.
class ModuleEditor : public EditorWidget {
 public:
  ModuleEditor(const ModuleFunctions& functions, void* editor) : functions_(functions), editor_(editor) {}
  ~ModuleEditor() override {
    if (editor_) functions_.destroy(editor_);
  }
  // The source is left with null, so its destructor destroys nothing.
  ModuleEditor(ModuleEditor&& other) noexcept
      : functions_(other.functions_), editor_(std::exchange(other.editor_, nullptr)) {}
  ModuleEditor& operator=(ModuleEditor&& other) noexcept {
    // Moving onto itself would otherwise destroy the editor and then keep its dead pointer.
    if (this != &other) {
      // The old editor must go before the functions are replaced, since its own module has to
      // destroy it.
      if (editor_) functions_.destroy(editor_);
      functions_ = other.functions_;
      editor_ = std::exchange(other.editor_, nullptr);
    }
    return *this;
  }
  ModuleEditor(const ModuleEditor&) = delete;
  ModuleEditor& operator=(const ModuleEditor&) = delete;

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

// Modules stay loaded until the process ends: widgets made by one may live
// as long as the application does, and outlive any factory.
void KeepLoaded(std::unique_ptr<os::SharedLibrary> module) {
  // The vector is never deleted, so no destructor runs over the modules at process exit.
  static std::vector<std::unique_ptr<os::SharedLibrary>>* kept =
      new std::vector<std::unique_ptr<os::SharedLibrary>>;
  kept->push_back(std::move(module));
}

}  // namespace

std::unique_ptr<EditorFactory> LoadEditorModule(const std::string& path) {
  auto module = os::LoadSharedLibrary(path);
  if (!module) return nullptr;
  ModuleFunctions functions;
  // The casts check no signature: the types in the shared interface header must match what the
  // module exports.
  functions.create = reinterpret_cast<ZarmekEditorCreate>(module->Symbol(kEditorCreateSymbol));
  functions.send = reinterpret_cast<ZarmekEditorSend>(module->Symbol(kEditorSendSymbol));
  functions.destroy = reinterpret_cast<ZarmekEditorDestroy>(module->Symbol(kEditorDestroySymbol));
  // All three functions are required. Returning here drops the library before any editor exists.
  if (!functions.create || !functions.send || !functions.destroy) return nullptr;
  KeepLoaded(std::move(module));
  return std::make_unique<ModuleEditorFactory>(functions);
}

}  // namespace toolkit
