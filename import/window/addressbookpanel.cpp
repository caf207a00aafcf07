/*
 * Offers the address book options of the import in two frames, one for single numbers and one for
 * vCards, and turns the contacts read into preview rows. The constructor builds the controls,
 * restore() loads their stored state, and the save methods write it back under the same keys.
 * read() fills m_contacts; rows() combines these with a fresh options() snapshot, so a changed
 * option needs no second reading. The count, field and text controls announce edits through
 * changed(), which lets the owner ask for new rows.
 */
#include "addressbookpanel.h"

#include "controls/accessiblenames.h"
#include "controls/mdlkonverter_windows.h"
#include "controls/validatefocus.h"
#include "filedialogs.h"
#include "msgbox.h"
#include "settings/settingsstore.h"
#include "text/mdldiv.h"
#include "text/mdlkonverter.h"
#include "text/statussink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace importpanel;

namespace {

struct TagEntry {
    const char* text;
    uint32_t tag;
};

// The position in these tables is what gets saved, not the tag. Reordering or inserting entries
// would make stored settings point to other fields, and would shift the defaults in restore(),
// where 0 and 1 stand for Nachname and Vorname.
const TagEntry kNameFields[] = {{"Nachname", AddressBook::Tag::Surname},
                                {"Vorname", AddressBook::Tag::GivenName},
                                {"Vorname 2", AddressBook::Tag::MiddleName},
                                {"Anzeige", AddressBook::Tag::DisplayName},
                                {"Rufname", AddressBook::Tag::NickName},
                                {"Firma", AddressBook::Tag::Company},
                                {"<nicht verwenden>", kNoField}};
const TagEntry kNumberFields[] = {{"Telefon privat", AddressBook::Tag::HomePhone},
                                  {"Handy privat", AddressBook::Tag::MobilePhone},
                                  {"Telefon geschäftlich", AddressBook::Tag::BusinessPhone},
                                  {"<nicht verwenden>", kNoField}};
const TagEntry kMailFields[] = {{"eMail", AddressBook::Tag::ContactEmails},
                                {"eMail 2", AddressBook::Tag::EmailAddress},
                                {"<nicht verwenden>", kNoField}};

template <size_t N> void addTags(QComboBox* box, const TagEntry (&entries)[N]) {
    // The tag is stored as an unsigned value, because kNoField (0xFFFFFFFF) does not fit a signed
    // 32-bit number; tagOf reads it back the same way.
    for (const TagEntry& e : entries)
        box->addItem(QString::fromUtf8(e.text), QVariant::fromValue<uint>(e.tag));
}

// A box without a selection counts as "not used", so the field it feeds comes out empty.
uint32_t tagOf(const QComboBox* box) {
    return box->currentIndex() < 0 ? kNoField : box->currentData().toUInt();
}

// The text up to the first character outside the handset's name set.
QString cutAtInvalidName(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        // The backspace character (8) ends the text here, whatever IsValidNameChar says about it.
        if (text.at(i) == QChar(8) || !IsValidNameChar(text.at(i)))
            return text.left(i);
    }
    return text;
}

} // namespace

// The vCard field boxes still have no entries after this. restore() has to run before they can be
// used or saved.
AddressBookPanel::AddressBookPanel(QObject* parent) : QObject(parent) {
    buildNumberRows();
    buildVcfFields();
}

