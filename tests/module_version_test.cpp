// The module's version resource, read the way Windows reads it (version.dll's
// GetFileVersionInfo and VerQueryValue) from the file the host loaded: it is
// there, its numbers and its text agree with each other and with
// plugin/version.h, and it names the file it is in.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "plugin/version.h"
#include "support/fixture.h"

namespace {

class ModuleVersion : public kvtest::Fixture {};

#ifdef _WIN32

// version.dll, looked up at run time so that the tests link nothing beyond
// what every test links.
class VersionApi {
 public:
  VersionApi() : dll_(LoadLibraryA("version.dll")) {
    size_ = find<decltype(&GetFileVersionInfoSizeA)>("GetFileVersionInfoSizeA");
    read_ = find<decltype(&GetFileVersionInfoA)>("GetFileVersionInfoA");
    query_ = find<decltype(&VerQueryValueA)>("VerQueryValueA");
  }
  ~VersionApi() {
    if (dll_) FreeLibrary(dll_);
  }
  VersionApi(const VersionApi&) = delete;
  VersionApi& operator=(const VersionApi&) = delete;

  bool available() const { return size_ && read_ && query_; }

  // The whole version information of the file; empty when it has none.
  std::vector<char> of(const std::string& path) const {
    DWORD ignored = 0;
    const DWORD size = size_(path.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !read_(path.c_str(), 0, size, block.data())) block.clear();
    return block;
  }

  // The value at `subBlock` in `block`, and its length; null when absent.
  const void* value(const std::vector<char>& block, const std::string& subBlock, UINT* length) const {
    void* found = nullptr;
    *length = 0;
    if (!query_(block.data(), subBlock.c_str(), &found, length)) return nullptr;
    return found;
  }

 private:
  template <typename Fn>
  Fn find(const char* name) const {
    return dll_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll_, name))) : nullptr;
  }

  HMODULE dll_;
  decltype(&GetFileVersionInfoSizeA) size_ = nullptr;
  decltype(&GetFileVersionInfoA) read_ = nullptr;
  decltype(&VerQueryValueA) query_ = nullptr;
};

std::string loadedModulePath() {
  HMODULE module = GetModuleHandleA(KV_MODULE_FILE);
  char path[MAX_PATH];
  const DWORD n = module ? GetModuleFileNameA(module, path, sizeof path) : 0;
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

TEST_F(ModuleVersion, TheLoadedModuleCarriesItsVersion) {
  const std::string path = loadedModulePath();
  ASSERT_FALSE(path.empty()) << "the host loaded no " KV_MODULE_FILE;
  VersionApi api;
  ASSERT_TRUE(api.available()) << "version.dll or its functions are missing";
  const std::vector<char> block = api.of(path);
  ASSERT_FALSE(block.empty()) << path << " has no version resource";

  UINT length = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(api.value(block, "\\", &length));
  ASSERT_NE(fixed, nullptr) << "no fixed file information";
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = (DWORD(KV_VERSION_MAJOR) << 16) | KV_VERSION_MINOR, low = DWORD(KV_VERSION_PATCH) << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "flagged as debug, pre-release or patched";

  // The strings are found under the first language and code page that the
  // resource lists, as Explorer finds them.
  const auto* translation = static_cast<const WORD*>(api.value(block, "\\VarFileInfo\\Translation", &length));
  ASSERT_NE(translation, nullptr) << "no translation listed";
  ASSERT_GE(length, 2 * sizeof(WORD));
  char table[16];
  snprintf(table, sizeof table, "%04x%04x", translation[0], translation[1]);

  char numbers[48];
  snprintf(numbers, sizeof numbers, "%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
           static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
           static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)));
  const std::string fileName = path.substr(path.find_last_of("\\/") + 1);
  struct Field {
    const char* name;
    std::string expected;
  };
  const Field fields[] = {
      {"FileVersion", KV_VERSION_TEXT},
      {"FileVersion", numbers},
      {"ProductVersion", KV_VERSION_TEXT},
      {"ProductName", "KVSpriteSurface600"},
      {"InternalName", "KVSpriteSurface600"},
      {"OriginalFilename", fileName},
      {"FileDescription", KV_DESCRIPTION},
      {"LegalCopyright", KV_COPYRIGHT},
      {"CompanyName", "the KVSpriteSurface600 authors"},
  };
  for (const Field& f : fields) {
    const std::string where = std::string("\\StringFileInfo\\") + table + "\\" + f.name;
    const auto* text = static_cast<const char*>(api.value(block, where, &length));
    if (!text) {
      ADD_FAILURE() << "the resource has no " << f.name;
      continue;
    }
    EXPECT_EQ(std::string(text), f.expected) << f.name;
  }
}

#else

TEST_F(ModuleVersion, TheLoadedModuleCarriesItsVersion) {
  GTEST_SKIP() << "a version resource is a Windows module's; this build's module is " KV_PRODUCT_NAME ".so";
}

#endif

}  // namespace
