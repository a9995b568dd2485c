#pragma once
// Qt's own texts (the standard buttons of message boxes, the file and
// folder dialogs) in the interface's language, from Qt's catalogues
// (Debian's qt6-translations-l10n). Our own texts are not Qt's to
// translate; this covers only what Qt draws by itself.

#include <QString>

class QCoreApplication;

namespace sonalt {

// Installs Qt's catalogue for language (an ISO 639 code such as "ja") into
// app, replacing one installed before. English is Qt's own language and
// needs none. False when language has no catalogue here: Qt's texts then
// stay English.
bool InstallQtTranslations(QCoreApplication& app, const QString& language);

}  // namespace sonalt
