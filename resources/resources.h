#pragma once
// The program's resources as data: dialog templates 100 (about box), 102
// (main dialog) and 130 (test-text dialog), the string table, the version,
// and the initial lists of combo boxes, which a template does not carry.
// Every backend builds its windows from these; nothing here draws.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/dialog_template.h"
#include "resources/resource_ids.h"
#include "resources/version.h"

namespace sonalt {

// The popup menu's one item (command kTextTestCommandId).
inline constexpr std::string_view kTextTestMenuText = "正弦波のテキストデータを出力";

const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& ConvertDialogTemplate();
const DialogTemplate& TextTestDialogTemplate();

// The template with this id, or null.
const DialogTemplate* FindDialogTemplate(int templateId);

// The string resource, or nothing when there is none.
std::optional<std::string> LoadString(int stringId);

// The items a combo box of a template starts with, in their order; empty
// for any other control.
std::span<const std::string_view> InitialComboItems(int templateId, int controlId);

}  // namespace sonalt
