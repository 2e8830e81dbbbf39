#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// One RouterOS item: attribute name -> text value. An attribute the router
// does not report is absent.
using RouterRecord = QMap<QString, QString>;

// Attributes to write, in the order they are sent.
using AttributeList = QList<QPair<QString, QString>>;

// The value under the first of two names that is present and non-empty, else
// `fallback`. RouterOS versions and scripts spell some attributes either way.
QString record_value(const RouterRecord &record, const QString &first, const QString &second,
                     const QString &fallback = QString());
