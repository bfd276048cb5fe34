# Run by `cmake --install` (and by CPack's install): writes the menu entry
# for the prefix the tree goes to, and installs it. Under /usr or /usr/local
# the program is on everyone's PATH and the entry names it plainly; under
# any other prefix (a home folder's ~/.local, an /opt folder) the entry names
# the installed program by its full path, which works before the prefix's
# bin/ is on the PATH (from the next login, if ever) and whatever copy of
# zarmek comes first there.
#
# Set before: ZARMEK_MENU_ENTRY_TEMPLATE, ZARMEK_MENU_ENTRY, ZARMEK_BINDIR,
# ZARMEK_APPLICATIONS_DIR.

string(REGEX REPLACE "(.)/+$" "\\1" zarmek_prefix "${CMAKE_INSTALL_PREFIX}")
if(zarmek_prefix STREQUAL "/usr" OR zarmek_prefix STREQUAL "/usr/local")
  set(ZARMEK_EXEC zarmek)
else()
  set(ZARMEK_EXEC "${zarmek_prefix}/${ZARMEK_BINDIR}/zarmek")
  # The desktop entry's rules: a path with a reserved character is quoted,
  # with \ " ` $ escaped inside the quotes, then every \ is escaped again as
  # the string value's own escape; % is written %%.
  if(ZARMEK_EXEC MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
    foreach(special "\\" "\"" "`" "$")
      string(REPLACE "${special}" "\\${special}" ZARMEK_EXEC "${ZARMEK_EXEC}")
    endforeach()
    set(ZARMEK_EXEC "\"${ZARMEK_EXEC}\"")
    string(REPLACE "\\" "\\\\" ZARMEK_EXEC "${ZARMEK_EXEC}")
  endif()
  string(REPLACE "%" "%%" ZARMEK_EXEC "${ZARMEK_EXEC}")
endif()
configure_file("${ZARMEK_MENU_ENTRY_TEMPLATE}" "${ZARMEK_MENU_ENTRY}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZARMEK_APPLICATIONS_DIR}" TYPE FILE
     FILES "${ZARMEK_MENU_ENTRY}")
