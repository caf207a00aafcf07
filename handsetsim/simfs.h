#pragma once
// The simulated handset's file system: an in-memory folder tree. Names are kept exactly as
// given, so a test can plant names no real file system would take ("a/b", "..", control
// characters) and see how the host copes with them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct SimNode {
    QString name;
    bool folder = false;
    QByteArray data;
    QDateTime modified; // local time; invalid = not listed
    // Permission letters as the handset lists them (R, W, D).
    QString userPerm = QStringLiteral("RWD");
    QString groupPerm = QStringLiteral("RWD");
    SimNode* parent = nullptr;
    std::vector<std::unique_ptr<SimNode>> children;

    // The child with exactly this name, or nullptr.
    SimNode* child(const QString& childName) const;
    bool userMay(QChar letter) const { return userPerm.contains(letter); }
    // Whether `node` is this node or lies below it.
    bool contains(const SimNode* node) const;
};

class SimFs {
public:
    SimFs();

    SimNode* root() const { return m_root.get(); }

    // Follows the path components from the root; nullptr when one is missing.
    SimNode* find(const QStringList& parts) const;
    // The same with "/" as separator (empty parts skipped).
    SimNode* find(const QString& slashPath) const;
    // Creates every missing folder of the "/"-separated path and returns the last one.
    SimNode* mkdirs(const QString& slashPath, const QDateTime& modified = {});
    // A new folder or file directly below `folder`; no check of the name.
    SimNode* addFolder(SimNode* folder, const QString& name, const QDateTime& modified = {});
    SimNode* addFile(SimNode* folder, const QString& name, const QByteArray& data,
                     const QDateTime& modified = {});
    // Convenience: the file below the "/"-separated folder path (created when missing).
    SimNode* addFile(const QString& folderPath, const QString& name, const QByteArray& data,
                     const QDateTime& modified = {});

    // Unlinks the node (not the root); its subtree goes with it.
    void remove(SimNode* node);
    // Moves the node below `newParent` under `newName`.
    void move(SimNode* node, SimNode* newParent, const QString& newName);

    // Bytes of all files below `under`, skipping the subtree `except` (may be nullptr).
    static qint64 usedBytes(const SimNode* under, const SimNode* except = nullptr);
    // Components from the root to the node.
    static QStringList pathOf(const SimNode* node);

private:
    std::unique_ptr<SimNode> m_root;
};
