# The layers the build enforces: each library sees only its own headers and the public headers of
# the libraries it links, so that an include across the layers does not build. Every library's
# headers are linked (symbolic links) into an include folder of its own under the build folder:
# include/<library>/public for the headers it offers, include/<library>/own for all of its
# headers, which only its own sources see.
#
#   tollvan1_library(name SOURCES a.cpp ... PUBLIC_HEADERS x.h ... [PRIVATE_HEADERS y.h ...])
#
# Paths are relative to the top of the repository; the headers keep their folder
# (console/core/page.h is included as "console/core/page.h").
function(tollvan1_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_HEADERS;PRIVATE_HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  foreach(kind public own)
    file(REMOVE_RECURSE ${root}/${kind})
  endforeach()
  foreach(header IN LISTS ARG_PUBLIC_HEADERS ARG_PRIVATE_HEADERS)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "tollvan1_library(${name}): no header ${header}")
    endif()
    set(kinds own)
    if(header IN_LIST ARG_PUBLIC_HEADERS)
      list(APPEND kinds public)
    endif()
    foreach(kind IN LISTS kinds)
      get_filename_component(folder ${root}/${kind}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${kind}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${root}/public PRIVATE ${root}/own)
  # A header added or removed changes the links: configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CMakeLists.txt)
endfunction()
