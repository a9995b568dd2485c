#pragma once
// A menu as data: the popup menus and the system-menu items a dialog adds.
// The backend shows it; choosing an item sends its command id to the owner.
// An item is given its source text and keeps it in the interface's language.

#include <string>
#include <string_view>
#include <vector>

#include "platform/i18n/translation.h"

namespace sonalt {

struct MenuItem {
  int id = 0;          // command id; 0 for a separator
  std::string text;    // UTF-8; '&' marks the mnemonic
  bool separator = false;
  bool enabled = true;
};

class Menu {
 public:
  void AppendMenu(int id, std::string_view text) { items.push_back({id, std::string(Translate(text)), false, true}); }
  void AppendSeparator() { items.push_back({0, {}, true, true}); }
  void Clear() { items.clear(); }
  bool IsEmpty() const { return items.empty(); }  // kept for the tests' checks of a menu
  const std::vector<MenuItem>& Items() const { return items; }
  const MenuItem* Find(int id) const {
    for (const MenuItem& item : items) {
      if (!item.separator && item.id == id) return &item;
    }
    return nullptr;
  }

 private:
  std::vector<MenuItem> items;
};

}  // namespace sonalt
