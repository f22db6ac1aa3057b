/*
 * These bodies parse and store nothing: a whole line becomes the key with an empty value, and the
 * next base gets the defaults as they stand.
 */
#include "settings/settings.h"

namespace quelmark {

// Placeholder until the key table lands.
void applySetting(Settings&, BaseSettings&, const Text&, const Text&) {}
KeyValue splitKeyValue(const Text& line) { return KeyValue{line, Text()}; }
void readSettingsFile(Settings&) {}
void applyOverrideLine(Settings&, const Text&) {}
BaseSettings settingsForNextBase(Settings& settings) { return settings.defaults; }
void addConnection(ConnectionList&, const Text&) {}

}  // namespace quelmark
