#pragma once
// The rubricator: rubric names by rubric number. Groups (first level) have one- or two-digit
// numbers; a rubric of a group has the group's number and two more digits (rubric 5 of group 11
// is 1105). Names nobody gives stay empty.

#include <array>
#include <string>

class RubricNames {
 public:
  // The highest rubric number: two-digit groups with at most 30 rubrics each stay below it.
  static constexpr int kMaxNumber = 2000;

  static constexpr bool InRange(long number) { return number >= 0 && number <= kMaxNumber; }

  // The name of a rubric number; empty for numbers nobody names or outside 0..kMaxNumber.
  const std::string& operator()(long number) const { return InRange(number) ? names_[number] : empty_; }
  // Numbers outside 0..kMaxNumber are ignored.
  void Set(long number, std::string name) {
    if (InRange(number)) names_[number] = std::move(name);
  }
  void Clear() { names_.fill({}); }

 private:
  std::array<std::string, kMaxNumber + 1> names_{};
  std::string empty_;
};
