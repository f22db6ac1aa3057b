// The BBS message base files: the package's configuration, the record of
// each new base, and its insertion into MBASES.DAT or MSGAREA.DAT.
#ifndef QUELMARK_BBS_BBS_H_
#define QUELMARK_BBS_BBS_H_

#include <cstdint>

#include "bbs/iniquity.h"
#include "bbs/insertion.h"
#include "bbs/renegade.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "text/text.h"

namespace quelmark {

struct BbsState {
  RenegadeConfig renegadeConfig;
  bool renegadeConfigLoaded = false;
  Text renegadeDataDirectory;
  Text renegadeMessageRoot;       // ends in a backslash
  Text renegadeMessageDirectory;  // where the board keeps each base's message files
  // MBASES.DEF, looked for on a board of the later layout.
  RenegadeBaseTemplate baseTemplate;
  IniquityConfig iniquityConfig;
  DataFile messageBases;  // MBASES.DAT
  DataFile messageAreas;  // MSGAREA.DAT
  // The run-wide templates, filled for every base whatever the BBS kind.
  RenegadeAreaRecord renegadeTemplate;
  RenegadeLaterAreaRecord renegadeLaterTemplate;
  IniquityAreaRecord iniquityTemplate;
  // The QWK conference number of the run's first Renegade base, and the
  // records MBASES.DAT held then.
  std::uint16_t firstQwkNumber = 1;
  std::uint64_t recordsAtOpen = 0;
  // The room made for the run of bases under way.
  RecordGap gap;
};

// The room of the message path and of the description (the name) in the
// records of both packages.
inline constexpr std::size_t kMessagePathLength = 40;
inline constexpr std::size_t kDescriptionLength = 40;
inline constexpr std::size_t kRecordFileNameLength = 8;

// echomailPath + fileName, cut to 40, a trailing backslash ensured, cut to 40.
Text buildMessagePath(const Text& echomailPath, const Text& fileName);

// With RENEGADE, after the settings: reads RENEGADE.DAT under bbsPath in
// the layout its length tells, with its data directory and message root.
// On a board of the later layout, also MBASES.DEF: where it is one record,
// the run's template starts from it.
void loadRenegadeConfig(BbsState& bbs, const Settings& settings);

// With INIQUITY: reads record 0 of iniquity.dat under bbsPath, with its
// data directory (done by openBbsFiles).
void loadIniquityConfig(BbsState& bbs, const Settings& settings);

// What the loaded RENEGADE.DAT and MBASES.DEF give a new base (nothing
// before the load).
RenegadeDefaults renegadeDefaults(const BbsState& bbs);

// The run's first open of the board: the message base file of the BBS
// kind (iniquity.dat first for INIQUITY). Gives the records it holds, 0 for
// BbsKind::none.
std::uint64_t openBbsFiles(BbsState& bbs, const Settings& settings);

// The BBS halves of filling the templates from one base's settings. Where
// no line gave ORIGINLINE the origin is the board's; with MBASES.DEF every
// field no line gave a key for is the template's (in the flag word, each
// bit whose option key no line gave).
void fillRenegadeTemplate(RenegadeAreaRecord& record, const BaseSettings& base,
                          const RenegadeDefaults& board = {});
void fillRenegadeLaterTemplate(RenegadeLaterAreaRecord& record, const BaseSettings& base,
                               const RenegadeDefaults& board = {});
void fillIniquityTemplate(IniquityAreaRecord& record, const BaseSettings& base);

// The per-base fields of both Renegade templates. With RENEGADE also the
// QWK conference number of the board's record: the run's first number,
// one more for each base before this one.
void buildRenegadeRecord(BbsState& bbs, BbsKind kind, const Text& description, const Text& fileName,
                         const Text& messagePath);
// The QWK conference number in the Renegade template of the board's layout.
std::uint16_t templateQwkNumber(const BbsState& bbs);
void buildIniquityRecord(IniquityAreaRecord& record, const Text& description, const Text& fileName,
                         const Text& messagePath);

// Inserts the template of `kind` (for RENEGADE the one of the board's
// layout) before record `position` (counted from 1) and gives the place it
// took, counted from 1; nothing and 0 for BbsKind::none. A position below
// 1 other than END stops the run with 10. With a `batch` of more than one,
// this base begins a run of that many that go in one after another: one
// shift makes room for all of them (insertRecord with a gap).
std::uint64_t insertBbsRecord(BbsState& bbs, BbsKind kind, std::int32_t position,
                              std::uint32_t batch = 1);

// The slots of a run of bases that stopped before its end closed, so that
// the file holds what inserting its bases one by one would have left.
void closeBbsGap(BbsState& bbs);

// The end of the run: closes the file of `kind` (and any gap in it first).
void closeBbsFiles(BbsState& bbs, BbsKind kind);

}  // namespace quelmark

#endif  // QUELMARK_BBS_BBS_H_
