#pragma once
// Shared set-up of the main-window tests: a private storage folder and registry, a fast
// time base, scripted boxes and launcher, and a simulated handset of the chosen type on the
// in-process port (with an OBEX server behind its data channel).

#include "fixtures/testclock.h"
#include "frmpb.h"
#include "launcher.h"
#include "link/ecomm.h"
#include "link/mdlsearch.h"
#include "msgbox.h"
#include "obexserver.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "simhandset.h"
#include "simport.h"
#include "timebase.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

inline SimConfig SimOfType(int phoneType) {
    SimConfig cfg;
    cfg.phoneType = phoneType;
    cfg.replyDelayMs = 1;
    return cfg;
}

// Shows the window and waits for its start (melody reads included).
inline void start(frmPB& w) {
    QSignalSpy loaded(&w, &frmPB::loadFinished);
    w.show();
    QVERIFY(loaded.count() == 1 || loaded.wait(20000));
}

// Clicks a node with the mouse, as a user does.
inline void clickNode(frmPB& w, const QString& key) {
    QTreeWidgetItem* node = w.Node(key);
    QVERIFY2(node, qPrintable(key));
    w.tvwNavi->scrollToItem(node);
    const QRect r = w.tvwNavi->visualItemRect(node);
    QVERIFY(r.isValid());
    QTest::mouseClick(w.tvwNavi->viewport(), Qt::LeftButton, {}, r.center());
}

// Boxes answered as scripted; `onShow` runs while a box is up (the user takes time or replugs).
struct HookedBoxes : MsgBox::Scripted {
    std::function<void()> onShow;
    MsgBox::Result show(const MsgBox::Request& request) override {
        if (onShow)
            onShow();
        return Scripted::show(request);
    }
};

class MainWindowEnv {
public:
    explicit MainWindowEnv(const SimConfig& cfg, const ObexSimConfig& obexCfg = {})
        : handset(cfg), port(handset), obex(obexCfg) {
        Sy = SystemRecord{};
        Sy.Paths.Storage = m_dir.path();
        Sy.OSClass = 6;
        Sy.PhoneType = cfg.phoneType;
        QDir(m_dir.path()).mkpath(QStringLiteral("config/temp"));
        RegistryStore::setFileForTests(m_dir.filePath(QStringLiteral("registry.ini")));
        handset.setDataPeer(&obex);
        setEComm(&port);
        const QList<int> speeds = handset.effectiveSpeeds();
        port.Configure(QStringLiteral("%1,N,8,1").arg(speeds.value(0, 19200)));
        port.Open(QStringLiteral("sim"));
        Sy.blnTxLfTermina = handset.lfMode();
        QObject::connect(&handset, &SimHandset::violation,
                         [this](const QString& what) { violations << what; });
        searchHooks().endProgram = [this] { ++programEnds; };
    }
    ~MainWindowEnv() {
        searchHooks().endProgram = nullptr;
        setEComm(nullptr);
        RegistryStore::setFileForTests(QString());
        timebase::setWallClock(QDateTime());
    }
    QString storage() const { return m_dir.path(); }
    // Paints what was just shown, so that the first exchange is not timed against it.
    static void settle(QWidget* shown) {
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QCoreApplication::processEvents();
    }
    // AT command lines the handset received, beginning with `prefix`.
    // The probes a failed exchange sends in between are left out.
    QStringList commands(const QString& prefix = QString()) const {
        QStringList out;
        for (const QString& c : handset.commands())
            if (c.startsWith(prefix) && c != QLatin1String("ATZ"))
                out << c;
        return out;
    }

private:
    TestClock m_clock;
    QTemporaryDir m_dir;

public:
    SimHandset handset;
    SimPort port;
    ObexServer obex;
    MsgBox::Scripted boxes;
    FakeLauncher launcher;
    QStringList violations;
    int programEnds = 0;
};
