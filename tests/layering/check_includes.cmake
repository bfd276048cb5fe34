# Fails when a folder above the toolkit and the operating system includes
# anything but the C++ standard library and the project's own headers: Qt
# and the system are spoken only in toolkit/ and os/.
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
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Qt or system headers outside toolkit/ and os/:\n  ${text}")
endif()
message(STATUS "every folder above the toolkit and the operating system includes only the standard library")
