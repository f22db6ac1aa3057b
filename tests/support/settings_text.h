// Helpers of the settings tests: the whole state the keys reach, as text,
// so that a comparison shows every field that differs and nothing hides in
// a field a test forgot to look at.
#ifndef QUELMARK_TESTS_SUPPORT_SETTINGS_TEXT_H_
#define QUELMARK_TESTS_SUPPORT_SETTINGS_TEXT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/stop.h"
#include "settings/settings.h"
#include "tests/support/stops.h"

namespace quelmark::testing {

// Puts the text in quotes and writes quotes, backslashes and bytes outside printable ASCII as \x
// with two hex digits. Different texts therefore never look alike, and a line break in a value
// cannot split its line: the three bytes a, quote, b come out as "a\x22b".
inline std::string shown(std::string_view text) {
  std::string out = "\"";
  for (char byte : text) {
    // Made unsigned first: where char is signed, byte 0xE9 would reach the format as -23 and come
    // out as \xFFFFF, cut off by the buffer.
    auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// Gives one name=value line per listed field in a fixed order, so two states compare as plain
// strings. A field added to BaseSettings shows up in comparisons only once it has a line here.
inline std::string describe(const BaseSettings& base) {
  std::string out;
  auto number = [&](const char* name, unsigned value) {
    out += std::string(name) + "=" + std::to_string(value) + "\n";
  };
  auto text = [&](const char* name, const Text& value) {
    out += std::string(name) + "=" + shown(value.view()) + "\n";
  };
  number("flags", base.flags);
  text("acs", base.acs);
  text("postAcs", base.postAcs);
  text("mciAcs", base.mciAcs);
  text("sysopAcs", base.sysopAcs);
  number("anonymous", base.anonymous);
  number("maxMessages", base.maxMessages);
  text("originLine", base.originLine);
  text("sponsor", base.sponsor);
  number("originLineNum", base.originLineNum);
  number("textColor", base.textColor);
  number("quoteColor", base.quoteColor);
  number("tearColor", base.tearColor);
  number("originLineColor", base.originLineColor);
  number("aka", base.aka);
  number("originAka", base.originAka);
  return out;
}

// Everything but the override copy, which only the override lines touch.
inline std::string describe(const Settings& settings) {
  const RunSettings& run = settings.run;
  std::string out = describe(settings.defaults);
  out += "insertBefore=" + shown(run.insertBefore.view()) + "\n";
  out += "bbsPath=" + shown(run.bbsPath.view()) + "\n";
  out += "tosserPath=" + shown(run.tosserPath.view()) + "\n";
  out += "bbsKind=" + std::to_string(static_cast<int>(run.bbsKind)) + "\n";
  out += "tosserKind=" + std::to_string(static_cast<int>(run.tosserKind)) + "\n";
  out += "echomailPath=" + shown(run.echomailPath.view()) + "\n";
  out += "groupLetter=" + std::to_string(run.groupLetter) + "\n";
  // Entries keep their order, so the same addresses in another order give another text. The point
  // is written even when it is 0, as in connection=2:280/464.0.
  for (const NodeAddress& a : settings.connections.entries) {
    out += "connection=" + std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
           std::to_string(a.node) + "." + std::to_string(a.point) + "\n";
  }
  for (std::size_t i = 0; i < settings.paths.drives.size(); ++i) {
    // A drive without a value gets no line; index 2, when set, gives a line that starts with
    // driveC.
    if (settings.paths.drives[i]) {
      out += "drive" + std::string(1, static_cast<char>('A' + i)) + "=" +
             shown(*settings.paths.drives[i]) + "\n";
    }
  }
  return out;
}

}  // namespace quelmark::testing

#endif  // QUELMARK_TESTS_SUPPORT_SETTINGS_TEXT_H_
