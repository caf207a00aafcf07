/*
 * Keeps a tree in which each folder owns its children through unique_ptr and each child points
 * back to its parent. Lookups walk down from the root, and both kinds of node are created by
 * addFolder, so the links are set in one place. Nodes live on the heap: a pointer to one survives
 * growing lists and moves, but not the removal of the node or a folder above it.
 */
#include "simfs.h"

#include <algorithm>

// Sibling names may repeat; the first one added is found.
SimNode* SimNode::child(const QString& childName) const {
    for (const auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

bool SimNode::contains(const SimNode* node) const {
    for (; node; node = node->parent)
        if (node == this)
            return true;
    return false;
}

// The root is the one node without a parent, by which remove and pathOf recognise it.
SimFs::SimFs() : m_root(std::make_unique<SimNode>()) {
    m_root->folder = true;
}

SimNode* SimFs::find(const QStringList& parts) const {
    SimNode* node = m_root.get();
    for (const QString& part : parts) {
        node = node->child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

// A name that itself contains "/" can be found only through the list overload.
SimNode* SimFs::find(const QString& slashPath) const {
    return find(slashPath.split(u'/', Qt::SkipEmptyParts));
}

SimNode* SimFs::mkdirs(const QString& slashPath, const QDateTime& modified) {
    SimNode* node = m_root.get();
    for (const QString& part : slashPath.split(u'/', Qt::SkipEmptyParts)) {
        SimNode* next = node->child(part);
        node = next ? next : addFolder(node, part, modified);
    }
    return node;
}

SimNode* SimFs::addFolder(SimNode* folder, const QString& name, const QDateTime& modified) {
    auto node = std::make_unique<SimNode>();
    node->name = name;
    node->folder = true;
    // An invalid time becomes the current one, so a node without a date needs `modified` cleared
    // afterwards.
    node->modified = modified.isValid() ? modified : QDateTime::currentDateTime();
    node->parent = folder;
    folder->children.push_back(std::move(node));
    return folder->children.back().get();
}

SimNode* SimFs::addFile(SimNode* folder, const QString& name, const QByteArray& data,
                        const QDateTime& modified) {
    SimNode* node = addFolder(folder, name, modified);
    node->folder = false;
    node->data = data;
    return node;
}

SimNode* SimFs::addFile(const QString& folderPath, const QString& name, const QByteArray& data,
                        const QDateTime& modified) {
    return addFile(mkdirs(folderPath), name, data, modified);
}

void SimFs::remove(SimNode* node) {
    if (!node || !node->parent)
        return;
    auto& siblings = node->parent->children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [node](const auto& c) { return c.get() == node; }),
                   siblings.end());
}

// The node must have a parent, and `newParent` must not lie inside the node. With the same parent
// this is a rename that also puts the node last.
void SimFs::move(SimNode* node, SimNode* newParent, const QString& newName) {
    auto& siblings = node->parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [node](const auto& c) { return c.get() == node; });
    // Ownership is taken out before the erase, which would otherwise destroy the subtree.
    std::unique_ptr<SimNode> owned = std::move(*it);
    siblings.erase(it);
    owned->name = newName;
    owned->parent = newParent;
    newParent->children.push_back(std::move(owned));
}

// With files of 100 and 50 bytes and the second as `except`, the result is 100. Folders themselves
// count nothing.
qint64 SimFs::usedBytes(const SimNode* under, const SimNode* except) {
    if (!under || under == except)
        return 0;
    if (!under->folder)
        return under->data.size();
    qint64 sum = 0;
    for (const auto& c : under->children)
        sum += usedBytes(c.get(), except);
    return sum;
}

QStringList SimFs::pathOf(const SimNode* node) {
    QStringList parts;
    for (; node && node->parent; node = node->parent)
        parts.prepend(node->name);
    return parts;
}
