/*
 * Bodies that do no work: the getters return an empty text or 0, and opening, filling, appending
 * and closing leave their arguments untouched. A program can link only one definition of each
 * function.
 */
#include "tosser/gecho.h"

namespace quelmark {

// Placeholder until the area file lands.
Text GechoAreaRecord::areaName() const { return Text(); }
Text GechoAreaRecord::comment() const { return Text(); }
Text GechoAreaRecord::messagePath() const { return Text(); }
std::uint8_t GechoAreaRecord::group() const { return 0; }
void openGechoFiles(GechoState&, const Settings&) {}
void fillGechoTemplate(GechoAreaRecord&, const BaseSettings&) {}
void fillGechoBase(GechoAreaRecord&, const Text&, const Text&, const Text&, std::uint8_t) {}
void appendGechoArea(GechoState&, const ConnectionList&) {}
void closeGechoFiles(GechoState&) {}

}  // namespace quelmark
