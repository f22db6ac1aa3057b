#include "bbs/bbs.h"

namespace quelmark {

// Placeholder until the message base files land.
Text buildMessagePath(const Text& echomailPath, const Text& fileName) {
  return echomailPath + fileName + "\\";
}
void loadRenegadeConfig(BbsState&, Settings&) {}
void openBbsFiles(BbsState&, Settings&) {}
void fillRenegadeTemplate(RenegadeAreaRecord&, const BaseSettings&) {}
void fillIniquityTemplate(IniquityAreaRecord&, const BaseSettings&) {}
void buildRenegadeRecord(BbsState&, BbsKind, const Text&, const Text&, const Text&) {}
void buildIniquityRecord(IniquityAreaRecord&, const Text&, const Text&, const Text&) {}
void insertBbsRecord(BbsState&, BbsKind, std::int32_t) {}
void closeBbsFiles(BbsState&, BbsKind) {}
Text RenegadeConfig::dataDirectory() const { return Text(); }
Text RenegadeConfig::messageRoot() const { return Text(); }
NodeAddress RenegadeConfig::address(std::size_t) const { return NodeAddress{}; }
Text RenegadeAreaRecord::name() const { return Text(); }
Text RenegadeAreaRecord::fileName() const { return Text(); }
Text RenegadeAreaRecord::messagePath() const { return Text(); }
Text RenegadeAreaRecord::acs() const { return Text(); }
std::uint8_t RenegadeAreaRecord::anonymous() const { return 0; }
std::uint8_t RenegadeAreaRecord::aka() const { return 0; }
Text RenegadeAreaRecord::originLine() const { return Text(); }
Text IniquityConfig::dataDirectory() const { return Text(); }

}  // namespace quelmark
