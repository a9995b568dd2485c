/*
 * Collects the program's icon from its compiled-in PNGs, one per size; any id but the program's
 * yields a null icon.
 */
#include "gui/qt/app_icon.h"

#include <QString>

#include "resources/resource_ids.h"

namespace sonalt {

QIcon IconResource(int iconResourceId) {
  if (iconResourceId != kAppIconId) return {};
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/sonalt/icons/%1/sonalt.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace sonalt
