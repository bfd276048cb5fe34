# zarmek_module(<target> [DEPENDS <targets>...] [EXCLUDE <files>...])
# A static library of every .cpp in the calling folder (an interface library
# when the folder holds headers only). Its headers, and those of the modules
# it depends on, are included as "folder/name.h" from the project's root.
function(zarmek_module target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
# The tests run without the caller's locale, as a login without LANG does:
# a test that needs one sets it itself.
set(ZARMEK_NO_LOCALE "LANG=unset:;LANGUAGE=unset:;LC_ALL=unset:;LC_CTYPE=unset:;LC_MESSAGES=unset:")
# zarmek_test(<name> DEPENDS <targets>... [LABELS <labels>...])
# One GoogleTest program of every .cpp in the calling folder, run by CTest on
# Qt's offscreen platform.
function(zarmek_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} zarmek_test_support GTest::gtest)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZARMEK_BUILD_DIR=${CMAKE_BINARY_DIR}"
    ENVIRONMENT_MODIFICATION "${ZARMEK_NO_LOCALE}"
    LABELS "${ARG_LABELS}")
endfunction()
