#pragma once
// The start-up's two questions: whether to check for a new version now and
// whether to read the news now, each at most once per its number of days.

class TfrmMain;

// Runs after the start-up has opened a database: asks the update question when
// its interval has passed since it was last asked (Yes runs Check For Updates
// with the glossary index tab closed meanwhile), then the news question likewise
// (Yes runs News). The date of a question is stored before it is asked, so No
// postpones it too. Nothing is asked without an open database or while the
// online services are not configured; an interval of 0 days never asks.
void AskStartupQuestions(TfrmMain& Main);
