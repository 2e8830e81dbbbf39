#pragma once

// What only a person at a terminal can answer: a password, read without
// echo, and a yes-or-no question. Both read standard input.

#include <QByteArray>
#include <QString>

#include <optional>

bool stdin_is_terminal();
// Where progress can be redrawn in place.
bool stderr_is_terminal();

// One line of standard input without its line end; no value at its end.
std::optional<QString> read_stdin_line();
// All of standard input.
QByteArray read_stdin_all();

// Asks `prompt` on stderr and reads a line with the terminal's echo off, the
// echo restored afterwards, also when a signal ends the program meanwhile.
// No value when standard input is not a terminal or ends.
std::optional<QString> prompt_password(const QString &prompt);

// Asks `question` on stderr and reads the answer: true for y or yes.
bool ask_yes(const QString &question);
