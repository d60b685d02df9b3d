# What `cmake --install` puts in one folder: the module, kv-inspect, the
# reference page for application authors and the licence, side by side, so
# that kv-inspect finds the module beside itself. On Windows the folder is
# build/<preset>/dist/KVSpriteSurface600 unless a prefix is given, and the
# `dist` target builds just what goes in it, makes the folder afresh and
# zips it beside itself.
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
# OPTIONAL is decided when installing, so the page is taken as soon as it is there.
install(FILES ${CMAKE_SOURCE_DIR}/docs/reference.md DESTINATION . OPTIONAL)
if(NOT WIN32)
  # The stand-in for Windows, which the module and kv-inspect load from their own folder.
  install(TARGETS win32 LIBRARY DESTINATION .)
endif()

if(WIN32)
  set(KV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
  set(KV_DIST_FOLDER KVSpriteSurface600)
  set(KV_DIST_ZIP KVSpriteSurface600-${KV_VERSION}.zip)
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX ${KV_DIST_DIR}/${KV_DIST_FOLDER} CACHE PATH "The folder to hand over" FORCE)
  endif()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KV_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${KV_DIST_DIR}/${KV_DIST_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E chdir ${KV_DIST_DIR}
            ${CMAKE_COMMAND} -E tar cf ${KV_DIST_ZIP} --format=zip -- ${KV_DIST_FOLDER}
    COMMENT "The folder ${KV_DIST_DIR}/${KV_DIST_FOLDER} and ${KV_DIST_DIR}/${KV_DIST_ZIP}"
    VERBATIM)
  add_dependencies(dist KVSpriteSurface600 kv-inspect)
endif()