// ---- one-number preview: one row per kind of number
void AddressBookPanel::buildNumberRows() {
    fraWab = named(new QFrame, QStringLiteral("fraWab"));
    auto* wab = new QGridLayout(fraWab);
    // "Zeichen aus dem Feld" reads over the count and the field, and spans both: over the
    // count alone it would widen that column at the cost of the field's.
    const char* headings[] = {"Unternummer", "Zeichen aus dem Feld", "und", "Zeichen aus dem Feld",
                              "und"};
    // The grid has seven columns: check box, count, field, separator, count, field, ending. A span
    // of 2 from column 1 covers columns 1 and 2, and from column 4 it covers 4 and 5.
    const int headingColumn[] = {0, 1, 3, 4, 6};
    const int headingSpan[] = {1, 2, 1, 2, 1};
    for (int h = 0; h < 5; ++h)
        wab->addWidget(new QLabel(QString::fromUtf8(headings[h])), 0, headingColumn[h], 1,
                       headingSpan[h]);
    for (int i = 0; i < 5; ++i)
        buildRow(wab, i);
    chkBirthdays = named(new QCheckBox(QStringLiteral("Geburtstage verwenden")),
                         QStringLiteral("chkBirthdays"));
    chkBirthdays->setChecked(true);
    lblcmbWabTimeGebu =
        named(new QLabel(QStringLiteral("Uhrzeit")), QStringLiteral("lblcmbWabTimeGebu"));
    cmbWabTimeGebu = named(new QComboBox, QStringLiteral("cmbWabTimeGebu"));
    cmbWabTimeGebu->addItems(halfHours());
    lblcmbWabTimeGebu->setBuddy(cmbWabTimeGebu);
    // Row 0 holds the headings and rows 1 to 5 the kinds of number, so the birthday line takes row
    // 6.
    wab->addWidget(chkBirthdays, 6, 0, 1, 2);
    wab->addWidget(lblcmbWabTimeGebu, 6, 2);
    wab->addWidget(cmbWabTimeGebu, 6, 3);

    // Connected only after all rows are built, so the first check marks and added entries do not
    // emit changed() during construction.
    for (int i = 0; i < 5; ++i)
        connectRow(i);
    connect(chkBirthdays, &QCheckBox::stateChanged, this, [this](int state) {
        lblcmbWabTimeGebu->setEnabled(state == Qt::Checked);
        cmbWabTimeGebu->setEnabled(state == Qt::Checked);
    });
    connect(cmbWabTimeGebu, &QComboBox::activated, this, [this] { emit changed(); });
}

// The index i is shared with WabOptions::rules and with the number order in FillPreviewFromWab:
// home, mobile, home fax, business, business fax. The captions must keep that order, or a rule
// would apply to another number.
void AddressBookPanel::buildRow(QGridLayout* wab, int i) {
    const char* kinds[] = {"Telefon privat", "Handy privat", "Fax privat", "Tel.  geschäftlich",
                           "Fax geschäftlich"};
    // Full wording for tooltips and accessible names, since the visible caption of the business
    // phone is abbreviated.
    const char* kindTips[] = {"Telefon privat", "Handy privat", "Fax privat",
                              "Telefon geschäftlich", "Fax geschäftlich"};
    chkProcessNr[i] = named(new QCheckBox(QString::fromUtf8(kinds[i])), indexed("chkProcessNr", i));
    chkProcessNr[i]->setToolTip(
        QStringLiteral("Einzelne Nummer für %1 erzeugen").arg(QString::fromUtf8(kindTips[i])));
    chkProcessNr[i]->setChecked(true);
    cmbCount1[i] = named(new QComboBox, indexed("cmbCount1", i));
    MakeTypedComboBox(cmbCount1[i]);
    cmbCount1[i]->addItems({"01", "03", "05", "10", "15", "16"});
    if (i != 2)
        cmbCount1[i]->setToolTip(QStringLiteral("Anzahl der Zeichen aus dem ersten Feld"));
    cmbField1[i] = nameFieldBox(indexed("cmbField1", i));
    txtMiddle[i] = named(new QLineEdit, indexed("txtMiddle", i));
    txtMiddle[i]->setMaxLength(10);
    txtMiddle[i]->setToolTip(QStringLiteral("Trennzeichen zwischen erstem und zweitem Feld"));
    cmbCount2[i] = named(new QComboBox, indexed("cmbCount2", i));
    MakeTypedComboBox(cmbCount2[i]);
    cmbCount2[i]->addItems({"01", "03", "04", "10", "15", "16"});
    cmbCount2[i]->setToolTip(QStringLiteral("Anzahl der Zeichen aus dem zweiten Feld"));
    cmbField2[i] = nameFieldBox(indexed("cmbField2", i));
    txtEnd[i] = named(new QLineEdit, indexed("txtEnd", i));
    txtEnd[i]->setMaxLength(10);
    txtEnd[i]->setToolTip(QStringLiteral("Zeichen hinter den neuen Namen anfügen"));
    // The order here is the column order of the grid. Entries 1 to 6 also pair with parts[0] to
    // parts[5] below, so both arrays have to change together.
    QWidget* row[] = {chkProcessNr[i], cmbCount1[i], cmbField1[i], txtMiddle[i],
                      cmbCount2[i],    cmbField2[i], txtEnd[i]};
    for (int c = 0; c < 7; ++c)
        wab->addWidget(row[c], i + 1, c);
    // Five rows of the same controls: each says its row and its part of the new name.
    const char* parts[] = {"Anzahl der Zeichen aus dem ersten Feld",
                           "erstes Feld",
                           "Trennzeichen zwischen erstem und zweitem Feld",
                           "Anzahl der Zeichen aus dem zweiten Feld",
                           "zweites Feld",
                           "Zeichen hinter den neuen Namen anfügen"};
    // The check box at 0 is skipped because its caption already names the row. Row 1, column 3
    // gets "Handy privat: Trennzeichen zwischen erstem und zweitem Feld".
    for (int c = 1; c < 7; ++c)
        NameAfter(row[c], QString::fromUtf8(kindTips[i]) + QStringLiteral(": ") +
                              QString::fromUtf8(parts[c - 1]));
}

