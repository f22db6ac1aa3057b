#include "bbs/bbs.h"

#include <optional>

#include "bbs/insertion.h"
#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// A file whose length is not a whole number of its records is another
// version of the format, or damaged: writing our records into such files
// would destroy a board.
void requireWholeRecords(std::uint64_t size, std::size_t recordSize, const char* name,
                         Where where = Where::current()) {
  if (size % recordSize != 0) raiseIncompatibleSize(name, where);
}

// Locked as the tosser files are: a second run that shifted the same file
// at the same time would lose and duplicate records.
void openMessageFile(DataFile& file, const PathMap& paths, const Text& directory,
                     std::size_t recordSize, const char* name) {
  if (file.open(paths, addTrailingBackslash(directory) + name, DataFile::Sharing::denyWrite) != 0) {
    fatalReadError(name);
  }
  requireWholeRecords(file.size(), recordSize, name);
}

}  // namespace

// The open and the read of record 0 are tested together: a file that
// cannot be opened and one shorter than a record are both "Error reading".
void loadIniquityConfig(BbsState& bbs, const Settings& settings) {
  constexpr const char* kName = kIniquityConfigName;
  DataFile config;
  if (config.open(settings.paths,
                  addTrailingBackslash(settings.run.bbsPath) + kIniquityConfigFile) != 0) {
    fatalReadError(kName);
  }
  std::uint64_t size = config.size();
  if (size < IniquityConfig::kSize) fatalReadError(kName);
  requireWholeRecords(size, IniquityConfig::kSize, kName);
  if (config.readAt(0, bbs.iniquityConfig.bytes) != IniquityConfig::kSize) fatalReadError(kName);
  config.close();
}

void loadRenegadeConfig(BbsState& bbs, const Settings& settings) {
  constexpr const char* kName = kRenegadeConfigName;
  DataFile config;
  if (config.open(settings.paths, addTrailingBackslash(settings.run.bbsPath) + kName) != 0) {
    fatalReadError(kName);
  }
  std::uint64_t size = config.size();
  std::optional<RenegadeLayout> layout = renegadeLayoutOfSize(size);
  if (!layout) {
    // Shorter than the older record is a read error (100), whatever its
    // length; past it, another format.
    if (size >= RenegadeConfig::kOlderSize) raiseIncompatibleSize(kName);
    layout = RenegadeLayout::older;
  }
  bbs.renegadeConfig = readRenegadeConfig(config, *layout);
  config.close();
  bbs.renegadeDataDirectory = addTrailingBackslash(bbs.renegadeConfig.dataDirectory());
  bbs.renegadeMessageRoot = addTrailingBackslash(bbs.renegadeConfig.messageRoot());
  bbs.renegadeMessageDirectory = addTrailingBackslash(bbs.renegadeConfig.messageDirectory());
  bbs.renegadeConfigLoaded = true;
  if (*layout == RenegadeLayout::later) {
    bbs.baseTemplate = readBaseTemplate(settings.paths, bbs.renegadeDataDirectory);
    if (bbs.baseTemplate.state == RenegadeBaseTemplate::State::used) {
      bbs.renegadeLaterTemplate = bbs.baseTemplate.record;
    }
  }
}

RenegadeDefaults renegadeDefaults(const BbsState& bbs) {
  RenegadeDefaults defaults;
  if (!bbs.renegadeConfigLoaded) return defaults;
  defaults.origin = bbs.renegadeConfig.defaultOrigin();
  if (bbs.baseTemplate.state == RenegadeBaseTemplate::State::used) {
    defaults.baseTemplate = &bbs.baseTemplate.record;
  }
  return defaults;
}

std::uint64_t openBbsFiles(BbsState& bbs, const Settings& settings) {
  std::uint64_t count = 0;
  switch (settings.run.bbsKind) {
    case BbsKind::none:
      return 0;
    case BbsKind::renegade: {
      const RenegadeLayout layout = bbs.renegadeConfig.layout;
      const std::size_t recordSize = messageBaseRecordSize(layout);
      openMessageFile(bbs.messageBases, settings.paths, bbs.renegadeDataDirectory, recordSize,
                      kMessageBasesName);
      count = recordCount(bbs.messageBases, recordSize);
      bbs.firstQwkNumber = firstQwkNumber(bbs.messageBases, layout);
      bbs.recordsAtOpen = count;
      break;
    }
    case BbsKind::iniquity:
      loadIniquityConfig(bbs, settings);
      openMessageFile(bbs.messageAreas, settings.paths, bbs.iniquityConfig.dataDirectory(),
                      IniquityAreaRecord::kSize, kMessageAreasName);
      count = recordCount(bbs.messageAreas, IniquityAreaRecord::kSize);
      break;
  }
  // END from the settings is the board's to resolve against this count,
  // once; END in a later override line is resolved at each insertion. The
  // settings stay as they were read.
  return count;
}

std::uint64_t insertBbsRecord(BbsState& bbs, BbsKind kind, std::int32_t position,
                              std::uint32_t batch) {
  switch (kind) {
    case BbsKind::none:
      return 0;
    case BbsKind::renegade:
      if (bbs.renegadeConfig.layout == RenegadeLayout::later) {
        return insertRecord(bbs.messageBases, bbs.renegadeLaterTemplate.bytes, position, bbs.gap,
                            batch);
      }
      return insertRecord(bbs.messageBases, bbs.renegadeTemplate.bytes, position, bbs.gap, batch);
    case BbsKind::iniquity:
      return insertRecord(bbs.messageAreas, bbs.iniquityTemplate.bytes, position, bbs.gap, batch);
  }
  return 0;
}

void closeBbsGap(BbsState& bbs) { closeRecordGap(bbs.gap); }

void closeBbsFiles(BbsState& bbs, BbsKind kind) {
  closeRecordGap(bbs.gap);
  switch (kind) {
    case BbsKind::none:
      return;
    case BbsKind::renegade:
      bbs.messageBases.close();
      return;
    case BbsKind::iniquity:
      bbs.messageAreas.close();
      return;
  }
}

}  // namespace quelmark
