#pragma once

#include <QStringList>

class QWidget;

// Every text `window` shows or announces (its title, and of each widget the
// label, button, field, placeholder, group and tooltip texts and the
// accessible name and description), each after its widget's object name:
// what a translator or a test reads to see the window's language.
QStringList window_texts(const QWidget &window);
