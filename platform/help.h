#pragma once
// Help topics: topic id -> a German HTML page in the program's help folder, opened in the
// browser through the launcher.

#include <QString>
#include <QUrl>

namespace Help {
// The page of a topic (0 = start page); empty when the id is unknown.
QString pageFor(int topicId);
// Opens the page; an unknown id opens the start page. A page the desktop cannot open is
// reported in a box that names its path.
void showTopic(int topicId);
// Opens a web address; one the desktop cannot open is reported in a box with the address.
void openLink(const QUrl& url);
// Where the help pages live (the program's data folder + "/help").
QString helpFolder();
} // namespace Help
