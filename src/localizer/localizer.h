#pragma once
// The translator of a session: pages and messages are written in English, and a language file
// (an INI file "Languages/<language>.lng" of the data folder) may replace their texts.
//
//   [Translations]  frmLogin.Caption                the page's title
//                   frmLogin.btnOK.Caption          a control's caption (an edit's text)
//                   frmLogin.btnOK.Hint             a control's hint
//                   frmTimesheet.Reports1.Caption   a menu entry's caption
//   [Messages]      <the English message>=<its translation>
//
// Keys are matched without regard to letter case; a missing key or an empty value keeps the
// English text. Nothing is cached: every call reads the file again, so an edited file takes
// effect at once.
#include <string>

namespace hw::web {
class Page;
}

namespace hw {

class TLocalizer {
public:
    // Full path of the language file; empty until a page sets it (no translation).
    std::string LanguageFile;

    // Translates the captions and hints of the page and of every control in it, depth-first;
    // a control whose tag is -1 is skipped together with everything inside it. Menu entries
    // are translated wherever they are. The entries of lists are never replaced: the lists of
    // web pages keep the items the page gave them.
    void TranslateForm(web::Page& frm) const;

    // The [Messages] value for the text, or the text itself when there is none.
    std::string TranslateText(const std::string& sText) const;
};

}  // namespace hw