// Never narrower than its longest choice: the window's least width leaves room for it.
QComboBox* AddressBookPanel::nameFieldBox(const QString& name) {
    auto* box = named(new QComboBox, name);
    box->setToolTip(QStringLiteral("Dieses Feld in den neuen Namen einbauen"));
    addTags(box, kNameFields);
    // Measured after the entries are added, because the size hint depends on them.
    box->setMinimumWidth(box->sizeHint().width());
    return box;
}

void AddressBookPanel::connectRow(int i) {
    // Switching a row off disables its controls but keeps their values. options() still reads
    // them, and switching the row on again brings back the same rule.
    connect(chkProcessNr[i], &QCheckBox::stateChanged, this, [this, i](int state) {
        const bool on = state != Qt::Unchecked;
        for (QWidget* w : std::initializer_list<QWidget*>{cmbCount1[i], cmbCount2[i], cmbField1[i],
                                                          cmbField2[i], txtMiddle[i], txtEnd[i]})
            w->setEnabled(on);
        emit changed();
    });
    for (QComboBox* box : {cmbCount1[i], cmbCount2[i]}) {
        // A count that is not usable yet emits nothing, so the preview stays as it was while the
        // user is typing. If options() is read in that state, countOf replaces the text with its
        // default.
        connect(box, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            if (IsPositiveInteger(text))
                emit changed();
        });
    }
    // activated fires on the user's choice only. Setting an index in code, as restoring does, does
    // not emit changed() from these boxes.
    for (QComboBox* box : {cmbField1[i], cmbField2[i]})
        connect(box, &QComboBox::activated, this, [this] { emit changed(); });
    for (QLineEdit* edit : {txtMiddle[i], txtEnd[i]}) {
        // Characters the handset cannot show cut the text there.
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
            const QString kept = cutAtInvalidName(text);
            if (kept != text) {
                // setText runs this handler again before it returns. The nested call finds nothing
                // left to cut and emits changed(); the outer call then emits rebuild(). A cut
                // therefore sends both signals, in that order.
                edit->setText(kept);
                edit->setCursorPosition(int(kept.size()));
                emit rebuild();
                return;
            }
            emit changed();
        });
    }
}

