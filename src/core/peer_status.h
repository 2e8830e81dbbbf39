#pragma once

// How a peer's status reads to people: the age of its last handshake and the
// bytes it moved, in the program's language (Bulgarian as written, English
// through the program's translation). The window and the command line show
// these same words.

#include <QString>

// 4000 seconds as "1 ч 6 мин" ("1 h 6 min"): the two largest units of an age.
QString format_age(qint64 seconds);
// 1536 as "1,5 КиБ" ("1.5 KiB"), 100 as "100 Б" ("100 B"): a byte count in
// binary units.
QString format_bytes(qint64 bytes);
