#include "localizer/localizer.h"

#include <optional>

#include "config/config_error.h"
#include "config/ini_file.h"
#include "web/menu.h"
#include "web/page.h"

namespace hw {
namespace {

constexpr const char* kTranslations = "Translations";
constexpr const char* kMessages = "Messages";
constexpr int kSkipTranslation = -1;

// An unreadable language file reads as an empty one: nothing is translated.
std::optional<IniFile> OpenLanguageFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    try {
        return IniFile::Open(path, FormatSettings::Invariant());
    } catch (const ConfigError&) {
        return std::nullopt;
    }
}

std::string Translation(const IniFile& ini, const std::string& key)
{
    return ini.ReadString(kTranslations, key, "");
}

bool IsMenuEntry(const web::Control& control)
{
    return dynamic_cast<const web::MenuItem*>(&control) != nullptr;
}

// Captions and hints of the page and its controls. The page's own caption key has no control
// name in it ("frmLogin.Caption").
void TranslateControls(const IniFile& ini, const std::string& pageName, web::Control& control, bool isPage)
{
    if (!IsMenuEntry(control)) {
        const std::string prefix = isPage ? pageName : pageName + "." + control.Name();
        if (std::string caption = Translation(ini, prefix + ".Caption"); !caption.empty())
            control.SetCaption(std::move(caption));
        if (!isPage) {
            if (std::string hint = Translation(ini, prefix + ".Hint"); !hint.empty())
                control.SetHint(std::move(hint));
        }
        control.TranslateOwnTexts([&ini](const std::string& text) {
            std::string translation = ini.ReadString(kMessages, text, "");
            return translation.empty() ? text : translation;
        });
    }
    for (const auto& child : control.Children()) {
        if (child->Tag() != kSkipTranslation)
            TranslateControls(ini, pageName, *child, false);
    }
}

// Menu entries belong to the page wherever they are placed, so they are translated even inside
// a skipped part of the page.
void TranslateMenuEntries(const IniFile& ini, const std::string& pageName, web::Control& control)
{
    if (IsMenuEntry(control)) {
        if (std::string caption = Translation(ini, pageName + "." + control.Name() + ".Caption"); !caption.empty())
            control.SetCaption(std::move(caption));
    }
    for (const auto& child : control.Children())
        TranslateMenuEntries(ini, pageName, *child);
}

}  // namespace

void TLocalizer::TranslateForm(web::Page& frm) const
{
    const std::optional<IniFile> ini = OpenLanguageFile(LanguageFile);
    if (!ini)
        return;
    TranslateControls(*ini, frm.Name(), frm, true);
    TranslateMenuEntries(*ini, frm.Name(), frm);
}

std::string TLocalizer::TranslateText(const std::string& sText) const
{
    const std::optional<IniFile> ini = OpenLanguageFile(LanguageFile);
    if (!ini)
        return sText;
    std::string translation = ini->ReadString(kMessages, sText, "");
    return translation.empty() ? sText : translation;
}

}  // namespace hw
