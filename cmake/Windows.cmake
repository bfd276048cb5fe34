# What every part of the Windows build shares (cmake/toolchains/mingw-w64.cmake).

# Programs and Scintilla.dll sit side by side in the build folder: Windows
# looks for a program's DLLs in the program's own folder.
set(ZARMEK_OUTPUT_DIR ${CMAKE_BINARY_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZARMEK_OUTPUT_DIR})

# A program whose entry point is wWinMain or wmain links this (-municode):
# it then gets its command line as UTF-16, as the W calls want it.
add_library(zarmek_unicode_entry INTERFACE)
target_link_options(zarmek_unicode_entry INTERFACE -municode)
