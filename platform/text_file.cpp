/*
 * Reads a text file by bytes and by lines through one buffer. Both ways of opening end in
 * startReading, which sizes the buffer and rewinds to the first byte of text; readLine then draws
 * on nextByte, and that on peekByte, where refilling, the end of the file and Ctrl-Z are handled.
 * The bytes from pos_ up to filled_ are still unread, and once ended_ is set, reading gives -1
 * until a rewind.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_file.h"

namespace quelmark {

namespace {

constexpr std::size_t kTextBuffer = 64 * 1024;
constexpr int kCtrlZ = 0x1A;

}  // namespace

TextFile::~TextFile() { close(); }

std::int16_t TextFile::open(const PathMap& map, const Text& name) {
  close();
  std::string hostPath;
  std::int16_t error = openExisting(map, name, O_RDONLY, fd_, hostPath);
  if (error == 0) startReading();
  return error;
}

std::int16_t TextFile::openReadOnly(const std::string& hostPath) {
  close();
  std::int16_t error = openHostFile(hostPath, O_RDONLY, fd_);
  if (error == 0) startReading();
  return error;
}

void TextFile::startReading() {
  buffer_.resize(kTextBuffer);
  rewind();
}

int TextFile::nextByte(Where where) {
  int c = peekByte(where);
  if (c >= 0) ++pos_;
  return c;
}

int TextFile::peekByte(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (ended_) return -1;
  if (pos_ == filled_) {
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) raiseStop(kReadFault, where);
    pos_ = 0;
    filled_ = static_cast<std::size_t>(got);
    if (got == 0) {
      ended_ = true;
      return -1;
    }
  }
  // Without the cast, a byte 0xFF could become -1 and pass for the end of the file.
  int c = static_cast<unsigned char>(buffer_[pos_]);
  if (c == kCtrlZ) {
    // Ctrl-Z ends the text at once unless pastInnerCtrlZ_ is set; then it does so only with
    // nothing but blanks after it.
    if (!pastInnerCtrlZ_ || onlyBlanksFollow(where)) {
      ended_ = true;
      return -1;
    }
    // readLine counts a line before reading it, so the number noted here starts at 1.
    droppedCtrlZ_.push_back(line_);
    ++pos_;
    return peekByte(where);
  }
  return c;
}

bool TextFile::onlyBlanksFollow(Where where) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kCtrlZ;
  };
  for (std::size_t i = pos_ + 1; i < filled_; ++i) {
    if (!blank(buffer_[i])) return false;
  }
  // The rest of the file, read aside: the place of the reading stays.
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) raiseStop(kReadFault, where);
  std::vector<char> ahead(kTextBuffer);
  while (true) {
    ssize_t got = ::pread(fd_, ahead.data(), ahead.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseStop(kReadFault, where);
    if (got == 0) return true;
    for (ssize_t i = 0; i < got; ++i) {
      if (!blank(ahead[static_cast<std::size_t>(i)])) return false;
    }
    at += got;
  }
}

bool TextFile::readLine(Text& line, Where where) {
  std::string chars;
  ++line_;
  int c = nextByte(where);
  if (c < 0) {
    line = Text();
    return false;
  }
  while (c >= 0 && c != '\r' && c != '\n') {
    // Characters past the limit are read and dropped, so the rest of a long line does not become
    // the next line.
    if (chars.size() < Text::kMaxLength) chars.push_back(static_cast<char>(c));
    c = nextByte(where);
  }
  // CR LF counts as one line end, as do CR or LF alone.
  if (c == '\r' && peekByte(where) == '\n') nextByte(where);
  line = Text(chars);
  return true;
}

void TextFile::rewind(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  // Editors on other systems start a file with a UTF-8 byte order mark,
  // which would otherwise be read as the first line's first characters.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  char start[3];
  off_t text = ::pread(fd_, start, 3, 0) == 3 && std::memcmp(start, kByteOrderMark, 3) == 0 ? 3 : 0;
  if (::lseek(fd_, text, SEEK_SET) < 0) raiseStop(kReadFault, where);
  // Equal positions mark the buffer as empty, so the next peek reads from the new place.
  pos_ = filled_ = 0;
  ended_ = false;
  line_ = 0;
  droppedCtrlZ_.clear();
}

void TextFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quelmark
