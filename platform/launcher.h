#pragma once
// Opens files and web addresses with the desktop's programs (xdg-open through the process
// runner). False when the desktop could not open it.

#include <QString>
#include <QUrl>
#include <vector>

class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool openFile(const QString& path) = 0; // the desktop's program for the file
    virtual bool openUrl(const QUrl& httpsUrl) = 0; // only https addresses are opened
    virtual bool openFolder(const QString& path) = 0;
    virtual bool hasAssociatedApp(const QString& path) = 0;

    static Launcher& instance();
    static void setInstance(Launcher* l); // nullptr restores the real one
};

// Test twin: records calls; answers from its fields.
class FakeLauncher : public Launcher {
public:
    FakeLauncher();
    ~FakeLauncher() override;
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    bool openFolder(const QString& path) override;
    bool hasAssociatedApp(const QString& path) override;
    std::vector<QString> openedFiles;
    std::vector<QUrl> openedUrls;
    std::vector<QString> openedFolders;
    bool associated = true;
    bool succeed = true;
};
