#pragma once
// Icon resources as Qt icons: icon 128 is the program's own, compiled in
// from resources/icons in every size drawn for it.

#include <QIcon>

namespace sonalt {

// The icon of a resource id; a null icon for an id without one.
QIcon IconResource(int iconResourceId);

}  // namespace sonalt
