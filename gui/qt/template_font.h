#pragma once
// The template's font on this machine, and its dialog base units.
// ＭＳ Ｐゴシック is rarely installed on Linux; IPAPGothic (a proportional
// Gothic with the same role, from fonts-ipafont-gothic) stands in for it, so
// the Japanese texts render and the layout keeps its proportions.

#include <QFont>
#include <string>

#include "gui/qt/dialog_units.h"

namespace sonalt {

inline constexpr const char* kTemplateFontSubstitute = "IPAPGothic";

// Registers the substitute once (idempotent); TemplateFont calls it.
void InstallTemplateFontSubstitutes();

// The font named by a template at its point size; the substitute takes its
// place when the family is missing.
QFont TemplateFont(const std::string& family, int points);

// The base units of font: the average width of the 52 Latin letters and
// the font's line height, in pixels.
DialogBaseUnits BaseUnitsOf(const QFont& font);

}  // namespace sonalt
