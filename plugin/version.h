// The plugin's own version, written here and nowhere else: the module's
// version resource, kv-inspect, the name of the packaged zip and the check of
// the README all read these three numbers. Plain macros, because the resource
// compiler's preprocessor reads this file too. (The interface version that
// the entry point announces to the host is another number, fixed by the host.)
#pragma once

#define KV_VERSION_MAJOR 1
#define KV_VERSION_MINOR 0
#define KV_VERSION_PATCH 0

#define KV_VERSION_STRINGIZE_(x) #x
#define KV_VERSION_STRINGIZE(x) KV_VERSION_STRINGIZE_(x)
// "1.0.0"
#define KV_VERSION_TEXT                  \
  KV_VERSION_STRINGIZE(KV_VERSION_MAJOR) \
  "." KV_VERSION_STRINGIZE(KV_VERSION_MINOR) "." KV_VERSION_STRINGIZE(KV_VERSION_PATCH)

#define KV_PRODUCT_NAME "KVSpriteSurface600"
#define KV_MODULE_FILE "KVSpriteSurface600.dll"
#define KV_DESCRIPTION "KVSpriteSurface600 2-D sprite engine plugin"
#define KV_COPYRIGHT "Copyright (c) 2027 the KVSpriteSurface600 authors (MIT License)"
