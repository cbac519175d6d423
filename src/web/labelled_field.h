// A field with the label that names it: the label is added first, points at the field (a click
// on it moves the focus there, and screen readers read it as the field's name), and both are
// handed back typed.
#pragma once

#include <string>
#include <utility>

#include "web/basic_controls.h"
#include "web/control.h"

namespace hw::web {

template <class T>
struct LabelledField {
    Label& label;
    T& field;
};

// Adds `labelName` with `caption`, then the field `fieldName` of kind T (with `args` for its
// constructor), to `region`.
template <class T, class... Args>
LabelledField<T> AddLabelled(Region& region, std::string labelName, std::string caption, std::string fieldName,
                             Args&&... args)
{
    Label& label = region.Add<Label>(std::move(labelName), std::move(caption));
    label.SetFocusControl(fieldName);
    T& field = region.Add<T>(std::move(fieldName), std::forward<Args>(args)...);
    return {label, field};
}

}  // namespace hw::web
