// Properties by name: the field of the declared type at `param` of the
// instance record (the standard accessor), or the registered getter and
// setter called with `param`.

#include <string.h>

#include "host/host_impl.h"

namespace host {
namespace {

enum class FieldType { Integer, Boolean, Object };

bool fieldType(const char* type, FieldType& out) {
  const std::string t = type ? type : "";
  if (sameName(t, "Integer") || sameName(t, "Color"))
    out = FieldType::Integer;
  else if (sameName(t, "Boolean"))
    out = FieldType::Boolean;
  else if (sameName(t, "Picture") || sameName(t, "Sprite") || sameName(t, "Graphics"))
    out = FieldType::Object;
  else
    return false;
  return true;
}

size_t fieldWidth(FieldType t) {
  switch (t) {
    case FieldType::Integer: return sizeof(int32_t);
    case FieldType::Boolean: return 1;
    case FieldType::Object: return sizeof(HostObject);
  }
  return 0;
}

// The first entry of that name wins, with case ignored. Entries without a name are passed over.
const PropertyEntry* findProperty(const ClassDef& cls, const std::string& name) {
  for (const PropertyEntry& p : cls.properties())
    if (p.name && sameName(p.name, name)) return &p;
  return nullptr;
}

std::string what(const Object& o, const PropertyEntry& p) {
  return "property " + std::string(p.name) + " of " + o.cls->name;
}

// The field a standard accessor reads or writes, checked to lie inside the record.
char* field(const Runtime::Impl& h, const Object& o, const PropertyEntry& p, FieldType& type) {
  if (!fieldType(p.type, type))
    h.fatal(what(o, p) + " has the type " + (p.type ? p.type : "(none)") + ", which a standard accessor cannot handle");
  if (p.param < 0 || size_t(p.param) + fieldWidth(type) > o.cls->dataSize())
    h.fatal(what(o, p) + " lies at " + std::to_string(p.param) + ", outside the instance record of " +
            std::to_string(o.cls->dataSize()) + " bytes");
  return static_cast<char*>(h.instance(o)) + p.param;
}

// A registered getter gets the object's address and `param`, and its answer is passed on
// unchanged; only the standard accessor goes through field() and its checks. A getter of 0 marks a
// property that cannot be read, which ends the process.
intptr_t read(const Runtime::Impl& h, Object& o, const PropertyEntry& p) {
  if (p.getter == 0) h.fatal(what(o, p) + " cannot be read");
  if (p.getter != StandardAccessor) return reinterpret_cast<PropertyGetter>(p.getter)(o.address, p.param);
  FieldType type;
  const char* f = field(h, o, p, type);
  switch (type) {
    case FieldType::Integer: {
      int32_t v;
      // Copied bytewise because nothing here requires `param` to be aligned for the type.
      memcpy(&v, f, sizeof(v));
      return v;
    }
    case FieldType::Boolean: return *f != 0;
    case FieldType::Object: {
      intptr_t v;
      memcpy(&v, f, sizeof(v));
      return v;
    }
  }
  return 0;
}

// The counterpart of read(), with the same split between a registered setter and the standard
// accessor. A registered setter receives the value whole, without a look at the declared type.
void write(const Runtime::Impl& h, Object& o, const PropertyEntry& p, intptr_t value) {
  if (p.setter == 0) h.fatal(what(o, p) + " cannot be written");
  if (p.setter != StandardAccessor) {
    reinterpret_cast<PropertySetter>(p.setter)(o.address, p.param, value);
    return;
  }
  FieldType type;
  char* f = field(h, o, p, type);
  switch (type) {
    case FieldType::Integer: {
      // The standard accessor keeps the low 32 bits of the value.
      const int32_t v = int32_t(value);
      memcpy(f, &v, sizeof(v));
      break;
    }
    // Any non-zero value is stored as 1.
    case FieldType::Boolean: *f = value != 0; break;
    // As registered: the host stores the reference and takes no lock.
    case FieldType::Object: memcpy(f, &value, sizeof(value)); break;
  }
}

const PropertyEntry& property(const Runtime::Impl& h, const Object& o, const std::string& name) {
  const PropertyEntry* p = findProperty(*o.cls, name);
  if (!p) h.fatal(o.cls->name + " has no property " + name);
  return *p;
}

// The object behind `object` for reading or writing the property `name`.
Object& owner(const Runtime::Impl& h, HostObject object, const std::string& name, const char* what) {
  if (!object)
    h.fatal(std::string(what) + " of " + name + " on a null object (" +
            h.ownersOf(name, Runtime::Impl::Member::Property) + ")");
  return h.use(object, what);
}

// A value for a property whose type is a class: nil, or an object of that
// class. One of another class is a host error, and the value is not set.
bool fits(Runtime::Impl& h, const Object& o, const PropertyEntry& p, intptr_t value) {
  const std::string type = p.type ? p.type : "";
  FieldType field;
  const bool object = fieldType(p.type, field) ? field == FieldType::Object : h.findClass(type) != nullptr;
  if (!object || value == 0) return true;
  const Object& given = h.use(reinterpret_cast<HostObject>(value), what(o, p).c_str());
  if (sameName(given.cls->name, type)) return true;
  h.error(what(o, p) + " is declared as " + type + " but was given a " + given.cls->name + " object " +
          describe(given.address) + "; it was not set");
  return false;
}

}  // namespace

intptr_t Runtime::get(HostObject object, const std::string& name) {
  Object& o = owner(*impl_, object, name, "get");
  return read(*impl_, o, property(*impl_, o, name));
}

void Runtime::set(HostObject object, const std::string& name, intptr_t value) {
  Object& o = owner(*impl_, object, name, "set");
  const PropertyEntry& p = property(*impl_, o, name);
  if (fits(*impl_, o, p, value)) write(*impl_, o, p, value);
}

// The reference comes back as get() reads it; no lock is taken on the way.
HostObject Runtime::getObject(HostObject object, const std::string& name) {
  return reinterpret_cast<HostObject>(get(object, name));
}

void Runtime::setObject(HostObject object, const std::string& name, HostObject value) {
  set(object, name, reinterpret_cast<intptr_t>(value));
}

}  // namespace host

// Unlike Runtime::set, a missing object, name, property or setter is answered with false. The type
// is tested here even for a property with its own setter, and Boolean passes as well as Integer. A
// standard field outside the record is still fatal, in field().
extern "C" bool kvhost_KOVASetPropValueInt(HostObject object, const char* name, int32_t value) noexcept {
  host::Runtime::Impl& h = host::serviceImpl("KOVASetPropValueInt");
  host::Object* o = h.serviceObject(object, "KOVASetPropValueInt");
  if (!o) return false;
  const PropertyEntry* p = name ? host::findProperty(*o->cls, name) : nullptr;
  host::FieldType type;
  // A property the object lacks, or one that takes no integer, answers false.
  if (!p || !p->setter || !host::fieldType(p->type, type) || type == host::FieldType::Object) return false;
  host::write(h, *o, *p, value);
  return true;
}