// Separate from connectRow because it needs the dialog's cancel button, which must stay reachable
// while a count is unusable.
void AddressBookPanel::checkTypedCounts(QWidget* cancel) {
    for (int i = 0; i < 5; ++i) {
        // lineEdit() exists only on an editable combo box, so buildRow must have set these boxes
        // up for typing first.
        ValidateOnFocusOut(cmbCount1[i]->lineEdit(), {cancel}, IsPositiveInteger, [] {
            MsgBox::show(QStringLiteral("Bitte geben Sie einen gültigen Zahlenwert für die Länge "
                                        "der Zeichen aus dem ersten Feld ein."),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        });
        ValidateOnFocusOut(cmbCount2[i]->lineEdit(), {cancel}, IsPositiveInteger, [] {
            MsgBox::show(QStringLiteral("Bitte geben Sie einen gültigen Zahlenwert für die Länge "
                                        "der Zeichen aus dem zweiten Feld ein."),
                         MsgBox::Buttons::Ok, MsgBox::Icon::Information);
        });
    }
}

// ---- vCard preview
void AddressBookPanel::buildVcfFields() {
    fraWabVcf = named(new QFrame, QStringLiteral("fraWabVcf"));
    auto* wv = new QGridLayout(fraWabVcf);
    const char* wvCaptions[] = {"Nachname",     "Vorname",     "Telefon",
                                "Tel. (Mobil)", "Tel. (Büro)", "Email"};
    // The index is the field's place in vcfFields and in the preview columns, not its place on
    // screen: 2 (Telefon) sits in row 0 at column 2, while 5 (Email) sits in row 2 at column 0.
    // Each caption's box goes one column to its right.
    const int wvRow[] = {0, 1, 0, 1, 2, 2};
    const int wvCol[] = {0, 0, 2, 2, 2, 0};
    // Qt's default Tab order follows the order in which widgets are created, so the loop goes by
    // grid position instead of by index.
    for (const int i : readingOrder(wvRow, wvCol)) {
        auto* caption = new QLabel(QString::fromUtf8(wvCaptions[i]));
        wv->addWidget(caption, wvRow[i], wvCol[i]);
        cmbWabVCF[i] = named(new QComboBox, indexed("cmbWabVCF", i));
        caption->setBuddy(cmbWabVCF[i]);
        wv->addWidget(cmbWabVCF[i], wvRow[i], wvCol[i] + 1);
    }
    chkWabVcfUseGebu = named(new QCheckBox(QStringLiteral("Geburtstage verwenden")),
                             QStringLiteral("chkWabVcfUseGebu"));
    chkWabVcfUseGebu->setChecked(true);
    lblStatic25 = named(new QLabel(QStringLiteral("Uhrzeit")), QStringLiteral("lblStatic25"));
    cmbGebuTimeDefaultWaB = named(new QComboBox, QStringLiteral("cmbGebuTimeDefaultWaB"));
    cmbGebuTimeDefaultWaB->addItems(halfHours());
    lblStatic25->setBuddy(cmbGebuTimeDefaultWaB);
    lblStatic24 = named(new QLabel(QStringLiteral("wenn nicht im Jahrestag enthalten")),
                        QStringLiteral("lblStatic24"));
    wv->addWidget(chkWabVcfUseGebu, 3, 0, 1, 2);
    wv->addWidget(lblStatic25, 3, 2);
    // The time box and the words after it share one grid cell, so the sentence reads on without a
    // column gap.
    auto* wvTime = new QHBoxLayout;
    wvTime->addWidget(cmbGebuTimeDefaultWaB);
    wvTime->addWidget(lblStatic24);
    wv->addLayout(wvTime, 3, 3);
    auto* wvLine = new QLabel(QStringLiteral(
        "Wählen Sie in den Auswahlfeldern die Spalten, die die entsprechenden Daten enthalten."));
    wvLine->setWordWrap(true);
    wv->addWidget(wvLine, 4, 0, 1, 4);

    connect(chkWabVcfUseGebu, &QCheckBox::stateChanged, this, [this](int state) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{cmbGebuTimeDefaultWaB, lblStatic24, lblStatic25})
            w->setEnabled(state == Qt::Checked);
        emit changed();
    });
    connect(cmbGebuTimeDefaultWaB, &QComboBox::activated, this, [this] { emit changed(); });
    for (QComboBox* box : cmbWabVCF)
        connect(box, &QComboBox::activated, this, [this] { emit changed(); });
}

// At most one of the frames is visible, and neither is when the source is not the address book.
void AddressBookPanel::showFor(bool addressBook, bool vcf) {
    fraWab->setVisible(addressBook && !vcf);
    fraWabVcf->setVisible(addressBook && vcf);
}

