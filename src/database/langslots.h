#pragma once
// The twelve language slots of a glossary and the columns named after them
// ("cLang3", "cExp3", "cSort3", "cFontCode3").

#include <QString>

constexpr int kLanguageSlots = 12;

inline QString SlotColumn(const char* prefix, int slot) { return QLatin1String(prefix) + QString::number(slot); }
