// The key codes an application reads: the names of host/key_codes.h agree
// with the plugin's own key table, each name's key makes KeyTest true for it,
// and the table of docs/reference.md is the one made here from the plugin's
// table. Run with KV_WRITE_REFERENCE=1 to write that table into the page.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/key_codes.h"
#include "support/fixture.h"
#include "support/windows_skip.h"
#include "surface/keyboard.h"

extern "C" void KOVAPluginMain(HostResolver resolver);

namespace {

constexpr const char* kPage = KV_SOURCE_DIR "/docs/reference.md";
constexpr const char* kBegin =
    "<!-- key table: made from the plugin's key table by tests/reference_keys_internal_test.cpp -->\n";
constexpr const char* kEnd = "<!-- key table: end -->\n";

const host::KeyCodeName* nameOfCode(int code) {
  for (const host::KeyCodeName& n : host::kKeyCodeNames)
    if (n.code == code) return &n;
  return nullptr;
}

const host::KeyCodeName* nameOfKey(int virtualKey) {
  for (const host::KeyCodeName& n : host::kKeyCodeNames)
    if (n.virtualKey == virtualKey) return &n;
  return nullptr;
}

bool inPluginTable(int code, int virtualKey) {
  for (const KeyTableEntry& e : kKeyTable)
    if (e.hostKey == code && e.virtualKey == virtualKey) return true;
  return false;
}

// One row per host code that some key sets, in order of code: its name and
// the keys that set it, in the order of the plugin's table.
std::string keyTable() {
  std::map<int, std::vector<int>> keysOf;
  for (const KeyTableEntry& e : kKeyTable) {
    std::vector<int>& keys = keysOf[e.hostKey];
    if (std::find(keys.begin(), keys.end(), e.virtualKey) == keys.end()) keys.push_back(e.virtualKey);
  }
  std::ostringstream out;
  out << "| Code | Name in `host/key_codes.h` | Set by (Windows virtual key) |\n|---:|---|---|\n";
  for (const auto& [code, keys] : keysOf) {
    const host::KeyCodeName* name = nameOfCode(code);
    out << "| " << code << " | " << (name ? "`" + std::string(name->name) + "`" : std::string("none")) << " | ";
    for (size_t i = 0; i < keys.size(); ++i) {
      const host::KeyCodeName* key = nameOfKey(keys[i]);
      std::string label = key ? key->label : "no key";
      if (label == "|" || label == "\\") label = "`" + label + "`";
      out << (i ? ", " : "") << label << " (" << keys[i] << ")";
    }
    out << " |\n";
  }
  return out.str();
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KeyCodeNames, AgreeWithThePluginsTable) {
  std::set<std::string> names;
  std::set<int> codes, keys;
  for (const host::KeyCodeName& n : host::kKeyCodeNames) {
    SCOPED_TRACE(n.name);
    EXPECT_TRUE(names.insert(n.name).second) << "a name twice";
    EXPECT_TRUE(codes.insert(n.code).second) << "two names for one code";
    EXPECT_TRUE(keys.insert(n.virtualKey).second) << "two names for one key";
    EXPECT_TRUE(inPluginTable(n.code, n.virtualKey))
        << "the plugin's table has no entry " << n.code << " for key " << int(n.virtualKey);
  }
  // Every key of the table has its name; 61 is no key that Windows sends.
  for (const KeyTableEntry& e : kKeyTable) {
    if (e.virtualKey == 61) continue;
    EXPECT_TRUE(keys.count(e.virtualKey)) << "key " << int(e.virtualKey) << " has no name";
  }
  EXPECT_EQ(host::KeyLeft, 123);
  EXPECT_EQ(host::KeySpace, 49);
}

class KeyCodeNamesThroughTheHost : public kvtest::Fixture {
 protected:
  KOVAPluginMainFn entry() const override { return &KOVAPluginMain; }
};

TEST_F(KeyCodeNamesThroughTheHost, EachNamesKeyMakesKeyTestTrueForIt) {
  KV_NEEDS_DEVICE();
  auto [window, surface] = surfaceWindow(64, 64);
  for (const host::KeyCodeName& n : host::kKeyCodeNames) {
    SCOPED_TRACE(n.name);
    EXPECT_FALSE(rt().call(surface, "KeyTest", {n.code}));
    kvKeyDown(n.virtualKey);
    EXPECT_TRUE(rt().call(surface, "KeyTest", {n.code}));
    kvKeyUp(n.virtualKey);
    EXPECT_FALSE(rt().call(surface, "KeyTest", {n.code}));
  }
}

TEST(ReferencePage, KeyTableIsTheOneMadeFromThePluginsTable) {
  const std::string page = readFile(kPage);
  ASSERT_FALSE(page.empty()) << "cannot read " << kPage;
  const size_t begin = page.find(kBegin), end = page.find(kEnd);
  ASSERT_NE(begin, std::string::npos) << kPage << " has no line " << kBegin;
  ASSERT_NE(end, std::string::npos) << kPage << " has no line " << kEnd;
  ASSERT_LT(begin, end);
  const size_t from = begin + strlen(kBegin);
  const std::string table = keyTable();
  if (const char* write = getenv("KV_WRITE_REFERENCE"); write && *write == '1') {
    std::ofstream(kPage, std::ios::binary) << page.substr(0, from) << table << page.substr(end);
    printf("wrote the key table into %s\n", kPage);
    return;
  }
  EXPECT_EQ(page.substr(from, end - from), table)
      << "the key table of " << kPage << " differs from the plugin's: run this test with KV_WRITE_REFERENCE=1";
}

}  // namespace
