# Read by cpack for each package it makes: a Debian package of a statically linked program is
# refused, with the way to build one that is not.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_TOLLVAN1_STATIC)
  message(FATAL_ERROR "tollvan1: the Debian package wants the program linked dynamically: "
                      "configure a build folder with -DTOLLVAN1_STATIC=OFF and run cpack there")
endif()
