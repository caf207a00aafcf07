#pragma once
// Birthday and anniversary texts of import files in the preview's fixed layouts, and back
// to a date for the upload.

#include <QDateTime>
#include <QString>
#include <optional>

// "DD.MM  hh:mm". `source` comes back with each pair of blanks made one.
bool NormalizeAnniversaryText(QString& source, QString& result);
// "DD.MM.YYYY  hh:mm"; a text without a time of day gets `defaultTime` ("hh:mm").
bool NormalizeBirthdayText(QString& source, QString& result, const QString& defaultTime);
// Reads the birthday layout by position; days and times beyond their range carry over.
// None when a position holds no number.
std::optional<QDateTime> DateSL55_2_Date(const QString& text);
// "YYYY-MM-DDTHH:MM" of a preview birthday; "" when it is empty or cannot be read.
QString BirthdayToRecord(const QString& previewText);
