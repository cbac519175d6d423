// A tree of text nodes. Folding is done in the browser; a click on a node selects it and is
// reported to the server.
#pragma once

#include "web/control.h"
#include "web/event_rule.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hw::web {

class TreeView;

class TreeNode {
public:
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    int Id() const { return id_; }  // unique within the tree, never reused
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    // The application's value for the node; never sent to the browser.
    const std::string& Data() const { return data_; }
    void SetData(std::string data) { data_ = std::move(data); }
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    const std::string& CssClass() const { return cssClass_; }
    void SetCssClass(std::string cssClass);

    TreeNode* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TreeNode>>& Children() const { return children_; }
    TreeNode& AddChild(std::string text, std::string data = {});

private:
    friend class TreeView;
    TreeNode(TreeView& tree, TreeNode* parent, int id, std::string text, std::string data);

    TreeView& tree_;
    TreeNode* parent_;
    int id_;
    std::string text_;
    std::string data_;
    bool expanded_ = false;
    std::string cssClass_;
    std::vector<std::unique_ptr<TreeNode>> children_;
};

class TreeView : public Control {
public:
    explicit TreeView(std::string name);

    TreeNode& AddRoot(std::string text, std::string data = {});
    const std::vector<std::unique_ptr<TreeNode>>& Roots() const { return roots_; }
    void Clear();
    // Removes the node with its children; a removed selection leaves no node selected.
    void RemoveNode(const TreeNode& node);
    TreeNode* FindNode(int id) const;
    TreeNode* Selected() const { return selected_; }
    void SetSelected(TreeNode* node);

    // A click on a node; Selected is already that node.
    std::function<void(TreeView&, TreeNode&)> OnClick;  // the page is submitted
    std::function<void(TreeView&, TreeNode&)> OnAsyncClick;
    // Clicks select the node even without a handler.
    EventRule<TreeView&, TreeNode&> Rule() const { return {OnClick, OnAsyncClick, WithoutHandler::ActsAlone}; }

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "div"; }
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    friend class TreeNode;
    void NodeChanged() { Changed(); }
    TreeNode& NewNode(TreeNode* parent, std::string text, std::string data);
    void RenderNode(HtmlWriter& writer, const TreeNode& node) const;

    std::vector<std::unique_ptr<TreeNode>> roots_;
    TreeNode* selected_ = nullptr;
    int nextId_ = 1;
};

}  // namespace hw::web
