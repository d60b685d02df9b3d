# KV_VERSION ("1.0.0"), read from plugin/version.h, where the plugin's
# version is written once. Also usable from a script (cmake -P).
file(READ ${CMAKE_CURRENT_LIST_DIR}/../plugin/version.h KV_VERSION_HEADER)
set(KV_VERSION)
foreach(part MAJOR MINOR PATCH)
  if(NOT KV_VERSION_HEADER MATCHES "\n#define KV_VERSION_${part} ([0-9]+)\n")
    message(FATAL_ERROR "plugin/version.h defines no KV_VERSION_${part}")
  endif()
  list(APPEND KV_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN KV_VERSION "." KV_VERSION)
