/*
 * Reads standard input for what only a person can answer: one line, all of it, or a password typed
 * with the echo off. prompt_password saves the terminal's settings in saved_terminal and, while
 * the echo is off, sets echo_off and routes the ending signals to restore_and_reraise, which puts
 * the saved settings back before the signal takes its default effect. Afterwards it restores the
 * settings itself and reinstalls the handlers that were there before.
 */
#include "terminal.h"

#include "output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while the echo is off, for the signal handler.
termios saved_terminal;
// Set just before the echo goes off and cleared once the settings are back, so the handler
// restores only settings that were saved; volatile sig_atomic_t lets the handler read it.
volatile sig_atomic_t echo_off = 0;

void restore_and_reraise(int signal)
{
    if (echo_off)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    // The default action comes back before the re-raise, so the signal then has its usual effect
    // instead of this handler running again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

} // namespace

bool stdin_is_terminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

std::optional<QString> read_stdin_line()
{
    QByteArray line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
    // End of input before any character gives no value, while a bare line end gives an empty
    // string.
    if (!any)
        return std::nullopt;
    // Drops the carriage return of a CRLF line end, so "pw\r\n" reads as "pw".
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QByteArray read_stdin_all()
{
    QByteArray all;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        all.append(buffer, int(got));
    return all;
}

std::optional<QString> prompt_password(const QString &prompt)
{
    // The settings are saved before any handler is installed, so a handler never restores unsaved
    // settings.
    if (!stdin_is_terminal() || tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
        return std::nullopt;
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    struct sigaction previous[sizeof ending_signals / sizeof *ending_signals];
    for (size_t i = 0; i < sizeof ending_signals / sizeof *ending_signals; ++i)
        sigaction(ending_signals[i], &action, &previous[i]);

    termios quiet = saved_terminal;
    quiet.c_lflag &= tcflag_t(~(ECHO | ECHONL));
    // Canonical mode stays on, so the terminal hands over whole lines and the read ends at the
    // line end.
    quiet.c_lflag |= ICANON;
    echo_off = 1;
    std::optional<QString> password;
    // The echo goes off before the prompt shows: nothing typed after it is ever echoed.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) {
        print_err(prompt);
        password = read_stdin_line();
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    echo_off = 0;
    for (size_t i = 0; i < sizeof ending_signals / sizeof *ending_signals; ++i)
        sigaction(ending_signals[i], &previous[i], nullptr);
    print_err(QStringLiteral("\n")); // the line end the user typed was not echoed
    return password;
}

bool ask_yes(const QString &question)
{
    print_err(question + QStringLiteral(" [y/N] "));
    const std::optional<QString> answer = read_stdin_line();
    // End of input counts as no; " Yes " becomes "yes" and is accepted.
    const QString word = answer.value_or(QString()).trimmed().toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes");
}
