# The README states the plugin's version ("at version 1.2.3",
# "KVSpriteSurface600 1.2.3", "KVSpriteSurface600-1.2.3.zip"), and only the
# one of plugin/version.h.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/version.cmake)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../README.md readme)
string(REGEX MATCHALL "(at[ \n]version[ \n]|KVSpriteSurface600[- \n])[0-9]+\\.[0-9]+\\.[0-9]+" stated "${readme}")
if(NOT stated)
  message(FATAL_ERROR "the README states no version; plugin/version.h gives ${KV_VERSION}")
endif()
foreach(mention ${stated})
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" version "${mention}")
  if(NOT version STREQUAL KV_VERSION)
    string(REPLACE "\n" " " mention "${mention}")
    message(FATAL_ERROR "the README says \"${mention}\"; plugin/version.h gives ${KV_VERSION}")
  endif()
endforeach()
list(LENGTH stated count)
message(STATUS "the README states version ${KV_VERSION} ${count} times, as plugin/version.h does")
