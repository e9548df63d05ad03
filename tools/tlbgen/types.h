/*
 * Turns the type names of a description into a category and, for declared types, a pointer to the
 * definition and its library. Resolver.resolve tries the built-in names first and then findType,
 * which searches the library itself before its imports. The slot and enumeration queries work on
 * the types found that way. Results point into the libraries given to the constructor, so those
 * must outlive both the Resolver and its results and stay unchanged meanwhile.
 */
#pragma once
// What a type name in a description stands for, across the library and its imports.

#include <string>
#include <vector>

#include "tools/tlbgen/model.h"

namespace tlbgen {

struct TypeInfo {
  enum class Category {
    Unknown, Long, Short, Double, Bstr, Bool, Date, Variant, Color, Enum, Interface, Dispatch, UnknownIface,
    DispInterface,
  } category = Category::Unknown;
  bool byRef = false;              // VARIANT*, BSTR*
  const Type* type = nullptr;      // enumerations and interfaces
  const Library* library = nullptr;  // where `type` is defined
};

class Resolver {
 public:
  // Keeps references, not copies: a temporary vector of imports would be gone before the first
  // lookup.
  Resolver(const Library& lib, const std::vector<Library>& imports) : lib_(lib), imports_(imports) {}

  TypeInfo resolve(const std::string& name) const {
    TypeInfo t;
    std::string base = name;
    // Only one star is taken off, so "VARIANT**" leaves "VARIANT*", which is not a built-in name.
    if (base.ends_with("*")) {
      t.byRef = true;
      base.pop_back();
    }
    using C = TypeInfo::Category;
    if (base == "long") t.category = C::Long;
    else if (base == "short") t.category = C::Short;
    else if (base == "double") t.category = C::Double;
    else if (base == "BSTR") t.category = C::Bstr;
    else if (base == "VARIANT_BOOL") t.category = C::Bool;
    else if (base == "DATE") t.category = C::Date;
    else if (base == "VARIANT") t.category = C::Variant;
    else if (base == "OLE_COLOR") t.category = C::Color;
    else if (base == "IDispatch") t.category = C::Dispatch;
    else if (base == "IUnknown") t.category = C::UnknownIface;
    else if (const Type* found = findType(base, &t.library)) {
      t.type = found;
      // A type of another kind stays Unknown although type and library are set, so callers must go
      // by the category.
      t.category = found->kind == Type::Kind::Enum            ? C::Enum
                   : found->kind == Type::Kind::Dual          ? C::Interface
                   : found->kind == Type::Kind::DispInterface ? C::DispInterface
                                                              : C::Unknown;
    }
    // Only texts and variants go by reference.
    if (t.byRef && t.category != C::Bstr && t.category != C::Variant) t.category = C::Unknown;
    // For "long*" this returns Unknown with byRef still true.
    return t;
  }

  const Type* findType(const std::string& name, const Library** where = nullptr) const {
    if (const Type* t = lib_.find(name)) {
      if (where) *where = &lib_;
      return t;
    }
    // The first import that has the name wins, so the order of imports decides between duplicates.
    for (const auto& i : imports_) {
      if (const Type* t = i.find(name)) {
        if (where) *where = &i;
        return t;
      }
    }
    return nullptr;
  }

  // Compares addresses, not just names, so an imported type that shares its name with a local one
  // is not taken for local.
  bool isLocal(const Type& t) const { return lib_.find(t.name) == &t; }

  // One past the last slot of a dual interface.
  int endSlot(const Type& t) const {
    // Slots 0 to 6 belong to IUnknown (three methods) and IDispatch (four).
    int slot = 7;
    if (t.base != "IDispatch") {
      // Recurses down to IDispatch, so the chain of bases must not loop. With one member in IA and
      // one in IB based on IA, IA ends at 8 and IB at 9. A base that is not found counts as
      // IDispatch.
      if (const Type* b = findType(t.base)) slot = endSlot(*b);
    }
    return slot + static_cast<int>(t.members.size());
  }

  bool enumHasValue(const Type& e, const std::string& value) const {
    for (const auto& v : e.values) {
      if (v.name == value) return true;
    }
    return false;
  }

  const Library& library() const { return lib_; }
  const std::vector<Library>& imports() const { return imports_; }

 private:
  const Library& lib_;
  const std::vector<Library>& imports_;
};

}  // namespace tlbgen
