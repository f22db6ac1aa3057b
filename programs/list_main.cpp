// quelmark-list: lists the records of a message base file or the areas of
// a tosser area file, read only.
#include <iostream>
#include <string>
#include <vector>

#include "inspect/listing.h"

int main(int argc, char** argv) {
  using namespace quelmark;
  std::vector<std::string> args(argv + 1, argv + argc);
  ListRequest request = parseListArguments(args);
  switch (request.action) {
    case ListRequest::Action::help:
      std::cout << listUsage();
      return 0;
    case ListRequest::Action::version:
      std::cout << "quelmark-list " << QUELMARK_VERSION << '\n';
      return 0;
    case ListRequest::Action::usageError:
      std::cerr << "quelmark-list: " << request.error << " (see --help)\n";
      return kListFailed;
    case ListRequest::Action::list:
      break;
  }
  try {
    return listFile(std::cout, std::cerr, request.path, request.kind);
  } catch (const Stop& stop) {
    std::cout.flush();
    std::cerr << listStopMessage(request.path, stop) << '\n';
    return listExitCode(stop);
  }
}