// Meant to run once, since it appends the entries of the vCard boxes. Counts and texts that differ
// from what the controls hold emit changed() on the way, so a listener connected earlier hears of
// them.
void AddressBookPanel::restore() {
    for (int i = 0; i < 5; ++i) {
        // Counts are saved as typed, so a stored one may be unusable. It is tested here and
        // replaced by the default, 15 for the first field and 01 for the second.
        const QString c1 = iniStr(indexed("cmbCount1", i), "15");
        cmbCount1[i]->setCurrentText(IsPositiveInteger(c1) ? c1 : QStringLiteral("15"));
        const QString c2 = iniStr(indexed("cmbCount2", i), "01");
        cmbCount2[i]->setCurrentText(IsPositiveInteger(c2) ? c2 : QStringLiteral("01"));
        // Stored texts carry a bar, which saveNumberRows puts in front so that the value neither
        // starts with a blank nor is empty. It is taken out again here: ", |" becomes ", " and "|
        // P" becomes " P".
        txtMiddle[i]->setText(iniStr(indexed("txtMiddle", i), ", |").remove(u'|'));
        restoreIndex(cmbField1[i], indexed("cmbField1", i), 0);
        restoreIndex(cmbField2[i], indexed("cmbField2", i), 1);
        restoreCheck(chkProcessNr[i], indexed("chkProcessNr", i), 1);
    }
    const char* ends[] = {"| P", "| H", "| G", "| F", "| F"};
    for (int i = 0; i < 5; ++i)
        txtEnd[i]->setText(iniStr(indexed("txtEnd", i), QString::fromLatin1(ends[i])).remove(u'|'));
    restoreCheck(chkBirthdays, "chkBirthdays", 1);
    // Kept by index, so the entries of halfHours() must hold their order. The vCard time further
    // down is kept by its text instead.
    restoreIndex(cmbWabTimeGebu, "cmbWabTimeGebu", 20);
    // The entries must be in place before the indexes are restored below; an empty combo box
    // cannot take one.
    addTags(cmbWabVCF[0], kNameFields);
    addTags(cmbWabVCF[1], kNameFields);
    for (int k = 2; k <= 4; ++k)
        addTags(cmbWabVCF[k], kNumberFields);
    addTags(cmbWabVCF[5], kMailFields);
    // Each number is an index into that box's own table: Nachname and Vorname, then the three
    // phone numbers in order, then eMail. This gives the same choice as the defaults of
    // WabOptions::vcfFields.
    const int vcfDefaults[] = {0, 1, 0, 1, 2, 0};
    for (int k = 0; k < 6; ++k)
        restoreIndex(cmbWabVCF[k], indexed("cmbWabVCF", k), vcfDefaults[k]);
    const QString wabTime = iniStr("cmbGebuTimeDefaultWaB", "10:00");
    const int wabTimeIndex = cmbGebuTimeDefaultWaB->findText(wabTime);
    // findText returns -1 for a stored time that is not in the list. The box then falls back to
    // 10:00 rather than showing no selection.
    cmbGebuTimeDefaultWaB->setCurrentIndex(
        wabTimeIndex >= 0 ? wabTimeIndex : cmbGebuTimeDefaultWaB->findText("10:00"));
    restoreCheck(chkWabVcfUseGebu, "chkWabVcfUseGebu", 1);
}

void AddressBookPanel::saveNumberRows(const IniPut& put) const {
    for (int i = 0; i < 5; ++i) {
        put.str(indexed("cmbCount1", i), cmbCount1[i]->currentText());
        put.str(indexed("cmbCount2", i), cmbCount2[i]->currentText());
        // The leading bar is the counterpart of remove(u'|') in restore(); the two must change
        // together.
        put.str(indexed("txtMiddle", i), u'|' + txtMiddle[i]->text());
        put.str(indexed("txtEnd", i), u'|' + txtEnd[i]->text());
        put.num(indexed("cmbField1", i), cmbField1[i]->currentIndex());
        put.num(indexed("cmbField2", i), cmbField2[i]->currentIndex());
        put.num(indexed("chkProcessNr", i), vbValue(chkProcessNr[i]));
    }
}

void AddressBookPanel::saveBirthdays(const IniPut& put) const {
    put.num("chkBirthdays", vbValue(chkBirthdays));
    put.num("cmbWabTimeGebu", cmbWabTimeGebu->currentIndex());
}

// Call this after restore(). Until then the field boxes are empty and their index would be saved
// as -1.
void AddressBookPanel::saveVcfFields(const IniPut& put) const {
    for (int k = 0; k < 6; ++k)
        put.str(indexed("cmbWabVCF", k), QString::number(cmbWabVCF[k]->currentIndex()));
    put.str("cmbGebuTimeDefaultWaB", cmbGebuTimeDefaultWaB->currentText());
    put.num("chkWabVcfUseGebu", vbValue(chkWabVcfUseGebu));
}

// A snapshot of the controls, including those that are disabled. Counts and times are passed on as
// text; the row builders turn them into numbers and handle unusable ones.
WabOptions AddressBookPanel::options() const {
    WabOptions o;
    for (int k = 0; k < 5; ++k) {
        WabNameRule& r = o.rules[k];
        r.process = chkProcessNr[k]->checkState() == Qt::Checked;
        r.field1 = tagOf(cmbField1[k]);
        r.field2 = tagOf(cmbField2[k]);
        r.count1 = cmbCount1[k]->currentText();
        r.count2 = cmbCount2[k]->currentText();
        r.middle = txtMiddle[k]->text();
        r.end = txtEnd[k]->text();
    }
    o.birthdays = chkBirthdays->checkState() == Qt::Checked;
    o.birthdayTime = cmbWabTimeGebu->currentText();
    for (int k = 0; k < 6; ++k)
        o.vcfFields[k] = tagOf(cmbWabVCF[k]);
    o.vcfBirthdays = chkWabVcfUseGebu->checkState() == Qt::Checked;
    o.vcfBirthdayTime = cmbGebuTimeDefaultWaB->currentText();
    return o;
}

