/*
 * Takes the preview's rows either into the main window's list or up to the handset. Both ways copy
 * the rows in list order, let a function work on the copy, write it back to the same indexes and
 * have the preview show the result. The handset way then writes the planned records with the
 * window held busy and reports the outcome.
 */
#include "uploadpanel.h"

#include "controls/widgetsinks.h"
#include "link/mdlkommunikation.h"
#include "msgbox.h"
#include "previewpanel.h"
#include "text/mdlkonverter.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

UploadPanel::UploadPanel(ImportHost& host, QWidget* window, QLabel* status, QProgressBar* bar,
                         QObject* parent)
    : QObject(parent), m_host(host), m_window(window), m_status(status), m_bar(bar) {}

bool UploadPanel::toList(PreviewPanel& preview, ImportDestination destination) {
    const QList<int> order = preview.listOrder();
    QList<PreviewRow> rows;
    for (const int i : order)
        rows << preview.rows().at(i);
    // Rows must come back in the same number and order: with order 2, 0, 1 the first copy is row
    // 2, and rows[0] is written back there.
    const bool transferred = ImportToLists(rows, destination, m_host);
    for (int k = 0; k < order.size(); ++k)
        preview.rows()[order[k]] = rows[k];
    preview.applyStates();
    return transferred;
}

UploadPanel::Outcome UploadPanel::toHandset(PreviewPanel& preview) {
    const QList<int> order = preview.listOrder();
    QList<PreviewRow> rows;
    for (const int i : order)
        rows << preview.rows().at(i);
    const int freeSlots =
        CaptionNumber(m_host.vcfCapacityText()) - CaptionNumber(m_host.vcfUsedText());
    const VcfUploadPlan plan = PrepareVcfUpload(rows, freeSlots);
    for (int k = 0; k < order.size(); ++k)
        preview.rows()[order[k]] = rows[k];
    // Shown even if nothing can be sent, since the planning may have changed rows.
    preview.applyStates();
    if (plan.records.isEmpty())
        return Outcome::NothingSent;
    m_bar->setMaximum(int(plan.records.size()));
    m_bar->setValue(0);
    m_bar->show();
    m_status->setText(QStringLiteral("Datensätze werden importiert..."));
    m_uploading = true;
    bool ok = false;
    {
        // Disabled from the first record to the last.
        WindowBusy busy(m_window);
        LabelPanel panel(m_status);
        BarGauge gauge(m_bar);
        ok = m_host.writeVcfRecords(plan.records, {&panel, &gauge, &busy});
    }
    m_uploading = false;
    // Override cursors are stacked, so each has to be removed before the normal pointer returns.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (!ok) {
        if (const auto text =
                FailureText(QStringLiteral("Es ist ein Fehler beim Importieren aufgetreten.")))
            MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::Information,
                         QStringLiteral("Korvo - Datensätze Importieren"));
        return Outcome::Failed;
    }
    for (PreviewRow& row : preview.rows()) {
        if (row.checked)
            row.checked = false; // uploaded: a second press must not upload them again
    }
    preview.applyStates();
    m_bar->hide();
    MsgBox::show(QStringLiteral("Importieren erfolgreich abgeschlossen."), MsgBox::Buttons::Ok,
                 MsgBox::Icon::Information);
    m_status->setText(QStringLiteral("Importieren erfolgreich abgeschlossen."));
    return Outcome::Uploaded;
}
