#pragma once
// Help topics: topic id -> a German HTML page in the program's help folder, opened in the
// browser through the launcher.

#include <QString>

namespace Help {
// The page of a topic (0 = start page); empty when the id is unknown.
QString pageFor(int topicId);
// Opens the page; an unknown id opens the start page. A page that cannot be opened is
// not reported.
void showTopic(int topicId);
// Where the help pages live (the program's data folder + "/help").
QString helpFolder();
} // namespace Help
