#pragma once

// The box that says why the rules of names and addresses refuse a change:
// nothing was sent to the router.

#include "peer_rules.h"

#include <QString>

class QWidget;

void show_refusal(QWidget *parent, const PeerRefusal &refusal, const QString &iface);
