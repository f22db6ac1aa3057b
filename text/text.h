// The system's text: a byte string of at most 255 single-byte characters.
// Every value that is longer keeps its first characters, as the DOS
// length-prefixed strings that the BBS files store do. Bytes are never
// interpreted as UTF-8.
#ifndef QUELMARK_TEXT_TEXT_H_
#define QUELMARK_TEXT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quelmark {

class Text {
 public:
  static constexpr std::size_t kMaxLength = 255;

  Text() = default;
  Text(std::string_view chars) : chars_(chars.substr(0, kMaxLength)) {}
  Text(const char* chars) : Text(std::string_view(chars)) {}
  Text(const std::string& chars) : Text(std::string_view(chars)) {}

  std::size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  char operator[](std::size_t i) const { return chars_[i]; }
  unsigned char byteAt(std::size_t i) const { return static_cast<unsigned char>(chars_[i]); }
  char back() const { return chars_.back(); }
  std::string_view view() const { return chars_; }
  const std::string& str() const { return chars_; }

  // The first `count` characters (all of them when shorter).
  Text first(std::size_t count) const { return Text(std::string_view(chars_).substr(0, count)); }
  // Characters from `pos` on (empty when `pos` lies beyond the end).
  Text from(std::size_t pos) const {
    return pos >= chars_.size() ? Text() : Text(std::string_view(chars_).substr(pos));
  }

  // Appends as much as fits.
  Text& append(std::string_view more) {
    chars_.append(more.substr(0, kMaxLength - chars_.size()));
    return *this;
  }
  Text& push(char c) {
    if (chars_.size() < kMaxLength) chars_.push_back(c);
    return *this;
  }
  void popBack() { chars_.pop_back(); }

  friend Text operator+(const Text& a, std::string_view b) {
    Text joined = a;
    joined.append(b);
    return joined;
  }
  friend Text operator+(const Text& a, const Text& b) { return a + b.view(); }
  friend Text operator+(const Text& a, const char* b) { return a + std::string_view(b); }
  friend Text operator+(const Text& a, const std::string& b) { return a + std::string_view(b); }
  friend bool operator==(const Text& a, const Text& b) = default;
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == b; }

 private:
  std::string chars_;
};

}  // namespace quelmark

#endif  // QUELMARK_TEXT_TEXT_H_
