#pragma once

#include <QLineEdit>

// Every item gets its name as object name, so tests and style sheets find it.
template <class T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A field that shows a value the user may select and copy, but not change.
inline QLineEdit *read_only_field(const char *name)
{
    auto *field = named(new QLineEdit, name);
    field->setReadOnly(true);
    return field;
}
