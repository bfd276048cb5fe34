# Fails when a folder above the toolkit and the operating system includes
# anything but the C++ standard library and the project's own headers: Qt
# and the system are spoken only in toolkit/ and os/. Fails too when a
# folder includes a project header of a library that its own does not link.
#   cmake -DSOURCE_DIR=<root> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(folders app cli dialogs image link objects operations settings)
set(standard
  algorithm any array atomic bit bitset cassert cctype cerrno cinttypes climits cmath compare
  concepts cstddef cstdint cstdio cstdlib cstring ctime deque exception filesystem format
  forward_list fstream functional initializer_list iomanip ios iosfwd iostream istream iterator
  limits list map memory new numeric optional ostream queue random ranges ratio set span
  sstream stack stdexcept string string_view system_error tuple type_traits typeinfo
  unordered_map unordered_set utility variant vector chrono charconv)
set(offences "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
      if(NOT header IN_LIST standard)
        file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
        list(APPEND offences "${where}: <${header}>")
      endif()
    endforeach()
  endforeach()
endforeach()

# What each folder's headers and sources may include of the project: the
# folders (or single headers) of the libraries its library links, directly
# or through one it links, as its CMakeLists.txt says. image/ is two
# libraries: the plain data (chip_image.h, image_file_texts.h, text_images.h)
# and the rest.
# A system's library (os/posix, os/linux, os/windows) implements the
# contracts of os/, whose headers it includes; it never calls into os/.
set(chip_image image/chip_image.h image/image_file_texts.h image/text_images.h)
set(may_include_objects "")
set(may_include_os "")
set(may_include_os/posix os)
set(may_include_os/linux os os/posix)
set(may_include_os/windows os)
set(may_include_toolkit os)
set(may_include_toolkit/qt toolkit os)
set(may_include_toolkit/qt/probe toolkit toolkit/qt)
set(may_include_toolkit/win32 toolkit os os/windows)
set(may_include_toolkit/win32/probe toolkit toolkit/win32)
set(may_include_image objects toolkit os)
set(may_include_settings os)
set(may_include_link ${chip_image} objects os)
set(may_include_operations ${chip_image} link objects os)
set(may_include_dialogs image link objects operations settings toolkit os)
set(may_include_app dialogs image link objects settings toolkit os)
set(may_include_cli ${chip_image} link objects operations os)
set(may_include_emulator ${chip_image} link os/posix)
set(table_folders objects os os/posix os/linux os/windows toolkit toolkit/qt toolkit/qt/probe toolkit/win32
    toolkit/win32/probe image settings link operations dialogs app cli emulator)
foreach(folder ${table_folders})
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      get_filename_component(header_folder ${header} DIRECTORY)
      if(NOT header_folder STREQUAL folder AND NOT header_folder IN_LIST may_include_${folder}
         AND NOT header IN_LIST may_include_${folder})
        file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
        list(APPEND unlinked "${where}: \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()
# A folder that holds C++ files and is missing from the table is unchecked.
# The tests, the benchmarks, Scintilla's sources and build folders are
# outside the table.
file(GLOB top_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(FILTER top_folders EXCLUDE REGEX "^(build.*|tests|bench|third_party|\\..*)$")
foreach(top ${top_folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top})
    continue()
  endif()
  file(GLOB_RECURSE module_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  foreach(where ${module_sources})
    get_filename_component(folder ${where} DIRECTORY)
    if(NOT folder IN_LIST table_folders)
      list(APPEND unlinked "${where}: its folder is not in the table of what may be included")
    endif()
  endforeach()
endforeach()
if(unlinked)
  list(REMOVE_DUPLICATES unlinked)
  list(JOIN unlinked "\n  " text)
  message(FATAL_ERROR "Project headers of a library the folder's own does not link:\n  ${text}")
endif()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Qt or system headers outside toolkit/ and os/:\n  ${text}")
endif()
message(STATUS "every folder above the toolkit and the operating system includes only the standard library, and every folder only the project headers of what its library links")
