/*
 * Builds the font a dialog template asks for and measures it for dialog units, naming a substitute
 * family as the next choice when the requested one is missing.
 */
#include "gui/qt/template_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace sonalt {

void InstallTemplateFontSubstitutes() {
  // The initialiser of a function-local static runs once, even with concurrent callers, so
  // repeated calls add no duplicate substitutions.
  static const bool installed = [] {
    for (const char* family : {"ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ ゴシック", "MS Gothic", "MS UI Gothic"}) {
      QFont::insertSubstitution(QString::fromUtf8(family), QString::fromUtf8(kTemplateFontSubstitute));
    }
    return true;
  }();
  (void)installed;
}

QFont TemplateFont(const std::string& family, int points) {
  InstallTemplateFontSubstitutes();
  const QString name = QString::fromUtf8(family.c_str());
  QFont font;
  // Listing the substitute explicitly as the next family keeps it in front
  // of whatever generic fallback fontconfig would otherwise choose.
  if (QFontDatabase::hasFamily(name)) {
    font.setFamilies(QStringList{name});
  } else {
    font.setFamilies(QStringList{name, QString::fromUtf8(kTemplateFontSubstitute)});
  }
  // Qt requires a positive point size, so zero or a negative value becomes 9.
  font.setPointSize(points > 0 ? points : 9);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {AverageCharWidth(letters), metrics.height()};
}

}  // namespace sonalt
