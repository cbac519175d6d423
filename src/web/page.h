// A page: the root of a control tree, shown by one web session at a time.
#pragma once

#include "web/control.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hw::web {

class WebSession;

class Page : public Region {
public:
    // `name` is the page's name in the language files ("frmLogin").
    Page(WebSession& session, std::string name, std::string title = {});
    ~Page() override;

    WebSession& Session() const { return session_; }
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { AssignTitle(std::move(title)); }
    std::string Caption() const override { return title_; }
    void SetCaption(std::string caption) override { AssignTitle(std::move(caption)); }

    // Random per instance: an event posted from an older page (or an older instance of this
    // page) is recognised and refused.
    const std::string& InstanceId() const { return instanceId_; }

    Control* Find(std::string_view name) const;
    // The control of that name and kind; throws std::logic_error when there is none.
    template <class T>
    T& Get(std::string_view name) const
    {
        T* control = dynamic_cast<T*>(Find(name));
        if (control == nullptr)
            ThrowMissing(name);
        return *control;
    }

    // Runs once when the page is handed to the session, after construction, so that derived
    // pages can call virtual functions; an exception here is shown like a handler's.
    virtual void Create() {}
    // Runs after every full rendering of the page.
    virtual void AfterRender() {}

    bool TitleChanged() const { return titleChanged_; }
    void ClearChanges() override;

    void Render(HtmlWriter& writer) const override;

private:
    friend class Control;
    void Register(Control& control);
    void Unregister(const Control& control);
    void AssignTitle(std::string title);
    [[noreturn]] void ThrowMissing(std::string_view name) const;

    WebSession& session_;
    std::string title_;
    bool titleChanged_ = false;
    std::string instanceId_;
    std::unordered_map<std::string, Control*> controls_;
};

}  // namespace hw::web
