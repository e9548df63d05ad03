// Checks a description before anything is generated: every fault stops tlbgen with its line.

#include <map>
#include <set>

#include "tools/tlbgen/model.h"
#include "tools/tlbgen/types.h"

namespace tlbgen {

namespace {

// Generated dispatch keeps arguments in a fixed array of this size.
constexpr size_t kMaxParams = 16;

// Being noreturn lets the cases in checkDefault end in a call to this without a break and without
// falling into the next case.
[[noreturn]] void fail(int line, const std::string& message) { throw DataError(line, message); }

bool isAccessor(const std::string& kind) { return kind == "get" || kind == "put" || kind == "putref"; }

// Two members may share a DISPID only as the accessors of one property (each kind once).
void checkDispid(const Member& m, const std::multimap<int32_t, const Member*>& seen) {
  // Each earlier holder of the DISPID has to pair with m, not just one of them. With get and put
  // of Name both on 5, a putref of Name on 5 still passes, while a second get fails against the
  // first get.
  const auto range = seen.equal_range(m.id);
  for (auto it = range.first; it != range.second; ++it) {
    const Member& other = *it->second;
    const bool pair = isAccessor(m.kind) && isAccessor(other.kind) && m.name == other.name && m.kind != other.kind;
    if (!pair) {
      fail(m.line, "DISPID " + std::to_string(m.id) + " of '" + m.name + "' is already used by '" + other.name +
                       "' (line " + std::to_string(other.line) + ")");
    }
  }
}

// Expects p.defaultValue to be set and the type to be known; checkParam sees to both before
// calling.
void checkDefault(const Resolver& r, const Param& p) {
  const Default& d = *p.defaultValue;
  const TypeInfo t = r.resolve(p.type);
  const std::string where = "default " + p.defaultText + " of '" + p.name + "'";
  switch (t.category) {
    case TypeInfo::Category::Long:
    case TypeInfo::Category::Short: {
      // The bounds are compared in 64 bits, so a value too large for the type is still seen whole.
      // 40000 passes for a long but fails for a short, whose upper bound is 32767.
      const int64_t lo = t.category == TypeInfo::Category::Long ? INT32_MIN : INT16_MIN;
      const int64_t hi = t.category == TypeInfo::Category::Long ? INT32_MAX : INT16_MAX;
      if (d.kind != Default::Kind::Integer || d.integer < lo || d.integer > hi) {
        fail(p.line, where + " does not fit " + p.type);
      }
      return;
    }
    case TypeInfo::Category::Enum:
      // A number only has to fit 32 bits and need not match a named value; a name must be one that
      // the enumeration has.
      if (d.kind == Default::Kind::Integer && d.integer >= INT32_MIN && d.integer <= INT32_MAX) return;
      if (d.kind == Default::Kind::Text && r.enumHasValue(*t.type, d.text)) return;
      fail(p.line, where + " is no value of " + p.type);
    case TypeInfo::Category::Double:
      // The parser reads 1 as Integer and 1.5 as Real, so both kinds count as numbers here.
      if (d.kind == Default::Kind::Integer || d.kind == Default::Kind::Real) return;
      fail(p.line, where + " is not a number");
    case TypeInfo::Category::Bstr:
      // The parser gives quoted text and bare names the same kind, Text. Only defaultText keeps
      // the quotes, so its first character tells "abc" from abc.
      if (d.kind == Default::Kind::Text && p.defaultText.front() == '"' && !p.type.ends_with("*")) return;
      fail(p.line, where + " is not a text in double quotes");
    default:
      fail(p.line, where + ": parameters of type " + p.type + " take no default");
  }
}

// Serves parameters and results alike. Unknown types are turned away first because the later tests
// rely on the resolved category.
void checkParam(const Resolver& r, const Param& p, bool isResult) {
  const TypeInfo t = r.resolve(p.type);
  if (t.category == TypeInfo::Category::Unknown) fail(p.line, "unknown type '" + p.type + "'");
  if (t.category == TypeInfo::Category::DispInterface) {
    fail(p.line, "'" + p.type + "' is a dispinterface: it cannot be passed");
  }
  if (isResult && t.byRef) fail(p.line, "a result cannot be of type " + p.type);
  // The parser marks results as Out too, yet they are written without a pointer, so they must be
  // left out of this rule.
  if (!isResult && p.direction != Param::Direction::In && !t.byRef) {
    fail(p.line, "an out parameter must be BSTR* or VARIANT*");
  }
  if (p.defaultValue) checkDefault(r, p);
  // The parser sets optional whenever a default is given, so the missing default has to be tested
  // as well. An optional long without a default fails; an optional VARIANT passes.
  if (p.optional && !p.defaultValue && t.category != TypeInfo::Category::Variant) {
    fail(p.line, "optional '" + p.name + "' without a default must be VARIANT or VARIANT*");
  }
}

void checkMemberShape(const Resolver& r, const Member& m) {
  if (m.params.size() > kMaxParams) fail(m.line, "more than 16 parameters");
  bool optionalSeen = false;
  for (const auto& p : m.params) {
    checkParam(r, p, false);
    if (p.optional) optionalSeen = true;
    // A put's value comes last, even after optional index parameters, so puts are exempt. In a
    // method, (a:VARIANT optional, b:long) fails at b.
    if (optionalSeen && !p.optional && m.kind != "put" && m.kind != "putref") {
      fail(p.line, "'" + p.name + "' follows an optional parameter");
    }
  }
  if (m.result) checkParam(r, *m.result, true);
  if (m.kind == "get" && !m.result) fail(m.line, "a get needs a result (-> type name)");
  if ((m.kind == "put" || m.kind == "putref") && (m.params.empty() || m.result)) {
    fail(m.line, "a put takes the value as its last parameter and has no result");
  }
  if (m.kind == "event" && m.result) fail(m.line, "events have no result");
}

// Checks one dual interface against its base chain. The map done holds the types of this library
// that have already passed, which is what makes the order of declarations matter.
void checkDual(const Library& lib, const Resolver& r, const Type& t, std::map<std::string, const Type*>& done) {
  // IUnknown has three methods and IDispatch four, which fill slots 0 to 6, so an interface
  // directly on IDispatch starts at 7.
  int slot = 7;
  std::multimap<int32_t, const Member*> ids;
  if (t.base != "IDispatch") {
    const Type* base = r.findType(t.base);
    if (!base || base->kind != Type::Kind::Dual) fail(t.line, "unknown base interface '" + t.base + "'");
    // Applies to bases in the same library only; imported ones have no order to keep. A type that
    // names itself as base fails here too, since it enters done only after its own check.
    if (r.isLocal(*base) && !done.count(base->name)) fail(t.line, "base '" + t.base + "' must come before '" + t.name + "'");
    slot = r.endSlot(*base);
    // Collects the DISPIDs of all ancestors, so a derived member cannot reuse one except to
    // complete a property of the same name.
    for (const Type* b = base; b; b = b->base == "IDispatch" ? nullptr : r.findType(b->base)) {
      for (const auto& m : b->members) ids.emplace(m.id, &m);
    }
  }
  for (const auto& m : t.members) {
    // Slots must run without gaps or repeats in the order written. Directly on IDispatch, three
    // members need 7, 8 and 9; writing 7, 9 stops at the second one.
    if (m.slot != slot) {
      fail(m.line, "'" + m.name + "' is in slot " + std::to_string(m.slot) + "; the next free slot is " +
                       std::to_string(slot));
    }
    ++slot;
    // Must run before the member is added to ids, or the member would clash with itself.
    checkDispid(m, ids);
    ids.emplace(m.id, &m);
    checkMemberShape(r, m);
  }
  (void)lib;
}

// Members here have no slots to check. The parser gives them the kind "event", which is no
// accessor, so two of them can never share a DISPID, even when one is undeclared.
void checkDispInterface(const Resolver& r, const Type& t) {
  std::multimap<int32_t, const Member*> ids;
  for (const auto& m : t.members) {
    checkDispid(m, ids);
    ids.emplace(m.id, &m);
    checkMemberShape(r, m);
  }
}

void checkCoClass(const Resolver& r, const Type& t) {
  bool defaultInterface = false, defaultSource = false;
  for (const auto& i : t.impls) {
    const Type* target = r.findType(i.interface);
    if (!target || (target->kind != Type::Kind::Dual && target->kind != Type::Kind::DispInterface)) {
      fail(i.line, "unknown interface '" + i.interface + "'");
    }
    if (i.isSource && target->kind != Type::Kind::DispInterface) fail(i.line, "a source must be a dispinterface");
    if (!i.isSource && target->kind != Type::Kind::Dual) fail(i.line, "'" + i.interface + "' can only be a source");
    // Each direction has its own flag, so a coclass may have one default interface and one default
    // source, but not two of either.
    bool& seen = i.isSource ? defaultSource : defaultInterface;
    if (i.isDefault && seen) fail(i.line, "a second default");
    if (i.isDefault) seen = true;
  }
}

}  // namespace

void check(const Library& lib, const std::vector<Library>& imports) {
  if (lib.name.empty()) fail(1, "no library statement");
  const Resolver r(lib, imports);
  // Maps each GUID to the line that first used it. The library's own entry has 0, which no real
  // line has, and the message below uses that to tell the two apart.
  std::map<std::string, int> guids{{lib.libid, 0}};
  std::map<std::string, int> names;
  // Imported names go in first, so a local type cannot take the name of an imported one.
  for (const auto& i : imports) {
    for (const auto& t : i.types) names.emplace(t.name, 0);
  }
  std::map<std::string, int> valueNames;
  std::map<std::string, const Type*> done;
  for (const auto& t : lib.types) {
    // A failed emplace leaves the old entry in place, so the lookup below still finds the line of
    // the first use.
    if (!guids.emplace(t.guid, t.line).second) {
      const int first = guids[t.guid];
      fail(t.line, "GUID " + t.guid + " of '" + t.name + "' is already used" +
                       (first ? " (line " + std::to_string(first) + ")" : " by the library"));
    }
    // IDispatch is where the walk up the bases in checkDual ends, so no described type may take
    // that name.
    if (!names.emplace(t.name, t.line).second || t.name == "IDispatch" || t.name == "IUnknown") {
      fail(t.line, "a second type named '" + t.name + "'");
    }
    for (const auto& a : t.attrs) {
      static const std::set<std::string> known = {"nonextensible", "oleautomation", "hidden",
                                                  "creatable", "noncreatable", "restricted"};
      if (!known.count(a)) fail(t.line, "unknown attribute '" + a + "'");
    }
    switch (t.kind) {
      case Type::Kind::Dual:
        checkDual(lib, r, t, done);
        break;
      case Type::Kind::DispInterface:
        checkDispInterface(r, t);
        break;
      case Type::Kind::Enum:
        for (const auto& v : t.values) {
          // The parser keeps 64 bits, so the range is tested here. 0xFFFFFFFF reads as 4294967295
          // and is refused; the same bits have to be written as -1.
          if (v.value < INT32_MIN || v.value > INT32_MAX) fail(v.line, "'" + v.name + "' is outside 32 bits");
          // valueNames spans the whole library, so two different enumerations cannot share a value
          // name either.
          if (!valueNames.emplace(v.name, v.line).second) fail(v.line, "a second value named '" + v.name + "'");
        }
        break;
      case Type::Kind::CoClass:
        checkCoClass(r, t);
        break;
    }
    // Added only after the checks above have passed, which checkDual relies on when it looks for a
    // base.
    done.emplace(t.name, &t);
  }
}

}  // namespace tlbgen
