// Methods by declaration: the declaration's name finds the entry, its
// argument and result types pick the C signature the function is called
// with, so that no call goes through a mismatched function type.

#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "host/host_impl.h"

namespace host {
namespace {

constexpr size_t kMaxArguments = 4;

enum class ValueKind { None, Integer, Boolean, Object };

struct Signature {
  std::string name;
  std::vector<ValueKind> arguments;
  // Per argument: its name and its declared type as written ("s", "Sprite").
  std::vector<std::string> argumentNames, argumentTypes;
  ValueKind result = ValueKind::None;
  std::string problem;      // empty when the declaration can be called
  bool namesClass = false;  // a type was found among the registered classes
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The type after "as" in `text` ("x as Integer", ") as Sprite"), and the
// word before it (the argument's name).
bool typeAfterAs(const Runtime::Impl& h, const std::string& text, ValueKind& kind, std::string& problem,
                 bool& namesClass, std::string* name = nullptr, std::string* typeName = nullptr) {
  const std::vector<std::string> w = words(text);
  if (w.empty()) return false;
  size_t i = 0;
  while (i < w.size() && !sameName(w[i], "as")) ++i;
  if (i + 1 >= w.size()) {
    problem = "\"" + text + "\" has no type";
    return true;
  }
  const std::string& type = w[i + 1];
  if (name && i > 0) *name = w[i - 1];
  if (typeName) *typeName = type;
  if (sameName(type, "Integer") || sameName(type, "Color"))
    kind = ValueKind::Integer;
  else if (sameName(type, "Boolean"))
    kind = ValueKind::Boolean;
  else if (sameName(type, "Picture") || sameName(type, "Sprite") || sameName(type, "Graphics"))
    kind = ValueKind::Object;
  else if (h.findClass(type))
    kind = ValueKind::Object, namesClass = true;
  else
    problem = "the type " + type + " cannot be passed";
  return true;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string declarationName(const std::string& declaration) {
  const size_t paren = declaration.find('(');
  if (paren != std::string::npos) return trimmed(declaration.substr(0, paren));
  const std::vector<std::string> w = words(declaration);
  return w.empty() ? std::string() : w[0];
}

namespace {

Signature parse(const Runtime::Impl& h, const std::string& declaration) {
  Signature s;
  s.name = declarationName(declaration);
  std::string tail;
  const size_t open = declaration.find('(');
  if (open != std::string::npos) {
    const size_t close = declaration.find(')', open);
    if (close == std::string::npos) {
      s.problem = "the declaration has no closing parenthesis";
      return s;
    }
    std::istringstream list(declaration.substr(open + 1, close - open - 1));
    for (std::string item; std::getline(list, item, ',');) {
      ValueKind kind = ValueKind::None;
      std::string name, type;
      if (!typeAfterAs(h, item, kind, s.problem, s.namesClass, &name, &type)) continue;
      if (!s.problem.empty()) return s;
      s.arguments.push_back(kind);
      s.argumentNames.push_back(name);
      s.argumentTypes.push_back(type);
    }
    tail = declaration.substr(close + 1);
  } else {
    const size_t space = declaration.find_first_of(" \t", declaration.find_first_not_of(" \t"));
    tail = space == std::string::npos ? std::string() : declaration.substr(space);
  }
  typeAfterAs(h, tail, s.result, s.problem, s.namesClass);
  if (s.arguments.size() > kMaxArguments) s.problem = "more than 4 arguments";
  return s;
}

template <class T>
T argument(intptr_t v) {
  if constexpr (std::is_same_v<T, int32_t>)
    return int32_t(v);
  else if constexpr (std::is_same_v<T, bool>)
    return v != 0;
  else
    return reinterpret_cast<HostObject>(v);
}

template <class T>
intptr_t resultWord(T r) {
  if constexpr (std::is_same_v<T, bool>)
    return r ? 1 : 0;
  else if constexpr (std::is_same_v<T, HostObject>)
    return reinterpret_cast<intptr_t>(r);
  else
    return r;
}

template <class R, class... A>
intptr_t invoke(void* fn, HostObject self, const intptr_t* args) {
  auto f = reinterpret_cast<R (*)(HostObject, A...)>(fn);
  return [&]<size_t... I>(std::index_sequence<I...>)->intptr_t {
    if constexpr (std::is_void_v<R>) {
      f(self, argument<A>(args[I])...);
      return 0;
    } else {
      return resultWord(f(self, argument<A>(args[I])...));
    }
  }
  (std::index_sequence_for<A...>{});
}

// Appends one C parameter type per declared argument, then calls.
template <class R, class... A>
intptr_t dispatch(const std::vector<ValueKind>& kinds, void* fn, HostObject self, const intptr_t* args) {
  constexpr size_t i = sizeof...(A);
  if (i == kinds.size()) return invoke<R, A...>(fn, self, args);
  if constexpr (i < kMaxArguments) {
    switch (kinds[i]) {
      case ValueKind::Integer: return dispatch<R, A..., int32_t>(kinds, fn, self, args);
      case ValueKind::Boolean: return dispatch<R, A..., bool>(kinds, fn, self, args);
      case ValueKind::Object: return dispatch<R, A..., HostObject>(kinds, fn, self, args);
      case ValueKind::None: break;
    }
  }
  return 0;
}

intptr_t callWith(const Signature& s, void* fn, HostObject self, const intptr_t* args) {
  switch (s.result) {
    case ValueKind::None: return dispatch<void>(s.arguments, fn, self, args);
    case ValueKind::Integer: return dispatch<int32_t>(s.arguments, fn, self, args);
    case ValueKind::Boolean: return dispatch<bool>(s.arguments, fn, self, args);
    case ValueKind::Object: return dispatch<HostObject>(s.arguments, fn, self, args);
  }
  return 0;
}

const MethodEntry* methodByName(const ClassDef& cls, const std::string& name) {
  for (const MethodEntry& m : cls.methods())
    if (m.declaration && sameName(declarationName(m.declaration), name)) return &m;
  return nullptr;
}

// A method found by name and its declaration parsed, as a call needs them.
struct Prepared {
  const MethodEntry* entry = nullptr;
  std::string declaration;  // the entry's, when it was parsed
  Signature signature;
};

}  // namespace

// A runtime's prepared methods, by the class's address and the name.
struct PreparedMethods {
  std::unordered_map<std::string, Prepared> byKey;
};

namespace {

// The method of that name, parsed once for every call of it: kept while the
// class's entry and its declaration stay as they were, except where a type
// was found among the registered classes, which can change.
const Prepared& prepare(Runtime::Impl& h, const ClassDef& cls, const std::string& name) {
  if (!h.preparedMethods) h.preparedMethods = std::make_shared<PreparedMethods>();
  std::string key(reinterpret_cast<const char*>(&cls), sizeof(&cls));
  key += name;
  Prepared& p = h.preparedMethods->byKey[key];
  const std::span<const MethodEntry> methods = cls.methods();
  // (std::less orders pointers into different arrays too.)
  const std::less<const MethodEntry*> before;
  const bool kept = p.entry && !before(p.entry, methods.data()) && before(p.entry, methods.data() + methods.size()) &&
                    p.entry->declaration && p.declaration == p.entry->declaration && !p.signature.namesClass;
  if (kept) return p;
  p.entry = methodByName(cls, name);
  if (!p.entry) h.fatal(cls.name + " has no method " + name);
  p.declaration = p.entry->declaration;
  p.signature = parse(h, p.declaration);
  return p;
}

std::string where(const Prepared& p, const ClassDef& cls) { return "method \"" + p.declaration + "\" of " + cls.name; }

}  // namespace

intptr_t Runtime::call(HostObject object, const std::string& name, std::vector<intptr_t> args) {
  Impl& h = *impl_;
  if (!object) {
    const std::string method = declarationName(name);
    h.fatal("call of " + method + " on a null object (" + h.ownersOf(method, Impl::Member::Method) + ")");
  }
  Object& o = h.use(object, "call");
  const Prepared& p = prepare(h, *o.cls, name);
  const Signature& s = p.signature;
  void* const function = p.entry->function;
  if (!s.problem.empty()) h.fatal(where(p, *o.cls) + " cannot be called: " + s.problem);
  if (!function) h.fatal(where(p, *o.cls) + " has no function");
  if (args.size() != s.arguments.size())
    h.fatal(where(p, *o.cls) + " takes " + std::to_string(s.arguments.size()) + " arguments, not " +
            std::to_string(args.size()));
  // The plugin reads an object argument as the class it declares: one of
  // another class never reaches it.
  std::string at;  // made only for an object argument
  for (size_t i = 0; i < args.size(); ++i) {
    if (s.arguments[i] != ValueKind::Object || !args[i]) continue;
    if (at.empty()) at = where(p, *o.cls);
    const Object& given = h.use(reinterpret_cast<HostObject>(args[i]), at.c_str());
    if (sameName(given.cls->name, s.argumentTypes[i])) continue;
    const std::string argument = s.argumentNames[i].empty() ? std::string() : " (" + s.argumentNames[i] + ")";
    h.error(at + ": argument " + std::to_string(i + 1) + argument + " is declared as " + s.argumentTypes[i] +
            " but was given a " + given.cls->name + " object " + describe(given.address) +
            "; the method was not called");
    return 0;
  }
  // The memo's entries stay where they are while others are added; one that
  // a nested call parses again is read by this call only before it calls.
  return callWith(s, function, object, args.data());
}

HostObject Runtime::callObject(HostObject object, const std::string& name, std::vector<intptr_t> args) {
  return reinterpret_cast<HostObject>(call(object, name, std::move(args)));
}

}  // namespace host

extern "C" void* kvhost_KOVALoadObjectMethod(HostObject object, const char* declaration) noexcept {
  host::Runtime::Impl& h = host::serviceImpl("KOVALoadObjectMethod");
  host::Object* o = h.serviceObject(object, "KOVALoadObjectMethod");
  if (!o || !declaration) return nullptr;
  for (const MethodEntry& m : o->cls->methods())
    if (m.declaration && std::string(m.declaration) == declaration) return m.function;
  const MethodEntry* m = host::methodByName(*o->cls, host::declarationName(declaration));
  return m ? m->function : nullptr;
}