// Builds the rows anew on each call. Before read() has delivered contacts the result is an empty
// list.
QList<PreviewRow> AddressBookPanel::rows(PreviewKind kind, StatusSink* status) const {
    return kind == PreviewKind::Vcf ? FillVcfListFromWab(m_contacts, options(), status)
                                    : FillPreviewFromWab(m_contacts, options(), status);
}

// Looks in three places in turn: the standard contacts folder, the path stored earlier, and
// finally a file the user picks. An empty result means the user cancelled the choice.
QString AddressBookPanel::bookPath(QWidget* owner) {
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/contacts");
    // A folder the sync tools made but filled with nothing counts as none.
    if (AddressBook::HoldsCard(standard))
        return standard;
    // Passing kNoValue as the default makes a missing key recognisable, so it is not mistaken for
    // a path.
    const QString stored =
        ReadIniStr(kSection, QStringLiteral("AddressBookPath"), QString(), kNoValue);
    // A stored path that has since disappeared leads to the file dialog again.
    if (stored != kNoValue && QFileInfo::exists(stored))
        return stored;
    const QStringList chosen = FileDialogs::instance().openFiles(
        owner, QStringLiteral("Korvo - Adressbuch (vCard-Datei) wählen"), QDir::homePath(),
        QStringLiteral("vCard-Dateien (*.vcf);;Alle Dateien (*)"), false);
    if (chosen.isEmpty())
        return QString();
    // A failed write is reported, but the chosen file is still used for this reading.
    if (!WriteIniStr(kSection, QStringLiteral("AddressBookPath"), chosen.first()))
        TellIniWriteFailure();
    return chosen.first();
}

bool AddressBookPanel::read(QWidget* owner, StatusSink& status, ProgressSink& progress) {
    if (m_read)
        return true;
    // Set before the attempt, so a later call neither reads again nor asks for a file once more.
    m_read = true;
    // Comparing addresses tells whether the vCard library is the active one. Only then is a path
    // needed, and it must be set before OpenWab.
    if (&AddressBook::Library::instance() == &AddressBook::Vcards()) {
        const QString path = bookPath(owner);
        if (path.isEmpty())
            return false;
        AddressBook::Vcards().setPath(path);
    }
    delete m_wab;
    m_wab = new clsWab(this);
    connect(m_wab, &clsWab::BusyStart, this, [&status, &progress] {
        // Override cursors form a stack in Qt, so each BusyStart needs its BusyEnd, or the wait
        // cursor would stay.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        progress.setValue(0);
        progress.setVisible(true);
        status.setText(QStringLiteral("Windows Adressbuch wird eingelesen..."));
    });
    connect(m_wab, &clsWab::Busy, this, [&progress](int32_t max, int32_t act) {
        progress.setMaximum(max);
        progress.setValue(act);
    });
    connect(m_wab, &clsWab::BusyEnd, this, [&status, &progress] {
        QApplication::restoreOverrideCursor();
        progress.setVisible(false);
        status.setText(QString());
    });
    // The sinks are the caller's: nothing reaches them after this call.
    const auto done = qScopeGuard([this] { disconnect(m_wab, nullptr, this, nullptr); });
    if (!m_wab->OpenWab())
        return false;
    // Skipped files do not stop the reading. The user is told about them, and loading goes on with
    // the rest.
    if (&AddressBook::Library::instance() == &AddressBook::Vcards() &&
        !AddressBook::Vcards().skipped().isEmpty())
        MsgBox::show(QStringLiteral("Diese Dateien des Adressbuchs wurden nicht gelesen (keine "
                                    "normale Datei, nicht lesbar oder größer als 256 MB):\r\n") +
                         AddressBook::Vcards().skipped().join(QStringLiteral("\r\n")),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation);
    int32_t count = 0;
    const bool ok = m_wab->LoadContacts(count);
    // The contacts are copied after closing, so clsWab must keep what it loaded beyond this call.
    m_wab->CloseWap();
    m_contacts.clear();
    // GetContact counts from 1, hence the loop includes ContactCount() itself. A contact it
    // refuses is left out, so positions in m_contacts can differ from those numbers.
    for (int32_t i = 1; i <= m_wab->ContactCount(); ++i) {
        WabContact c;
        if (m_wab->GetContact(i, c))
            m_contacts << c;
    }
    // Contacts obtained before a failed load stay in m_contacts, even though the result is false.
    return ok;
}
