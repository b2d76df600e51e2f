# The installed files beside the program and its manual page, and the Debian package of them
# all (cpack -G DEB in a build folder configured with -DTOLLVAN1_STATIC=OFF).
#
# One version: the changelog's newest entry must name the project's version, and its date is
# the manual page's date. The licence, LICENSE, is installed as the package's machine-readable
# copyright file.

# ---- The changelog: its newest entry's version and date ----------------------------------------
set(TOLLVAN1_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOLLVAN1_CHANGELOG}
                                                               ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${TOLLVAN1_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tollvan1 \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: its first line names no version: ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, the project "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
file(STRINGS ${TOLLVAN1_CHANGELOG} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES
   "^ -- (.+)  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in the newest entry's last line")
endif()
set(TOLLVAN1_MAINTAINER ${CMAKE_MATCH_1})
set(day ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_4})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_3} month)
if(month EQUAL -1)
  message(FATAL_ERROR "packaging/changelog: no month ${CMAKE_MATCH_3} in the newest entry's date")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
  string(PREPEND month 0)
endif()
if(day LESS 10)
  string(PREPEND day 0)
endif()
set(TOLLVAN1_DATE ${year}-${month}-${day})

# ---- Generated files ---------------------------------------------------------------------------
# The manual page with the version and the date; the copyright file in Debian's machine-readable
# format, the licence's text indented as a paragraph of its own.
configure_file(${PROJECT_SOURCE_DIR}/docs/tollvan1.1.in ${CMAKE_BINARY_DIR}/tollvan1.1 @ONLY)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
list(FILTER licence_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
list(GET licence_lines 0 first)
while(first STREQUAL "")  # the blank lines around the copyright line
  list(POP_FRONT licence_lines)
  list(GET licence_lines 0 first)
endwhile()
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND licence_text " .\n")
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^Copyright \\([cC]\\) " "" copyright_holder "${TOLLVAN1_COPYRIGHT}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: tollvan1\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: Expat\n"
     "${licence_text}")

# The manual page and the changelog compressed as Debian wants them: gzip at its best, without
# the file's name and time.
find_program(TOLLVAN1_GZIP gzip REQUIRED)
function(tollvan1_compress name source)
  set(copy ${CMAKE_BINARY_DIR}/compressed/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TOLLVAN1_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
tollvan1_compress(tollvan1.1 ${CMAKE_BINARY_DIR}/tollvan1.1)
tollvan1_compress(changelog ${TOLLVAN1_CHANGELOG})
set(compressed ${CMAKE_BINARY_DIR}/compressed/tollvan1.1.gz ${CMAKE_BINARY_DIR}/compressed/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

# ---- Installation ------------------------------------------------------------------------------
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tollvan1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/compressed/tollvan1.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz ${CMAKE_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- The Debian package ------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME tollvan1)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pop-up menus on an 80x25 PC text screen in a terminal")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tollvan1 paints a shaded blue desktop in code page 437 and the 16 PC text\n"
    "colours on an 80 x 25 terminal and offers its functions through pop-up\n"
    "menus, driven by the arrow keys, Enter and hotkeys. Underneath stands an\n"
    "emulated PC text console that brings the terminal up to date with only the\n"
    "cells that changed. Keys can also come from a pipe.")
# The project, not a person: the name and address of the changelog's newest entry.
set(CPACK_PACKAGE_CONTACT "${TOLLVAN1_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# cpack refuses a statically linked program: Debian wants the shared libraries it uses as the
# package's dependencies. The check runs when cpack does (packaging/cpack_options.cmake).
set(CPACK_TOLLVAN1_STATIC ${TOLLVAN1_LINKED_STATICALLY})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
include(CPack)
