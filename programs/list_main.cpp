// quelmark-list: lists the records of a message base file or the areas of
// a tosser area file, read only.
#include <iostream>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "listing/listing.h"
#include "platform/command_line.h"
#include "platform/standard_output.h"

int main(int argc, char** argv) {
  using namespace quelmark;
  ignoreBrokenPipe();
  // A file opened while standard output is closed would take its number.
  reserveStandardStreams();
  std::vector<std::string> args(argv + 1, argv + argc);
  ListRequest request = parseListArguments(args);
  switch (request.action) {
    case ListRequest::Action::help:
      std::cout << listUsage();
      return finishOutput("quelmark-list", 0);
    case ListRequest::Action::version:
      std::cout << "quelmark-list " << QUELMARK_VERSION << '\n';
      return finishOutput("quelmark-list", 0);
    case ListRequest::Action::usageError:
      return refuseCommandLine("quelmark-list", request.error, "nothing was read",
                               firstLine(listUsage()));
    case ListRequest::Action::list:
      break;
  }
  int code = 0;
  try {
    code = listFile(std::cout, std::cerr, request.path, request.kind);
  } catch (const Stop& stop) {
    std::cout.flush();
    std::cerr << listStopMessage(request.path, stop) << '\n';
    code = listExitCode(stop);
  }
  return finishOutput("quelmark-list", code);
}
