// The C interface between the application and its editor module, the one
// file both sides share. The module is loaded with dlopen; these are the
// names it is searched for.
#pragma once

#include <cstdint>

extern "C" {
// Creates the component's window in parent (a QWidget) and shows it.
using ZarmekEditorCreate = void* (*)(void* parent, int x, int y, int width, int height,
                                     void (*notify)(void* context, int code), void* context);
using ZarmekEditorSend = std::intptr_t (*)(void* editor, unsigned message, std::uintptr_t wParam,
                                           std::intptr_t lParam);
using ZarmekEditorDestroy = void (*)(void* editor);
}

inline constexpr const char* kEditorCreateSymbol = "zarmek_editor_create";
inline constexpr const char* kEditorSendSymbol = "zarmek_editor_send";
inline constexpr const char* kEditorDestroySymbol = "zarmek_editor_destroy";
