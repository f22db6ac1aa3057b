// The texts of the stops, as every program reports them.
#include <string>

#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// The code is one byte because the lookup compares just the low 8 bits of a stop's code.
struct MessageEntry {
  std::uint8_t code;
  const char* text;
};

// The texts of the host I/O results, the file-state and device errors and
// the program faults. 7 to 11, 19 and 20 are absent: their stops carry
// their own text in haltMessage.
constexpr MessageEntry kMessages[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

}  // namespace

// Code, address and reason are replaced by each stop, but the message is not: a stop without one
// leaves the earlier haltMessage standing. That is why runErrorText asks the table first and does
// not let a message override it.
void recordStop(StopState& state, const Stop& stop) {
  state.code = stop.code;
  state.address = stop.address;
  if (!stop.message.empty()) state.haltMessage = stop.message;
  state.reason = stop.reason;
}

// The table comes first, then haltMessage, then "Unknown error". A stop's own text therefore shows
// only if its code's low byte has no entry in the table.
Text runErrorText(std::int16_t code, const Text& haltMessage) {
  // 258 is 0x0102 and -254 is 0xFF02 in 16 bits, so both are looked up as 2.
  auto low = static_cast<std::uint8_t>(code & 0xFF);
  for (const MessageEntry& entry : kMessages) {
    if (entry.code == low) return Text(entry.text);
  }
  return haltMessage.empty() ? Text("Unknown error") : haltMessage;
}

std::string errorReportLine(const StopState& state) {
  // A stop without an address still gives a complete line, with a default FailureAddress in its
  // place.
  FailureAddress address = state.address.value_or(FailureAddress{});
  // The number is the whole signed code, not the byte looked up: -254 is printed as -254 beside
  // the text of entry 2.
  std::string line = "Error #" + std::to_string(state.code) + ": ";
  line += runErrorText(state.code, state.haltMessage).str();
  line += " at " + hexWord(address.segment).str() + ":" + hexWord(address.offset).str() + ".";
  return line;
}

}  // namespace quelmark
