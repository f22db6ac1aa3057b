/*
 * Turns tags into DOS file names of at most 8 characters and keeps the names given out distinct.
 * dosNameOf filters and cuts the tag; unnumberedNameOf and claim start from its result and put
 * rising numbers in place of its end until the name is usable, and claim goes on until it is also
 * free in the book and by the board callback. The book's keys are cut and upper-cased, so case
 * makes no difference.
 */
#include "import/import_names.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/paths.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::string_view kDosPunctuation = "_-!#$%&'()@^{}~";

bool isDosNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kDosPunctuation.find(c) != std::string_view::npos;
}

std::string keyOf(const Text& name) { return upperCase(name.first(kNameLength)).str(); }

// The tag's own name with `number` in place of its end.
Text numbered(const Text& own, std::uint32_t number) {
  std::string digits = std::to_string(number);
  // The inner min keeps the subtraction from wrapping below zero when a number has more than 8
  // digits.
  return own.first(kNameLength - std::min(digits.size(), kNameLength)) + digits;
}

bool usable(const Text& name) { return !name.empty() && !isDosDeviceName(name.view()); }

}  // namespace

Text dosNameOf(const Text& tag) {
  Text name;
  const Text upper = upperCase(tag);
  for (char c : upper.view()) {
    if (name.size() == kNameLength) break;
    if (isDosNameCharacter(c)) name.push(c);
  }
  return name;
}

FileNameBook::FileNameBook(std::function<bool(const Text&)> onBoard)
    : onBoard_(std::move(onBoard)) {}

void FileNameBook::take(const Text& name) { names_.insert(keyOf(name)); }

bool FileNameBook::taken(const Text& name) const {
  return names_.contains(keyOf(name)) || (onBoard_ && onBoard_(name));
}

Text unnumberedNameOf(const Text& tag) {
  const Text own = dosNameOf(tag);
  Text name = own;
  for (std::uint32_t number = 1; !usable(name); ++number) name = numbered(own, number);
  return name;
}

Text FileNameBook::claim(const Text& tag) {
  const Text own = dosNameOf(tag);
  Text name = own;
  // A reference into the map, so number++ below is kept for the next tag with this own name.
  std::uint32_t& number = nextNumber_.try_emplace(own.str(), 1).first->second;
  // DOS can open no file or folder that bears a device's name.
  while (!usable(name) || taken(name)) name = numbered(own, number++);
  take(name);
  return name;
}

}  // namespace quelmark
